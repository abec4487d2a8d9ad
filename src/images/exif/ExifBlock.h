// Parses a TIFF structure that lies in memory: the Exif block of a JPEG, HEIC or camera-RAW file.
#pragma once

#include "images/exif/ExifContent.h"

namespace KvMetaData {

inline constexpr std::string_view kExifSignature{"Exif\0\0", 6};
inline constexpr size_t kMaxExifBlockSize = 65535;

/// Each adds a chain to the content when it finds IFD0. A `block` begins with the TIFF header.
bool ReadExifChain(Bytes block, std::endian order, uint32_t offset, ExifContent& content);
/// Looks for IFD0 where the header says and, failing that, right behind the header.
bool ReadExifChain(Bytes block, std::endian order, ExifContent& content);
/// Takes the payload of an APP1 segment.
bool ReadExifBlock(Bytes payload, ExifContent& content);

}  // namespace KvMetaData

// Puts changed metadata back into JPEG and TIFF files.
#pragma once

#include "images/exif/ExifContent.h"

namespace KvMetaData {

/// Each serialiser gives nothing when the directories cannot be laid out, or, in a JPEG file, need 64 KiB or more.
std::optional<ByteVector> SerializeExifSegments(const ExifContent& content);
std::optional<size_t> SerializedTiffSize(const ExifContent& content);
/// From the start-of-image marker to the start-of-scan marker, with the kept segments as they are.
std::optional<ByteVector> SerializeJpegHeader(const ExifContent& content);

/// Both change the file that the content was read from, and only once they have all new bytes and the room for them.
bool SaveJpeg(const ExifContent& content, CStream& file);
bool SaveTiff(const ExifContent& content, CStream& file);

}  // namespace KvMetaData

// Finds the metadata in each kind of image file. None reads the picture itself.
#pragma once

#include "foundation/BufferedStreamReader.h"
#include "images/exif/ExifContent.h"

namespace KvMetaData {

inline constexpr std::string_view kFileTooShort = "File too short!";

/// Walks the segments from the reader's position to the first scan.
bool ReadJpegSegments(CBufferedStreamReader& in, ExifContent& content);
/// Reads every page. The header's signature is the caller's to test.
bool ReadTiffFile(CBufferedStreamReader& in, std::endian order, ExifContent& content);
/// Takes the first TIFF structure that the file has near its start.
bool ReadCameraRaw(CBufferedStreamReader& in, ExifContent& content);
bool ReadHeifExif(CBufferedStreamReader& in, ExifContent& content);

/// As many of the bytes as the file has; safe with a size from a file.
inline ByteVector ReadBytesAt(CBufferedStreamReader& in, uint64_t offset, uint64_t size) {
    if (!in.Seek(int64_t(offset))) return {};
    ByteVector bytes(std::min(size, uint64_t(in.GetSize()) - offset));
    bytes.resize(size_t(in.Read(bytes.data(), std::ssize(bytes))));
    return bytes;
}

}  // namespace KvMetaData

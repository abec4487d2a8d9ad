// Turns directories into bytes.
#pragma once

#include "images/exif/ExifIfd.h"

namespace KvMetaData {

struct SerializedChain {
    ByteVector header;       // the TIFF header
    ByteVector directories;  // from the offset that they were laid out for
};

/// The chains as they can be written and read again: the thumbnail hangs on IFD0's link, nothing points to what is not
/// there, and no directory or chain is empty.
std::vector<ExifChain> ArrangeForWriting(std::vector<ExifChain> chains, Bytes thumbnail);

/// Lays an arranged chain out from `start` bytes behind the TIFF header, around the values that cannot move; those in
/// front of `start` are taken to be still in the file. Nothing when that is impossible or needs more than `limit`
/// bytes, not counting the gaps.
std::optional<SerializedChain> SerializeChain(const ExifChain& chain, Bytes thumbnail, std::endian order,
                                              uint64_t start, uint64_t limit);

/// The bytes of the directory's table and values.
size_t GetExifIfdSize(const ExifIfd& ifd);

}  // namespace KvMetaData

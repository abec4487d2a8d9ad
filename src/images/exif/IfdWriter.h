// Turns directories into bytes.
#pragma once

#include "images/exif/ExifIfd.h"

namespace KvMetaData {

/// A chain laid out around the bytes of its old block or file that it keeps.
struct SerializedChain {
    struct Piece {
        uint64_t offset;
        ByteVector bytes;
    };

    ByteVector header;          // the TIFF header
    std::vector<Piece> pieces;  // each fills a stretch that the old chain took up, or lies behind it
    uint64_t end;               // of the new block or file
};

/// The chains as they can be written and read again: the thumbnail hangs on IFD0's link, nothing points to what is not
/// there, and no directory or chain is empty.
std::vector<ExifChain> ArrangeForWriting(std::vector<ExifChain> chains, Bytes thumbnail);

/// Lays an arranged chain out in what its old directories and values took up, or behind everything that it keeps, and
/// leaves values that cannot move where they are. Nothing when that is impossible or ends behind `limit`.
std::optional<SerializedChain> SerializeChain(const ExifChain& chain, Bytes thumbnail, std::endian order,
                                              uint64_t limit);

/// The bytes of the directory's table and values.
size_t GetExifIfdSize(const ExifIfd& ifd);

}  // namespace KvMetaData

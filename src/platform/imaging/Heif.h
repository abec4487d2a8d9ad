// The item boxes of a HEIF file: enough to measure its picture and to find its Exif block without a decoder.
#pragma once

#include <optional>

#include "KvMetaData/Stream.h"
#include "base/Bytes.h"
#include "base/FourCc.h"

namespace KvMetaData::Heif {

/// A file, however its reader reaches it.
class Source {
public:
    virtual uint64_t Size() = 0;
    /// As many of the bytes as can be read.
    virtual ByteVector ReadAt(uint64_t offset, size_t size) = 0;

protected:
    ~Source() = default;
};

struct Box {
    FourCC type = 0;
    Bytes body;
};

/// The boxes that follow one another in `bytes`, up to the first that does not fit.
std::vector<Box> SplitBoxes(Bytes bytes);
/// The body of the first box of a type; empty without one.
Bytes FindBox(Bytes boxes, FourCC type);

/// The children of the file's 'meta' box, read without touching the picture data; empty without one.
ByteVector ReadMetaBoxes(Source& file);

/// The size at which the primary item is shown: cropped and rotated.
std::optional<TDimension> PrimaryImageSize(Bytes metaBoxes);

}  // namespace KvMetaData::Heif

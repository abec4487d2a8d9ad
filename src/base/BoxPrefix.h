// The size and type that open each box of an ISO media file, read from memory.
#pragma once

#include <optional>

#include "base/ByteReader.h"

namespace KvMetaData {

struct BoxPrefix {
    FourCC type = 0;
    uint64_t size = 0;      // of the whole box, as declared; never below the header's
    size_t headerSize = 0;  // with the 64-bit size, if there is one

    uint64_t BodySize() const { return size - headerSize; }
};

/// Takes the size and the type. A box of size 0 runs to the end of what is `available`, counted from its start;
/// whether a larger size may stand is the caller's to judge. Nothing when the bytes run out or the size is too small
/// to hold the header.
std::optional<BoxPrefix> TakeBoxPrefix(ByteReader& in, uint64_t available);

}  // namespace KvMetaData

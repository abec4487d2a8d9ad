// The headers of boxes and of RIFF chunks, and the tests that tell a box file and an AVI file by their first one.
#pragma once

#include <array>

#include "base/FourCc.h"
#include "mp4container/Io.h"

namespace KvMetaData::Mp4 {

using Uuid = std::array<uint8_t, 16>;

inline constexpr uint64_t kBoxHeaderSize = 8;
inline constexpr uint64_t kLargeBoxHeaderSize = 16;

struct BoxHeader {
    uint64_t start = 0;
    uint64_t size = 0;  // of the whole box; start + size never wraps
    FourCC type = 0;
    Uuid uuid{};  // zero unless the type is 'uuid'

    uint64_t End() const { return start + size; }
    bool TypeAndUuidAre(FourCC otherType, const Uuid& otherUuid) const {
        return type == otherType && (type != "uuid"_4cc || uuid == otherUuid);
    }
};

/// A box of size 0 runs to `parentEnd`: the end of the file, or of the box that holds it.
Status ReadBoxHeader(Io& io, BoxHeader& header, uint64_t parentEnd);
Status SkipToBoxEnd(Io& io, const BoxHeader& header);
/// Writes a header of the preset size at the current position, which becomes its start.
Status WriteBoxHeader(Io& io, BoxHeader& header);
/// Makes the box end at the current position. A size beyond 32 bits takes the 8 bytes after the type.
Status FinishBoxHeader(Io& io, BoxHeader& header);

/// The size counts the header too, and a list goes by its list type.
Status ReadRiffChunkHeader(Io& io, BoxHeader& header);
Status SkipRiffChunk(Io& io, const BoxHeader& header);

/// Both leave the position at 0.
bool ContainerIsBoxFile(Io& io);
bool ContainerIsAviFile(Io& io);

}  // namespace KvMetaData::Mp4

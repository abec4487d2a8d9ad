// The two ways to read a Cluster: up to its first block, or with all its frames.
#pragma once

#include <algorithm>

#include "matroska/records/Block.h"

namespace KvMetaData::Matroska {

struct MkvCluster : EbmlMaster<0x1F43B675> {
    /// Succeeds when the first block is reached, and leaves the reader at its data.
    bool ParseHeader(EbmlReader& reader);

    /// A frame's time in ticks. Absurd cluster times are capped, so that arithmetic on the result cannot overflow.
    int64_t TimeOf(const MkvFrame& frame) const {
        return int64_t(std::min(timecode.value, uint64_t{1} << 53)) + frame.timecode;
    }

    EbmlCrc32Element crc32;
    EbmlUIntElement timecode{0xE7};
    EbmlUIntElement prevSize{0xAB};
    EbmlUIntElement segmentPosition{0xA7};
};

struct MkvClusterFrames : MkvCluster {
    explicit MkvClusterFrames(MkvFrameList& frameList) : frames(frameList) {}

    /// Appends to `frames`, stopping early once there are `enough`. Succeeds when there is a block and none is
    /// malformed.
    bool Parse(EbmlReader& reader, size_t enough = SIZE_MAX);

    MkvFrameList& frames;
};

}  // namespace KvMetaData::Matroska

// The records of the Cues element, a file's seek index.
#pragma once

#include <optional>
#include <vector>

#include "matroska/ebml/Walk.h"

namespace KvMetaData::Matroska {

struct MkvCueTrackPositions : EbmlMaster<0xB7> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, clusterPosition, track, blockNumber); }

    EbmlUIntElement clusterPosition{0xF1};  // from the Segment's data start
    EbmlUIntElement track{0xF7};
    EbmlUIntElement blockNumber{0x5378};
};

struct MkvCuePoint : EbmlMaster<0xBB> {
    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, time, positions); }

    EbmlUIntElement time{0xB3};
    std::vector<MkvCueTrackPositions> positions;
};

/// A film has thousands of cue points, so only what seeking needs is kept of each.
struct MkvCue {
    uint64_t time;                            // in ticks
    std::optional<uint64_t> clusterPosition;  // of the first track that the cue point lists
};

struct MkvCues : EbmlMaster<0x1C53BB6B> {
    bool Parse(EbmlReader& reader);

    EbmlCrc32Element crc32;
    std::vector<MkvCue> points;  // by ascending time, the first one read for each time
};

}  // namespace KvMetaData::Matroska

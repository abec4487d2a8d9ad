// Measures each track's duration, frame rate and bit rate from its block headers.
#pragma once

#include <optional>
#include <vector>

#include "matroska/Parser.h"

namespace KvMetaData::Matroska {

/// The measures are 0 for a track whose frames span no time.
struct MatroskaTrackStatistics {
    int32_t bitRate = 0;
    double frameRate = 0;
    double duration = 0;  // seconds from the first frame to the last
};

struct MatroskaFrameStatistics {
    std::vector<MatroskaTrackStatistics> tracks;  // one for each entry of the parser's Tracks()
    double largestDuration = 0;
};

/// Reads the first 20 clusters, or all when `thorough`. Fails only when there is none at time 0.
std::optional<MatroskaFrameStatistics> ScanMatroskaFrameStatistics(CMatroskaParser& parser, bool thorough);

}  // namespace KvMetaData::Matroska

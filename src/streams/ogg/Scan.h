// Identifies the streams of an Ogg file from its first pages, and times them by its last.
#pragma once

#include "streams/ogg/Demux.h"

namespace KvMetaData {

enum class OggScanDepth {
    FirstPages,  // enough to tell which streams there are; no comments and no durations
    Whole,
};

struct OggDurationInfo {
    int64_t duration = 0;  // of the longest stream
    bool hasVideo = false;
    std::span<const OggStreamInfo> streams;
};

/// Begins at the context's position and leaves it anywhere. The result refers to the context's rows.
std::span<const OggStreamInfo> OggScanStreams(OggDemuxContext& context, OggScanDepth depth = OggScanDepth::Whole);
/// Scans, and records the result in the context, which seeking and the granule positions of packets rely on.
OggDurationInfo OggGetDuration(OggDemuxContext& context, OggScanDepth depth = OggScanDepth::Whole);

void OggIdentifyPacket(OggDemuxContext& context, Bytes packet, const OggPageInfo& page, size_t index);

}  // namespace KvMetaData

// The little that the track writers read and change in H.264 parameter sets and MPEG-4 Part 2 headers.
#pragma once

#include "base/Bytes.h"
#include "mp4container/Status.h"
#include "streams/video/SampleAspect.h"

namespace KvMetaData::Mp4 {

struct AvcSpsSummary {
    uint8_t profile = 0;
    uint8_t constraints = 0;
    uint8_t level = 0;
    AspectPair sampleAspect{1, 1};
};

struct Mpeg4VisualSummary {
    uint8_t objectType = 0;
    uint8_t profileAndLevel = 0;
    AspectPair pixelAspect{1, 1};
};

/// The parsers give Status::End when the data runs out. A parameter set comes without its NAL header.
Status ParseAvcSps(AvcSpsSummary& summary, Bytes set);
Status ParseAvcPps(bool& usesCabac, Bytes set);
Status ParseMpeg4VisualHeaders(Mpeg4VisualSummary& summary, Bytes headers);

/// Relabels the levels of the simple profile as level 1, which is what some players insist on.
void PatchMpeg4VisualProfile(MutableBytes headers);
ByteVector StripMpeg4UserData(Bytes headers);

}  // namespace KvMetaData::Mp4

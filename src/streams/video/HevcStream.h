// The search for the sequence parameter set of a raw HEVC stream.
#pragma once

#include "KvMetaData/Stream.h"
#include "base/Bytes.h"
#include "streams/video/HevcParameterSets.h"
#include "streams/video/StartCode.h"

namespace KvMetaData {

/// What describes the pictures of a stream.
struct HevcStreamInfo {
    uint32_t width = 0;  // after cropping
    uint32_t height = 0;
    AspectPair sampleAspect;  // from the plain table; no term is 0
    uint32_t bitDepthLumaMinus8 = 0;
    uint32_t generalProfileIdc = 0;
    VuiSignal signal;
    HevcTiming timing;
};

HevcStreamInfo HevcStreamInfoOf(const HevcSps& sps);

/// `unit` may begin with a start code.
bool ParseHevcSps(Bytes unit, HevcSps& sps);

/// Also false for the multi-layer profiles.
bool ReadHevcSpsInfo(Bytes unit, HevcStreamInfo& info);

/// False when the window holds a start code that no HEVC stream has.
bool FindHevcSps(Bytes window, UnitExtent& sps);

/// Looks at the stream's first 1024 bytes, or at all of it when `thorough`.
bool ReadHevcStreamInfo(IStream* stream, HevcStreamInfo& info, bool thorough);

}  // namespace KvMetaData

// What the sequence header of an MPEG-1 or MPEG-2 video stream and its extensions say about the pictures.
#pragma once

#include <cstdint>

#include "base/Bytes.h"
#include "streams/video/SampleAspect.h"

namespace KvMetaData {

/// Times of MPEG video are counted in units of 100 ns.
inline constexpr uint64_t kMpegVideoTicksPerSecond = 10'000'000;

struct MpegVideoSequenceInfo {
    uint32_t mpegVersion = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    AspectPair aspect;     // of the whole picture; 0:0 when not given
    uint64_t bitRate = 0;  // 0 when variable
    double frameRate = 0;
};

/// Parses the first sequence header in `data`. `headerOffset` tells where it begins, also when it or its extension is
/// not there whole; 0 when there is none.
bool ParseMpegVideoSequenceHeader(Bytes data, MpegVideoSequenceInfo& info, size_t& headerOffset);

/// Both give 10000 times the shown height over the shown width, exact for the television formats.
uint32_t MpegVideoAspectFromPel(uint32_t width, uint32_t height, uint32_t pel);
uint32_t MpegVideoAspectFromDisplaySize(uint32_t width, uint32_t height, uint32_t displayWidth, uint32_t displayHeight,
                                        AspectPair displayAspect);

}  // namespace KvMetaData

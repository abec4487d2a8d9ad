// What an H.264 sequence parameter set says about the pictures, and the search for it in a raw stream.
#pragma once

#include <cstdint>

#include "KvMetaData/Stream.h"
#include "base/Bytes.h"
#include "streams/video/H264Syntax.h"
#include "streams/video/StartCode.h"

namespace KvMetaData {

inline constexpr int32_t kNoPicStruct = -1;

struct H264SpsInfo {
    uint32_t width = 0;  // as coded
    uint32_t height = 0;
    uint32_t cropLeft = 0;  // in pixels
    uint32_t cropRight = 0;
    uint32_t cropTop = 0;
    uint32_t cropBottom = 0;
    uint32_t sarWidth = 0;  // never 0 after a parse
    uint32_t sarHeight = 0;
    bool fixedFrameRate = false;
    uint32_t numUnitsInTick = 0;
    uint32_t timeScale = 0;
    H264Hrd nalHrd;
    H264Hrd vclHrd;
    bool picStructPresent = false;
    int32_t picStruct = kNoPicStruct;  // set only by ReadH264StreamInfo
    uint32_t bitDepthLumaMinus8 = 0;

    uint32_t CroppedWidth() const { return width - cropLeft - cropRight; }
    uint32_t CroppedHeight() const { return height - cropTop - cropBottom; }
    bool HasFixedFrameRate() const { return fixedFrameRate && timeScale != 0 && numUnitsInTick != 0; }
};

/// `data` begins with a three-byte start code and the NAL header, or else with profile_idc. Bits that are missing at
/// its end read as 0. False for a set that cannot be read or whose picture size is not plausible.
bool ParseH264Sps(Bytes data, H264SpsInfo& info);

/// From a picture-timing SEI unit, start code included.
int32_t H264ReadPicStruct(Bytes sei, const H264SpsInfo& info);

struct H264ParameterSets {
    UnitExtent sps;
    UnitExtent pps;
    UnitExtent timingSei;
};

/// False when the window holds a start code that no H.264 stream has.
bool H264FindParameterSets(Bytes window, H264ParameterSets& sets);

/// Looks at the stream's first 1024 bytes, or at all of it when `thorough`.
bool ReadH264StreamInfo(IStream* stream, H264SpsInfo& info, bool thorough);

}  // namespace KvMetaData

// The format blocks with which ASF and WTV describe a video stream: VIDEOINFOHEADER, VIDEOINFOHEADER2 and
// MPEG2VIDEOINFO.
#pragma once

#include <optional>

#include "base/Guid.h"
#include "base/MediaHeaders.h"

namespace KvMetaData {

inline constexpr GUID FORMAT_VideoInfo = "05589F80-C356-11CE-BF01-00AA0055595A"_guid;
inline constexpr GUID FORMAT_VideoInfo2 = "F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA"_guid;
inline constexpr GUID FORMAT_MPEG2Video = "E06D80E3-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID FORMAT_WaveFormatEx = "05589F81-C356-11CE-BF01-00AA0055595A"_guid;

struct VideoFormatBlock {
    int64_t frameDuration = 0;  // in 100-nanosecond units
    BitmapInfo bitmap;
    /// The shape of the whole picture; unknown when either is 0.
    double aspectX = 0;
    double aspectY = 0;

    /// With a positive height also for a bitmap whose rows run from the top.
    TDimension Resolution() const;
    bool HasResolution() const { return bitmap.width != 0 && bitmap.height != 0; }
    /// Needs a resolution. A pixel aspect ratio known from elsewhere goes before the block's own picture shape.
    double AspectRatio(std::optional<double> pixelAspectRatio) const;
    /// 0 without a frame duration.
    double FrameRate() const;
};

/// Nothing for another format type than the three video ones, or a block that is too short for its type.
std::optional<VideoFormatBlock> ParseVideoFormatBlock(const GUID& formatType, Bytes block);

}  // namespace KvMetaData

// The format blocks with which ASF and WTV describe a video stream: VIDEOINFOHEADER, VIDEOINFOHEADER2 and
// MPEG2VIDEOINFO.
#pragma once

#include <optional>

#include "base/MediaGuids.h"
#include "base/MediaHeaders.h"

namespace KvMetaData {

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

/*
 * Reads a video format block by looking up its GUID in a table of layouts, which says how long the
 * block must be and where its bitmap header starts. The parser settles the picture shape in
 * aspectX and aspectY, from the block itself or from the bitmap, and AspectRatio divides them
 * later.
 */
#include "containers/VideoFormatBlock.h"

#include <cstdlib>

#include "base/Numbers.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr double kTicksInASecond = 10'000'000;
constexpr size_t kFrameDurationOffset = 40;
constexpr size_t kPictureAspectOffset = 56;

struct Layout {
    GUID formatType;
    size_t minimumSize;
    size_t bitmapOffset;
    bool hasPictureAspect;
};

// Each minimum covers the 40-byte bitmap header at its offset, as in 48 + 40 = 88, so the size
// check makes the later fixed-offset reads valid.
constexpr Layout kLayouts[] = {
    {FORMAT_VideoInfo, 88, 48, false},
    {FORMAT_VideoInfo2, 112, 72, true},
    {FORMAT_MPEG2Video, 136, 72, true},
};

}  // namespace

TDimension VideoFormatBlock::Resolution() const {
    // Widening first lets the height INT32_MIN be negated; it then saturates to INT32_MAX.
    return {bitmap.width, Saturate<int32_t>(std::abs(int64_t(bitmap.height)))};
}

double VideoFormatBlock::AspectRatio(std::optional<double> pixelAspectRatio) const {
    if (!pixelAspectRatio && aspectX != 0 && aspectY != 0) return aspectX / aspectY;
    const TDimension size = Resolution();
    return size.x * pixelAspectRatio.value_or(1) / size.y;
}

double VideoFormatBlock::FrameRate() const {
    return frameDuration != 0 ? kTicksInASecond / double(frameDuration) : 0;
}

std::optional<VideoFormatBlock> ParseVideoFormatBlock(const GUID& formatType, Bytes block) {
    const Layout* layout = FindRow(kLayouts, &Layout::formatType, formatType);
    if (!layout || block.size() < layout->minimumSize) return std::nullopt;

    VideoFormatBlock format{.frameDuration = int64_t(LoadLe<uint64_t>(block, kFrameDurationOffset)),
                            .bitmap = ParseBitmapInfo(block.subspan(layout->bitmapOffset))};
    if (layout->hasPictureAspect) {
        ByteReader in(block.subspan(kPictureAspectOffset));
        format.aspectX = in.I32Le();
        format.aspectY = in.I32Le();
        return format;
    }
    format.aspectX = format.Resolution().x;
    format.aspectY = format.Resolution().y;
    if (format.bitmap.xPixelsPerMetre > 0 && format.bitmap.yPixelsPerMetre > 0) {
        // Density is the inverse of pixel size, hence the crossed factors: 100 x 50 pixels at 2000
        // by 1000 per metre give 100000 to 100000, a square.
        format.aspectX *= format.bitmap.yPixelsPerMetre;
        format.aspectY *= format.bitmap.xPixelsPerMetre;
    }
    return format;
}

}  // namespace KvMetaData

/*
 * Writes what the video headers tell into a stream's properties. The HEVC function builds on the
 * ones for colour and frame rate, and each group is written only if the header had it. Missing
 * sizes and ratios arrive as 0 and are left out.
 */
#include "streams/video/VideoProperties.h"

#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kBt2020Primaries = 9;

struct HdrKind {
    uint8_t transferCharacteristics;
    int32_t value;
};

constexpr HdrKind kHdrKinds[] = {{16, 1}, {18, 2}};  // PQ, HLG

}  // namespace

void SetPictureProperties(const Properties& stream, uint32_t width, uint32_t height, AspectPair sampleAspect) {
    // The casts refuse sizes above the range of int32_t along with 0, as those turn negative.
    if (int32_t(width) <= 0 || int32_t(height) <= 0) return;
    stream.SetResolution(width, height);
    if (sampleAspect.x == 0 || sampleAspect.y == 0) return;
    // Samples of 16:11 at 720x576 give 11520 / 6336, about 1.818. Doubles keep the products from
    // overflowing 32 bits.
    stream.Set(Property::AspectRatio, (double(sampleAspect.x) * width) / (double(sampleAspect.y) * height));
}

void SetFrameRateFraction(const Properties& stream, uint32_t numerator, uint32_t denominator) {
    stream.Set(Property::FramerateNumerater, numerator);
    stream.Set(Property::FramerateDonominator, denominator);
}

void SetColourProperties(const Properties& stream, const ColourDescription& colour) {
    const HdrKind* hdr = FindRow(kHdrKinds, &HdrKind::transferCharacteristics, colour.transferCharacteristics);
    // The curve alone is not enough: without BT.2020 primaries HDR stays unset, while the three
    // codes are still written.
    if (hdr && colour.primaries == kBt2020Primaries) stream.Set(Property::HDR, hdr->value);
    stream.Set(Property::ColorPrimaries, colour.primaries);
    stream.Set(Property::TransferCharacteristics, colour.transferCharacteristics);
    stream.Set(Property::MatrixCoeffs, colour.matrixCoeffs);
}

void SetHevcFormatProperties(const Properties& stream, const HevcStreamInfo& info) {
    stream.Set(Property::BitDepth, info.bitDepthLumaMinus8 + 8);
    stream.Set(Property::GeneralProfileIdc, info.generalProfileIdc);
    if (info.signal.colourDescriptionPresent) SetColourProperties(stream, info.signal.colour);
    if (info.timing.present) SetFrameRateFraction(stream, info.timing.timeScale, info.timing.numUnitsInTick);
}

}  // namespace KvMetaData

// The properties of a video stream that come from its own headers, whatever container holds it.
#pragma once

#include "lib/Properties.h"
#include "streams/video/HevcStream.h"

namespace KvMetaData {

/// Resolution, and AspectRatio from the shape of the samples. Neither is set when a term of it is 0.
void SetPictureProperties(const Properties& stream, uint32_t width, uint32_t height, AspectPair sampleAspect);

/// FramerateNumerater and FramerateDonominator.
void SetFrameRateFraction(const Properties& stream, uint32_t numerator, uint32_t denominator);

/// The three colour codes and, for BT.2020 with the PQ or HLG curve, HDR.
void SetColourProperties(const Properties& stream, const ColourDescription& colour);

/// BitDepth, GeneralProfileIdc and, when the set has them, the colour properties and the frame-rate fraction.
void SetHevcFormatProperties(const Properties& stream, const HevcStreamInfo& info);
inline void SetHevcFormatProperties(const Properties& stream, const HevcSps& sps) {
    SetHevcFormatProperties(stream, HevcStreamInfoOf(sps));
}

}  // namespace KvMetaData

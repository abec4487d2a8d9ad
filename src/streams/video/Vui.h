// The fields with which the video usability information of both H.264 and HEVC begins.
#pragma once

#include <cstdint>

#include "streams/video/NalReader.h"
#include "streams/video/SampleAspect.h"

namespace KvMetaData {

struct VuiAspect {
    bool present = false;
    uint32_t idc = 0;
    AspectPair extended;  // with kExtendedSarCode

    /// Both are 0:0 when the ratio is absent, unspecified or reserved.
    AspectPair Plain() const { return idc == kExtendedSarCode ? extended : SampleAspectOfCode(idc); }
    AspectPair ExactFor(uint64_t width, uint64_t height) const {
        return idc == kExtendedSarCode ? extended : ExactSampleAspectOfCode(idc, width, height);
    }
};

/// The code points of ITU-T H.273.
struct ColourDescription {
    uint8_t primaries = 0;
    uint8_t transferCharacteristics = 0;
    uint8_t matrixCoeffs = 0;
};

struct VuiSignal {
    bool overscanInfoPresent = false;
    bool overscanAppropriate = false;
    bool videoSignalTypePresent = false;
    uint8_t videoFormat = 0;
    bool videoFullRange = false;
    bool colourDescriptionPresent = false;
    ColourDescription colour;
    bool chromaLocInfoPresent = false;
    uint32_t chromaSampleLocTypeTopField = 0;
    uint32_t chromaSampleLocTypeBottomField = 0;
};

/// A cropping or display window, as distances from the picture's edges.
struct WindowOffsets {
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t top = 0;
    uint32_t bottom = 0;
};

inline constexpr uint32_t kChroma444 = 3;

/// The luma samples to one chroma sample, across and down, for a chroma_format_idc.
constexpr uint32_t SubWidthC(uint32_t chromaFormat) {
    return chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
}
constexpr uint32_t SubHeightC(uint32_t chromaFormat) {
    return chromaFormat == 1 ? 2 : 1;
}

VuiAspect ReadVuiAspect(NalReader& in);
VuiSignal ReadVuiSignal(NalReader& in);
WindowOffsets ReadWindowOffsets(NalReader& in);

}  // namespace KvMetaData

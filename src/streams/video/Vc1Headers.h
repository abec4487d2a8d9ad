// The sequence and entry-point headers of VC-1's advanced profile.
#pragma once

#include <cstdint>
#include <optional>

#include "base/BitReader.h"
#include "streams/video/SampleAspect.h"
#include "streams/video/Vui.h"

namespace KvMetaData {

inline constexpr uint8_t kVc1EntryPointCode = 0x0E;
inline constexpr uint8_t kVc1SequenceCode = 0x0F;
inline constexpr uint32_t kVc1LastRateNumeratorCode = 7;
inline constexpr uint32_t kVc1RateExponentDenominator = 32;

/// As the headers write it: half the pixels, less one.
struct Vc1CodedSize {
    uint32_t width = 0;
    uint32_t height = 0;

    uint32_t PixelWidth() const { return 2 * width + 2; }
    uint32_t PixelHeight() const { return 2 * height + 2; }
};

struct Vc1SequenceHeader {
    /// Given by two codes, or else in 1/32 Hz.
    struct FrameRate {
        uint32_t numeratorCode = 0;
        uint32_t denominatorCode = 0;
        std::optional<uint32_t> exponent;
    };

    uint32_t profile = 0;
    uint32_t level = 0;
    uint32_t colourDiffFormat = 0;
    Vc1CodedSize maxCodedSize;
    bool reservedBit = false;
    uint32_t displayWidth = 0;  // in pixels; 0 without the display extension
    uint32_t displayHeight = 0;
    AspectPair sampleAspect;
    std::optional<FrameRate> frameRate;
    std::optional<ColourDescription> colour;
    uint32_t leakyBuckets = 0;
    uint32_t bitRateExponent = 0;
    uint32_t lastBucketRate = 0;
};

/// Both read from behind the start code. Nothing for the reserved aspect code or a frame-rate code of 0.
std::optional<Vc1SequenceHeader> ReadVc1SequenceHeader(BitReader& in);
/// Returns the entry point's own size, when it has one.
std::optional<Vc1CodedSize> ReadVc1EntryPoint(BitReader& in, const Vc1SequenceHeader& sequence);

/// For the codes 1 to 7.
uint32_t Vc1FrameRateNumerator(uint32_t code);

struct Vc1SequenceInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t aspectNum = 0;  // of the whole picture; 0 when not given
    uint32_t aspectDen = 0;
    double frameRate = 0;
};

/// Parses the first sequence header in `data`, which another start code must follow. `headerOffset` tells where it
/// begins, also when it could not be used; 0 when there is none.
bool ParseVc1SequenceHeader(Bytes data, Vc1SequenceInfo& info, size_t& headerOffset);

}  // namespace KvMetaData

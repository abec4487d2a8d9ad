// The sample (pixel) aspect ratios that H.263, MPEG-4 Part 2, H.264, HEVC and VC-1 name by one series of codes.
#pragma once

#include <cstdint>

namespace KvMetaData {

struct AspectPair {
    uint32_t x = 0;
    uint32_t y = 0;

    /// Each term that is not given counts as 1.
    AspectPair OrSquare() const { return {.x = x ? x : 1, .y = y ? y : 1}; }
    bool operator==(const AspectPair&) const = default;
};

/// The last code that each standard defines.
inline constexpr uint32_t kLastH263AspectCode = 5;  // and MPEG-4 Part 2
inline constexpr uint32_t kLastVc1AspectCode = 13;
inline constexpr uint32_t kLastH264AspectCode = 16;  // and HEVC

/// The code behind which H.264 and HEVC write the pair itself.
inline constexpr uint32_t kExtendedSarCode = 255;

/// 0:0 for code 0 (unspecified) and for those above `lastCode` (reserved).
AspectPair SampleAspectOfCode(uint32_t code, uint32_t lastCode = kLastH264AspectCode);

/// The same, except that television formats, which the table makes a little too wide, come out exactly 4:3 or 16:9.
AspectPair ExactSampleAspectOfCode(uint32_t code, uint64_t width, uint64_t height);

}  // namespace KvMetaData

// Finds the standard frame rate on whose grid a video stream's time stamps lie.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace KvMetaData::Mpeg {

inline constexpr size_t kStandardRateCount = 399;
/// Standard rates count in this fraction of a frame per second, so that twelfths and 1000/1001 rates are whole numbers.
inline constexpr int32_t kRateUnitsPerFps = 12 * 1001;

/// The standard rate of this index.
int32_t MpegStandardFrameDuration(size_t index);
int32_t MpegGcd(int32_t a, int32_t b);

struct MpegRateFitter {
    static constexpr int64_t kNoTime = INT64_MIN;

    /// How far the time stamps lie from the nearest frame of one rate, in frames.
    struct Error {
        double sum = 0;
        double squares = 0;
    };

    int64_t lastTime = kNoTime;
    uint32_t intervalGcd = 0;
    int32_t count = 0;  // of the intervals
    double intervalSum = 0;
    /// For each rate on two grids, half a frame apart: the time stamps may scatter around the edge of one.
    std::array<std::array<Error, 2>, kStandardRateCount> errors{};
};

struct MpegFrameRate {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    bool operator==(const MpegFrameRate&) const = default;
};

/// Takes the next time stamp, at 90 kHz. They must come in ascending order.
void MpegRateFitterAdd(MpegRateFitter& fitter, int64_t time);
std::optional<MpegFrameRate> MpegRateFitterResult(const MpegRateFitter& fitter);

}  // namespace KvMetaData::Mpeg

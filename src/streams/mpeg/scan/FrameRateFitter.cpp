#include "streams/mpeg/scan/FrameRateFitter.h"

#include <cmath>
#include <numeric>
#include <utility>

namespace KvMetaData::Mpeg {
namespace {

constexpr double kStampsPerSecond = 90000;
/// The sum of squares of a rate that is ruled out.
constexpr double kRuledOut = 2e10;

using Errors = std::array<MpegRateFitter::Error, 2>;

bool IsCandidate(const Errors& errors) {
    return errors[0].squares < kRuledOut / 2;
}

double Variance(const MpegRateFitter::Error& error, int32_t count) {
    const double mean = error.sum / count;
    return error.squares / count - mean * mean;
}

void AddErrors(MpegRateFitter& fitter, double seconds) {
    for (size_t i = 0; i < kStandardRateCount; ++i) {
        if (!IsCandidate(fitter.errors[i])) continue;
        const double frames = MpegStandardFrameDuration(i) * seconds / kRateUnitsPerFps;
        for (size_t grid = 0; grid < 2; ++grid) {
            const double shift = double(grid) / 2;
            const double error = frames - std::nearbyint(frames + shift) + shift;
            fitter.errors[i][grid].sum += error;
            fitter.errors[i][grid].squares += error * error;
        }
    }
}

void RuleOutScatteredRates(MpegRateFitter& fitter) {
    constexpr double kMaxVariance = 0.04;
    for (Errors& errors : fitter.errors) {
        if (Variance(errors[0], fitter.count) > kMaxVariance && Variance(errors[1], fitter.count) > kMaxVariance) {
            errors[0].squares = errors[1].squares = kRuledOut;
        }
    }
}

}  // namespace

int32_t MpegStandardFrameDuration(size_t index) {
    constexpr size_t kTwelfths = 30 * 12;           // every twelfth of a frame up to 30 per second
    constexpr size_t kWholeRates = kTwelfths + 30;  // 31 to 60
    constexpr int32_t kOtherRates[] = {80 * kRateUnitsPerFps,
                                       120 * kRateUnitsPerFps,
                                       240 * kRateUnitsPerFps,
                                       24 * 12000,
                                       30 * 12000,
                                       60 * 12000,
                                       12 * 12000,
                                       15 * 12000,
                                       48 * 12000};
    if (index < kTwelfths) return int32_t(index + 1) * 1001;
    if (index < kWholeRates) return int32_t(index - kTwelfths + 31) * kRateUnitsPerFps;
    return index < kStandardRateCount ? kOtherRates[index - kWholeRates] : 0;
}

int32_t MpegGcd(int32_t a, int32_t b) {
    return int32_t(std::gcd(int64_t(a), int64_t(b)));
}

void MpegRateFitterAdd(MpegRateFitter& fitter, int64_t time) {
    if (time == MpegRateFitter::kNoTime) return;
    const int64_t last = std::exchange(fitter.lastTime, time);
    const auto interval = int64_t(uint64_t(time) - uint64_t(last));
    if (last == MpegRateFitter::kNoTime || time <= last || interval < 0) return;

    AddErrors(fitter, double(time) / kStampsPerSecond);
    ++fitter.count;
    fitter.intervalSum += double(interval);
    if (fitter.count % 10 == 0) RuleOutScatteredRates(fitter);
    // The first intervals of a recording are often irregular.
    if (fitter.count > 3) fitter.intervalGcd = uint32_t(MpegGcd(int32_t(fitter.intervalGcd), int32_t(interval)));
}

std::optional<MpegFrameRate> MpegRateFitterResult(const MpegRateFitter& fitter) {
    constexpr double kExactFit = 1e-9;

    if (fitter.count == 0) return std::nullopt;
    const double meanInterval = fitter.intervalSum / (fitter.count * kStampsPerSecond);
    double bestVariance = 0.01;
    int32_t bestRate = 0;
    for (size_t i = 0; i < kStandardRateCount; ++i) {
        const int32_t rate = MpegStandardFrameDuration(i);
        const bool isTooSlow = rate < kRateUnitsPerFps || 0.8 * kRateUnitsPerFps / rate > meanInterval;
        if (isTooSlow) continue;
        for (const MpegRateFitter::Error& error : fitter.errors[i]) {
            const double variance = Variance(error, fitter.count);
            if (variance >= bestVariance || bestVariance <= kExactFit) continue;
            bestVariance = variance;
            bestRate = rate;
        }
    }
    if (bestRate == 0) return std::nullopt;
    const int32_t divisor = MpegGcd(kRateUnitsPerFps, bestRate);
    return MpegFrameRate{uint32_t(bestRate / divisor), uint32_t(kRateUnitsPerFps / divisor)};
}

}  // namespace KvMetaData::Mpeg

/*
 * Derives bit rates from byte counts and durations, either directly or by subtracting the streams'
 * known shares from the file's total, whose BitRate and DurationPrecise must be set beforehand.
 */
#include "lib/BitRate.h"

#include <cmath>

#include "base/Numbers.h"

namespace KvMetaData {

bool ComputeBitRate(const Properties& target, int64_t bytes, double seconds) {
    if (seconds == 0) return false;
    // Rounds half up: 1000 bytes in 3 seconds make 2666.67, stored as 2667.
    const auto rate = Truncate<int32_t>(std::floor(double(bytes) * 8 / seconds + 0.5));
    return rate >= 1 && target.Set(Property::BitRate, *rate);
}

bool DistributeStreamBitRates(const Description& file, uint64_t overheadBytes) {
    const int32_t totalRate = file.Get(Property::BitRate);
    const double totalSeconds = file.Get(Property::DurationPrecise);
    if (file.StreamCount() == 0 || totalRate < 1 || !(totalSeconds > 0)) return false;
    const auto secondsOf = [&](const Properties& stream) {
        return stream.Find(Property::DurationPrecise).value_or(totalSeconds);
    };

    std::optional<Properties> withoutRate;
    double knownBytes = 0;
    for (uint32_t i = 0; i < file.StreamCount(); ++i) {
        const Properties stream = file.Stream(i);
        if (const auto rate = stream.Find(Property::BitRate)) {
            knownBytes += std::trunc(secondsOf(stream) * *rate / 8);
        } else if (std::exchange(withoutRate, stream)) {
            // The exchange returned an earlier stream, so two lack a rate and the remainder cannot
            // be split between them.
            return false;
        }
    }
    if (!withoutRate) return true;

    const double payloadBytes = totalRate * totalSeconds / 8 - double(overheadBytes);
    const double seconds = secondsOf(*withoutRate);
    if (knownBytes >= payloadBytes || seconds <= 0) return false;
    // With 1000000 bits per second for 8 seconds, no overhead and 100000 known bytes, 900000 bytes
    // remain, which gives a rate of 900000.
    const auto rate = Truncate<int32_t>((payloadBytes - knownBytes) / seconds * 8 + 0.5);
    return rate && withoutRate->Set(Property::BitRate, *rate);
}

}  // namespace KvMetaData

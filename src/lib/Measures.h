// Publishing durations and bit rates that a damaged header can drive beyond what a property holds.
#pragma once

#include <cmath>

#include "base/Numbers.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// Sets DurationPrecise, and Duration to the nearest second when that fits; nothing for a value that is no finite
/// number, which only a damaged header gives.
inline void SetRoundedDuration(const Properties& target, double seconds) {
    if (!std::isfinite(seconds)) return;
    if (const auto rounded = Truncate<int32_t>(std::floor(seconds + 0.5))) target.Set(Property::Duration, *rounded);
    target.Set(Property::DurationPrecise, seconds);
}

/// Sets BitRate when it fits.
inline void SetRoundedBitRate(const Properties& target, double bitsPerSecond) {
    if (const auto rounded = Truncate<int32_t>(bitsPerSecond + 0.5)) target.Set(Property::BitRate, *rounded);
}

}  // namespace KvMetaData

// Publishing durations and bit rates that a damaged header can drive beyond what a property holds.
#pragma once

#include "base/Numbers.h"
#include "lib/Properties.h"

namespace KvMetaData {

/// Sets DurationPrecise, and Duration to the nearest second when that fits.
inline void SetRoundedDuration(const Properties& target, double seconds) {
    if (const auto rounded = Truncate<int32_t>(seconds + 0.5)) target.Set(Property::Duration, *rounded);
    target.Set(Property::DurationPrecise, seconds);
}

/// Sets BitRate when it fits.
inline void SetRoundedBitRate(const Properties& target, double bitsPerSecond) {
    if (const auto rounded = Truncate<int32_t>(bitsPerSecond + 0.5)) target.Set(Property::BitRate, *rounded);
}

}  // namespace KvMetaData

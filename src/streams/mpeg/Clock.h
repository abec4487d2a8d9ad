// Time in a multiplex: ticks of the 27 MHz system clock, and the byte rates that follow from it.
#pragma once

#include <cstdint>

#include "base/Numbers.h"

namespace KvMetaData::Mpeg {

/// A time or a position that is not known.
inline constexpr uint64_t kUnset = UINT64_MAX;

inline constexpr uint64_t kSecond = 27'000'000;
/// Time stamps and the base of a clock reference count at 90 kHz.
inline constexpr uint64_t kTicksPerStamp = 300;
/// Added to a time after its 33-bit counter has wrapped.
inline constexpr uint64_t kWrapTicks = ((uint64_t(1) << 33) - 1) * kTicksPerStamp;

/// A PCR, SCR or ESCR as it is coded.
struct ClockReference {
    uint64_t base = 0;
    uint16_t extension = 0;

    constexpr uint64_t Ticks() const { return base * kTicksPerStamp + extension; }
};

constexpr uint64_t Distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

/// Bytes per second; 0 when no time passed.
constexpr uint64_t ByteRate(uint64_t bytes, uint64_t ticks) {
    return MulDiv(bytes, kSecond, ticks);
}

/// The time that `bytes` take at `byteRate`; 0 at a rate of 0.
constexpr uint64_t TicksAtRate(uint64_t bytes, uint64_t byteRate) {
    return MulDiv(bytes, kSecond, byteRate);
}

/// Hosts get bit rates as 32-bit signed numbers; one beyond that counts as unknown.
constexpr uint32_t BitRateOrZero(uint64_t bitsPerSecond) {
    return bitsPerSecond <= INT32_MAX ? uint32_t(bitsPerSecond) : 0;
}

/// A recording that ends hours before it starts has seen its counter wrap.
constexpr bool HasWrapped(uint64_t first, uint64_t last) {
    constexpr uint64_t kFiveHours = 5 * 3600 * kSecond;
    return first != kUnset && last < first && first - last >= kFiveHours;
}

/// Puts a time of a wrapped recording that starts at `first` behind that start.
constexpr uint64_t Unwrap(uint64_t time, uint64_t first) {
    return first != kUnset && time + kSecond <= first ? time + kWrapTicks : time;
}

}  // namespace KvMetaData::Mpeg

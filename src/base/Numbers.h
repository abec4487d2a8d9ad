// Numbers from and to text, whatever the process's locale, and conversions that cannot overflow.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace KvMetaData {

/// Read like the C library's atoi and atof: white space, a sign, then as much as makes a number; 0 when nothing
/// does. Integers saturate.
int32_t ParseInt32(std::string_view text);
int32_t ParseInt32(std::u16string_view text);
int64_t ParseInt64(std::string_view text);
int64_t ParseInt64(std::u16string_view text);
double ParseDouble(std::string_view text);
double ParseDouble(std::u16string_view text);

/// Decimal, with zeros in front up to `minDigits`.
std::u16string IntegerText(int64_t value, size_t minDigits = 1);
/// Upper-case hexadecimal, with zeros in front up to `minDigits`.
std::u16string HexText(uint64_t value, size_t minDigits = 1);
/// As "%g" writes it.
std::u16string DoubleText(double value, int significantDigits = 6);
/// As "%.*f" writes it.
std::u16string FixedText(double value, int decimals);

/// The value without its fraction, when `T` can hold that; never for a NaN.
template <std::integral T>
constexpr std::optional<T> Truncate(double value) {
    constexpr double kLowest = double(std::numeric_limits<T>::min());
    constexpr double kAboveHighest = 2.0 * double(std::numeric_limits<T>::max() / 2 + 1);
    if ((value >= kLowest || value > kLowest - 1) && value < kAboveHighest) return T(value);
    return std::nullopt;
}

/// The value without its fraction, or the nearest limit of `T`; 0 for a NaN.
template <std::integral T>
constexpr T Saturate(double value) {
    if (const auto exact = Truncate<T>(value)) return *exact;
    return value > 0 ? std::numeric_limits<T>::max() : value < 0 ? std::numeric_limits<T>::min() : T(0);
}

template <std::integral T, std::integral From>
constexpr T Saturate(From value) {
    if (std::in_range<T>(value)) return T(value);
    return value > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

/// value * multiplier / divisor without overflow on the way; saturates, and gives 0 for a divisor of 0.
constexpr uint64_t MulDiv(uint64_t value, uint64_t multiplier, uint64_t divisor) {
    if (divisor == 0) return 0;
    const __uint128_t result = __uint128_t(value) * multiplier / divisor;
    return result > UINT64_MAX ? UINT64_MAX : uint64_t(result);
}

}  // namespace KvMetaData

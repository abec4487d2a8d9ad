/*
 * Converts numbers to text and back without using the locale. The parsers read leading digits,
 * ignore what follows and give 0 where there are none, so a caller that must reject bad text has
 * to check it first. Whole numbers are all printed through `print_uint`. Fractions are first
 * scaled and rounded to an integer by `RoundScaled`, then `WithDecimalMark` puts the point back,
 * so the rounding happens in one place.
 */
#include "mp4tags/qrt/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "mp4tags/qrt/Search.h"

namespace KvMetaData::qrt {
namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t kMaxPadding = 63;
constexpr size_t kMaxHexDigits = 16;
constexpr size_t kMaxDoubleText = 127;
constexpr size_t kFloatBufferSize = 64;

constexpr uint64_t kMinute = 60;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kDay = 24 * kHour;
constexpr uint64_t kWeek = 7 * kDay;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Removes at most one character, and only if it is among `anyOf`.
bool TakePrefix(std::string_view& text, std::string_view anyOf) {
    if (text.empty() || anyOf.find(text.front()) == kNotFound) return false;
    text.remove_prefix(1);
    return true;
}

/// Shifts the leading digits into `value` and returns how many there were.
size_t TakeDigits(std::string_view& text, uint64_t& value) {
    size_t count = 0;
    for (; !text.empty() && IsDigit(text.front()); text.remove_prefix(1), ++count) {
        // Continues from the value passed in, which lets `parse_double` append the decimals to the
        // whole part. Numbers beyond 64 bits wrap around.
        value = value * 10 + static_cast<uint64_t>(text.front() - '0');
    }
    return count;
}

uint64_t Magnitude(int64_t value) {
    // Negating in unsigned arithmetic gives the lowest `int64_t` its magnitude of 2^63, which a
    // signed negation could not hold.
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

std::string PadLeft(std::string text, size_t width, char fill) {
    if (text.size() < width) text.insert(0, width - text.size(), fill);
    return text;
}

std::string LowerCase(std::string text) {
    std::ranges::transform(text, text.begin(), fold_case);
    return text;
}

/// Saturates where the scaled value does not fit.
uint64_t RoundScaled(double value, size_t decimals) {
    // Rounds halves up: 1.25 with one decimal becomes 12.5, then 13.
    const double scaled = std::floor(value * std::pow(10.0, static_cast<double>(decimals)) + 0.5);
    // Written as a negation so that NaN gives 0 as well, along with negative values.
    if (!(scaled > 0)) return 0;
    // The range is tested first because converting a double that does not fit is undefined.
    // Infinity takes the saturated branch.
    return scaled < 0x1p64 ? static_cast<uint64_t>(scaled) : std::numeric_limits<uint64_t>::max();
}

std::string WithDecimalMark(uint64_t scaled, size_t decimals) {
    // Padding to one digit more than the decimals guarantees a digit before the point: 5 with two
    // decimals becomes "005", then "0.05".
    std::string text = PadLeft(print_uint(scaled), decimals + 1, '0');
    if (decimals > 0) text.insert(text.size() - decimals, 1, '.');
    return text;
}

std::string JoinHex(std::span<const uint8_t> bytes, std::string_view spacing, std::string (*print)(uint64_t, size_t)) {
    std::string text;
    for (const uint8_t byte : bytes) text.append(text.empty() ? std::string_view() : spacing).append(print(byte, 2));
    return text;
}

}  // namespace

bool is_all_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, IsDigit);
}

uint32_t parse_u32(std::string_view text) {
    // Keeps the low 32 bits, so "4294967297" gives 1.
    return static_cast<uint32_t>(parse_u64(text));
}

uint64_t parse_u64(std::string_view text) {
    uint64_t value = 0;
    TakeDigits(text, value);
    return value;
}

int64_t parse_i64(std::string_view text) {
    const bool negative = TakePrefix(text, "-");
    // The subtraction wraps in unsigned arithmetic and the cast turns the result into the negative
    // number.
    return static_cast<int64_t>(negative ? 0 - parse_u64(text) : parse_u64(text));
}

// Collects all digits in one integer and counts the decimals as a negative exponent. "1.25e3"
// gives 125 with exponent -2 + 3 = 1, hence 1250. A comma also serves as the decimal mark.
double parse_double(std::string_view text) {
    text = text.substr(0, kMaxDoubleText);
    // The minimum covers a text of blanks alone, for which the search finds no position.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    const bool negative = text.starts_with('-');
    TakePrefix(text, "+-");

    uint64_t mantissa = 0;
    double exponent = 0;
    TakeDigits(text, mantissa);
    if (TakePrefix(text, ".,")) exponent -= static_cast<double>(TakeDigits(text, mantissa));
    if (TakePrefix(text, "eE")) {
        // `parse_i64` knows only the minus sign, so a plus has to go first.
        TakePrefix(text, "+");
        exponent += static_cast<double>(parse_i64(text));
    }
    // Leaves before the power is computed: "0e999" would otherwise multiply 0 by infinity and give
    // NaN.
    if (mantissa == 0) return 0;

    const double power = std::pow(10.0, std::abs(exponent));
    // Divides for negative exponents because 10 is exact in a double and 0.1 is not.
    const double value = exponent < 0 ? static_cast<double>(mantissa) / power : static_cast<double>(mantissa) * power;
    return negative ? -value : value;
}

std::string print_uint(uint64_t value, size_t digits, unsigned radix) {
    // Keeps the radix from dividing by zero or indexing past the digit table.
    radix = std::clamp(radix, 2u, static_cast<unsigned>(kDigits.size()));
    std::string text;
    // Runs at least once, so 0 prints as "0". Digits come out lowest first and are reversed below.
    do {
        text += kDigits[value % radix];
        value /= radix;
    } while (value != 0);
    std::ranges::reverse(text);
    return PadLeft(std::move(text), std::min(digits, kMaxPadding), '0');
}

std::string print_int(int64_t value, size_t digits, unsigned radix) {
    if (value >= 0) return print_uint(Magnitude(value), digits, radix);
    // The sign counts towards the width: -5 with three digits gives "-05". The lower bound of 1
    // keeps the subtraction from wrapping when `digits` is 0.
    return '-' + print_uint(Magnitude(value), std::clamp<size_t>(digits, 1, kMaxPadding) - 1, radix);
}

std::string print_hex(uint64_t value, size_t digits) {
    return print_uint(value, std::min(digits, kMaxHexDigits), 16);
}

std::string print_hex_lowercase(uint64_t value, size_t digits) {
    return LowerCase(print_hex(value, digits));
}

std::string print_hex_bytes(std::span<const uint8_t> bytes, std::string_view spacing) {
    return JoinHex(bytes, spacing, print_hex);
}

std::string print_hex_bytes_lowercase(std::span<const uint8_t> bytes, std::string_view spacing) {
    return JoinHex(bytes, spacing, print_hex_lowercase);
}

std::string print_scaled(int64_t value, size_t scale) {
    std::string text = value < 0 ? "-" : "";
    text += WithDecimalMark(Magnitude(value), scale);
    // Scale 0 still ends in a point: 1234 gives "1234.", while scale 2 gives "12.34".
    return scale == 0 ? text + '.' : text;
}

void print_double(std::span<char> out, double value, size_t decimals, bool showPlus) {
    if (out.empty()) return;
    std::string text = value < 0 ? "-" : showPlus ? "+" : "";
    text += WithDecimalMark(RoundScaled(std::abs(value), decimals), decimals);
    // `copy` returns how many characters it wrote, at most one less than the buffer holds, so the
    // terminator always fits and a long text is cut.
    out[text.copy(out.data(), out.size() - 1)] = '\0';
}

std::string print_float(double value, size_t decimals, size_t width) {
    std::array<char, kFloatBufferSize> buffer{};
    print_double(buffer, value, decimals, false);
    return PadLeft(buffer.data(), width, ' ');
}

std::string print_duration(uint64_t seconds) {
    std::string text;
    // Each test looks at the full time, so once a large unit appears the smaller ones follow even
    // when zero: 604800 gives "1wk 0d 0:00:00", and 65 gives just "1:05".
    if (seconds >= kWeek) text += print_uint(seconds / kWeek) + "wk ";
    if (seconds >= kDay) text += print_uint(seconds % kWeek / kDay) + "d ";
    if (seconds >= kHour) text += print_uint(seconds % kDay / kHour) + ':';
    text += print_uint(seconds % kHour / kMinute, seconds >= kHour ? 2 : 1) + ':';
    return text + print_uint(seconds % kMinute, 2);
}

std::string print_seconds(double seconds, size_t decimals) {
    // Rounds before splitting so that a carry reaches the minutes: 59.96 with one decimal becomes
    // "60.0", then "1:00.0".
    const std::string plain = WithDecimalMark(RoundScaled(seconds, decimals), decimals);
    return print_duration(parse_u64(plain)) + plain.substr(std::min(plain.find('.'), plain.size()));
}

}  // namespace KvMetaData::qrt

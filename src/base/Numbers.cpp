/*
 * Converts numbers with std::from_chars and std::to_chars, which ignore the locale. The parsers
 * take white space and the sign off first, read a magnitude and then apply the sign; UTF-16 input
 * passes through Latin-1. The writers fill a character buffer and widen it.
 */
#include "base/Numbers.h"

#include <charconv>
#include <cmath>

#include "base/Ascii.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

/// Consumes white space and a sign; true for a minus.
bool TakeSign(std::string_view& text) {
    text = Trimmed(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    return negative;
}

std::u16string Digits(uint64_t value, int base, size_t minDigits) {
    // Twenty characters just hold UINT64_MAX in base 10; a base below 10 could need more.
    char buffer[20];
    const char* end = std::to_chars(buffer, std::end(buffer), value, base).ptr;
    std::u16string digits(std::cbegin(buffer), end);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), u'0');
    return digits;
}

std::u16string FloatingText(double value, std::chars_format format, int precision) {
    // The largest double has 309 digits before the point; a sign and the point make 311.
    constexpr size_t kLongestWholePart = 312;
    std::string buffer(kLongestWholePart + size_t(precision), '\0');
    char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision).ptr;
    return {buffer.data(), end};
}

}  // namespace

int64_t ParseInt64(std::string_view text) {
    const bool negative = TakeSign(text);
    uint64_t magnitude = 0;
    const auto error = std::from_chars(text.data(), text.data() + text.size(), magnitude).ec;
    // After an overflow from_chars leaves the magnitude at 0, so the error needs its own test. The
    // magnitude of INT64_MIN is one above INT64_MAX and takes this path too, with the right
    // result.
    if (error == std::errc::result_out_of_range || magnitude > INT64_MAX) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

int64_t ParseInt64(std::u16string_view text) {
    return ParseInt64(ToLatin1(text));
}

int32_t ParseInt32(std::string_view text) {
    return Saturate<int32_t>(ParseInt64(text));
}

int32_t ParseInt32(std::u16string_view text) {
    return Saturate<int32_t>(ParseInt64(text));
}

double ParseDouble(std::string_view text) {
    const bool negative = TakeSign(text);
    // from_chars would also take a second sign, "inf" and "nan".
    if (text.empty() || !(IsAsciiDigit(char32_t(text.front())) || text.front() == '.')) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1e999" and "1e-999" give the same error and leave the value at 0. The leading sign is gone
    // by now, so a minus in the consumed text belongs to the exponent: 1e-999 stays 0, 1e999
    // becomes infinite.
    const bool tiny = std::string_view(text.data(), end).find('-') != text.npos;
    if (error == std::errc::result_out_of_range && !tiny) value = HUGE_VAL;
    return negative ? -value : value;
}

double ParseDouble(std::u16string_view text) {
    return ParseDouble(ToLatin1(text));
}

std::u16string IntegerText(int64_t value, size_t minDigits) {
    // Subtracting as unsigned gives the magnitude even of INT64_MIN, which has no positive
    // int64_t. The minus is not counted as a digit: -5 with two digits is "-05".
    return value < 0 ? u'-' + Digits(0 - uint64_t(value), 10, minDigits) : Digits(uint64_t(value), 10, minDigits);
}

std::u16string HexText(uint64_t value, size_t minDigits) {
    return Uppered(Digits(value, 16, minDigits));
}

std::u16string DoubleText(double value, int significantDigits) {
    return FloatingText(value, std::chars_format::general, significantDigits);
}

std::u16string FixedText(double value, int decimals) {
    return FloatingText(value, std::chars_format::fixed, decimals);
}

}  // namespace KvMetaData

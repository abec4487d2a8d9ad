// Character classes, case and trimming for narrow and UTF-16 text. Only ASCII letters have a case here.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace KvMetaData {

// A negative char becomes a large value as char32_t, for example 0xC3 becomes 0xFFFFFFC3, so bytes
// beyond ASCII fail this and the other range tests.
constexpr bool IsAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsAsciiLetter(char32_t c) {
    // Setting bit 0x20 maps 'A' (0x41) to 'a' (0x61). The neighbours stay outside the range: '@'
    // becomes 0x60 and '[' becomes 0x7B, just past 'z'.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

/// Blank, tab, and the line and page breaks.
constexpr bool IsAsciiSpace(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// -1 for a character that is no hexadecimal digit.
constexpr int HexDigitValue(char32_t c) {
    if (IsAsciiDigit(c)) return int(c - '0');
    // 'F' folds to 'f', which gives 5 + 10 = 15.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? int((c | 0x20) - 'a' + 10) : -1;
}

template <class Char>
constexpr Char ToLowerAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? Char(c + 32) : c;
}

template <class Char>
constexpr Char ToUpperAscii(Char c) {
    return c >= 'a' && c <= 'z' ? Char(c - 32) : c;
}

template <class Char>
std::basic_string<Char> Lowered(std::basic_string<Char> text) {
    for (Char& c : text) c = ToLowerAscii(c);
    return text;
}

template <class Char>
std::basic_string<Char> Uppered(std::basic_string<Char> text) {
    for (Char& c : text) c = ToUpperAscii(c);
    return text;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Texts of different length are unequal. Characters beyond ASCII have to match exactly.
    return std::ranges::equal(a, b, {}, ToLowerAscii<char>, ToLowerAscii<char>);
}

constexpr bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return std::ranges::equal(a, b, {}, ToLowerAscii<char16_t>, ToLowerAscii<char16_t>);
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // substr stops at the end of a shorter text, which then differs from the prefix in length, so
    // no size check is needed.
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    // The size test has to come first: with a text of 3 and a suffix of 4 characters the
    // subtraction would wrap, and substr would throw.
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

/// Without white space at either end.
template <class Char>
constexpr std::basic_string_view<Char> Trimmed(std::basic_string_view<Char> text) {
    while (!text.empty() && IsAsciiSpace(char32_t(text.front()))) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(char32_t(text.back()))) text.remove_suffix(1);
    // Still a view of the caller's characters; empty if all of them were white space.
    return text;
}

}  // namespace KvMetaData

// Conversions between UTF-16 and the encodings that files store. None stops at a NUL; see UntilNul.
#pragma once

#include <bit>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;
inline constexpr char16_t kByteOrderMark = 0xFEFF;

constexpr bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Consumes one code point of a text that is not empty. A lone surrogate is returned as it is.
char32_t TakeCodePoint(std::u16string_view& text);
/// Consumes one strictly valid sequence; otherwise consumes nothing and returns nothing.
std::optional<char32_t> TakeUtf8CodePoint(std::string_view& text);
void AppendUtf16(std::u16string& text, char32_t codePoint);
void AppendUtf8(std::string& text, char32_t codePoint);

bool IsValidUtf8(std::string_view text);
/// Each byte outside a valid sequence, and each lone surrogate, becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);

/// ISO 8859-1, and so the way to widen ASCII. What it cannot hold becomes "?".
std::u16string FromLatin1(std::string_view text);
std::string ToLatin1(std::u16string_view text);

/// The "ANSI" code page, fixed as Windows-1252. What it cannot hold becomes "?".
std::u16string FromAnsi(std::string_view text);
std::string ToAnsi(std::u16string_view text);

/// Unit for unit, with no regard to a byte-order mark. An odd last byte is dropped.
std::u16string FromUtf16(Bytes bytes, std::endian order);
ByteVector ToUtf16(std::u16string_view text, std::endian order);

/// The units before the first NUL.
constexpr std::u16string_view UntilNul(std::u16string_view text) {
    return text.substr(0, text.find(u'\0'));
}

/// A text from across the interface, where null stands for the empty one.
constexpr std::u16string_view ViewOf(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

/// The pieces between separators, empty ones included.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator);

}  // namespace KvMetaData

// Percent escapes, and small tests on the texts of URIs. HexDigitValue is in base/Ascii.h.
#pragma once

#include <string>

#include "base/Ascii.h"

namespace KvMetaData {

constexpr bool IsHexDigit(char16_t c) {
    return HexDigitValue(c) >= 0;
}

bool IsUriEscapeAt(std::u16string_view text, size_t index);
/// The byte of the escape at `index`, or the character there, and moves behind it; 0 beyond the end.
char16_t DecodeUriChar(std::u16string_view text, size_t& index);
std::u16string FormatUriEscape(uint8_t byte);

/// Escapes all but letters, digits and the characters that give a URI its structure.
std::u16string EscapeUriText(std::u16string_view text, bool keepEscapes);
/// Escapes those as well.
std::u16string EscapeUriTextStrict(std::u16string_view text);
/// Decodes the escapes as UTF-8.
std::u16string UnescapeUriComponent(std::u16string_view text);

/// At the first separator; false when there is none.
bool SplitAtSeparator(std::u16string_view text, std::u16string_view separator, std::u16string& left,
                      std::u16string& right);
bool IsValidUriScheme(std::u16string_view text);

}  // namespace KvMetaData

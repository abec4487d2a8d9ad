// Copies of UTF-16 text for callers across the interface, and conversion to and from code points.
#pragma once

#include <optional>
#include <string>

#include "KvMetaData/Types.h"

namespace KvMetaData {

/// A text that may be null.
using BSTR = std::optional<std::u16string>;

/// E_POINTER without a target, E_OUTOFMEMORY when the copy cannot be made. A null text gives a null copy.
HRESULT CopyStringToBstr(BSTR* target, const char16_t* text);
/// A copy for `CoTaskMemFree`; null for null or when memory runs out.
char16_t* CoTaskMemStrDup(const char16_t* text);

constexpr const char16_t* NullToEmpty(const char16_t* text) {
    return text ? text : u"";
}

/// Both give false and zeros for what is no pair.
bool DecodeSurrogatePair(char16_t high, char16_t low, char32_t& codePoint);
bool EncodeSurrogatePair(char32_t codePoint, char16_t& high, char16_t& low);

/// Both end at the first NUL and let a lone surrogate through.
std::u32string Utf16ToUtf32(std::u16string_view text);
std::u16string Utf32ToUtf16(std::u32string_view text);

}  // namespace KvMetaData

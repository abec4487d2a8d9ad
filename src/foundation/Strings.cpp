#include "foundation/Strings.h"

#include "base/Text.h"
#include "foundation/ComException.h"

namespace KvMetaData {

HRESULT CopyStringToBstr(BSTR* target, const char16_t* text) {
    if (!target) return E_POINTER;
    target->reset();
    return CatchAsResult([&] {
        if (text) target->emplace(text);
        return S_OK;
    });
}

char16_t* CoTaskMemStrDup(const char16_t* text) {
    if (!text) return nullptr;
    const size_t units = ViewOf(text).size() + 1;
    auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(units * sizeof(char16_t)));
    if (copy) std::copy_n(text, units, copy);
    return copy;
}

bool DecodeSurrogatePair(char16_t high, char16_t low, char32_t& codePoint) {
    const char16_t units[] = {high, low};
    std::u16string_view pair(units, 2);
    const char32_t first = TakeCodePoint(pair);
    codePoint = pair.empty() ? first : 0;
    return pair.empty();
}

bool EncodeSurrogatePair(char32_t codePoint, char16_t& high, char16_t& low) {
    std::u16string units;
    AppendUtf16(units, codePoint);
    const bool isPair = units.size() == 2;
    high = isPair ? units[0] : u'\0';
    low = isPair ? units[1] : u'\0';
    return isPair;
}

std::u32string Utf16ToUtf32(std::u16string_view text) {
    std::u32string codePoints;
    for (text = UntilNul(text); !text.empty();) codePoints += TakeCodePoint(text);
    return codePoints;
}

std::u16string Utf32ToUtf16(std::u32string_view text) {
    std::u16string units;
    for (const char32_t codePoint : text.substr(0, text.find(U'\0'))) AppendUtf16(units, codePoint);
    return units;
}

}  // namespace KvMetaData

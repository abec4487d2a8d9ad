/*
 * Converts, compares and trims ID3 text in free functions that share no state. Conversions by code
 * page cut the input at its first NUL before choosing a decoder or encoder, while the unit-by-unit
 * ones carry NULs along. Both comparisons run through one template and differ only in how it reads
 * a unit.
 */
#include "audio/id3/BasicString.h"

#include "base/Numbers.h"
#include "base/Text.h"

namespace KvMetaData::Id3 {
namespace {

template <class Unit, class Char>
int CompareUnits(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    // Length decides first, so "b" sorts before "aa". With equal lengths left, one end check below
    // is enough to prove equality.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const auto [inA, inB] = std::ranges::mismatch(a, b);
    if (inA == a.end()) return 0;
    return Unit(*inA) < Unit(*inB) ? -1 : 1;
}

}  // namespace

std::u16string ConvertToWide(CodePage codePage, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (codePage == CodePage::Utf8) return FromUtf8(text);
    return codePage == CodePage::Latin1 ? FromLatin1(text) : FromAnsi(text);
}

std::string ConvertFromWide(CodePage codePage, std::u16string_view text) {
    text = UntilNul(text);
    if (codePage == CodePage::Utf8) return ToUtf8(text);
    return codePage == CodePage::Latin1 ? ToLatin1(text) : ToAnsi(text);
}

std::string ConvertWideToAnsi(std::u16string_view text) {
    return ConvertFromWide(CodePage::Ansi, text);
}

std::string NarrowUnits(std::u16string_view text) {
    std::string narrow;
    for (const char16_t unit : text) narrow.push_back(char(unit));
    return narrow;
}

std::u16string WidenUnits(std::string_view text) {
    std::u16string wide;
    // The cast through int8_t makes the sign extension independent of the platform's char: byte
    // 0xE9 becomes 0xFFE9.
    for (const char byte : text) wide.push_back(char16_t(int8_t(byte)));
    return wide;
}

std::string FormatShortText(int value) {
    constexpr size_t kDigits = 4;
    // Longer numbers lose their tail: 12345 gives 1234.
    return NarrowUnits(IntegerText(value, kDigits)).substr(0, kDigits);
}

int CompareText(std::string_view a, std::string_view b) {
    return CompareUnits<int8_t>(a, b);
}

int CompareWideText(std::u16string_view a, std::u16string_view b) {
    return CompareUnits<uint16_t>(a, b);
}

std::u16string TrimBlanks(std::u16string_view text) {
    return std::u16string(CBasicString<char16_t>(text).TrimLeft().TrimRight().Text());
}

}  // namespace KvMetaData::Id3

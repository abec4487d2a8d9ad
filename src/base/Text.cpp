/*
 * Converts between UTF-16 and byte encodings. The UTF-8 conversions copy the ASCII start directly,
 * then take one code point at a time off the front of a view and append it in the other encoding.
 * Latin-1, Windows-1252 and raw UTF-16 are converted unit by unit instead, without pairing
 * surrogates.
 */
#include "base/Text.h"

namespace KvMetaData {
namespace {

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// Windows-1252 differs from ISO 8859-1 only in 0x80 to 0x9F. Its five unassigned bytes stand for themselves.
constexpr uint8_t kFirstAnsiExtra = 0x80;
// The index is the byte minus 0x80, so byte 0x80 gives U+20AC and 0x9F gives U+0178. FromAnsi
// indexes this and ToAnsi searches it, so the order must not change.
constexpr std::u16string_view kAnsiExtras =
    u"\u20AC\x0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\x008D\u017D\x008F"
    u"\x0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\x009D\u017E\u0178";

constexpr bool IsSurrogate(char32_t unit) {
    return IsHighSurrogate(unit) || IsLowSurrogate(unit);
}

constexpr bool IsAnsiExtra(char32_t value) {
    return value >= kFirstAnsiExtra && value < kFirstAnsiExtra + kAnsiExtras.size();
}

}  // namespace

char32_t TakeCodePoint(std::u16string_view& text) {
    const char32_t first = text.front();
    text.remove_prefix(1);
    // A high surrogate without a low one after it consumes just itself; the next unit is left for
    // the next call.
    if (!IsHighSurrogate(first) || text.empty() || !IsLowSurrogate(text.front())) return first;
    const char32_t second = text.front();
    text.remove_prefix(1);
    // D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and with 0x10000 added U+1F600.
    return kFirstSupplementary + ((first & 0x3FF) << 10 | (second & 0x3FF));
}

std::optional<char32_t> TakeUtf8CodePoint(std::string_view& text) {
    if (text.empty()) return std::nullopt;
    const auto lead = uint8_t(text.front());
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    }

    // The leading one bits of the first byte give the sequence length. A stray continuation byte
    // has one, and 0xF8 and above have five or more, so both are refused.
    const auto length = size_t(std::countl_one(lead));
    if (length < 2 || length > 4 || length > text.size()) return std::nullopt;
    // Keeps the payload bits of the lead byte: for E2 82 AC the mask is 0x0F, which leaves 2, and
    // the two following bytes make it 0x20AC.
    char32_t codePoint = lead & (0x7F >> length);
    for (const char next : text.substr(1, length - 1)) {
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = codePoint << 6 | (next & 0x3F);
    }

    // Refuses overlong forms: C0 80 would decode to 0, but two bytes must hold at least 0x80.
    constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, kFirstSupplementary};
    if (codePoint < kSmallestOfLength[length] || codePoint > kLastCodePoint || IsSurrogate(codePoint)) {
        return std::nullopt;
    }
    // The caller's view moves only here, after every check, so a refused sequence is still there
    // in full.
    text.remove_prefix(length);
    return codePoint;
}

void AppendUtf16(std::u16string& text, char32_t codePoint) {
    if (codePoint < kFirstSupplementary) {
        text += char16_t(codePoint);
        return;
    }
    codePoint -= kFirstSupplementary;
    text += char16_t(0xD800 | (codePoint >> 10 & 0x3FF));
    text += char16_t(0xDC00 | (codePoint & 0x3FF));
}

void AppendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += char(codePoint);
        return;
    }
    const int trailing = codePoint < 0x800 ? 1 : codePoint < kFirstSupplementary ? 2 : 3;
    // The shift puts the length marker in the low byte, which the cast keeps. U+20AC has two
    // trailing bytes: 0xFF80 >> 2 ends in E0, and 0x20AC >> 12 adds 2, giving E2.
    text += char(0xFF80 >> trailing | codePoint >> 6 * trailing);
    for (int i = trailing - 1; i >= 0; --i) text += char(0x80 | (codePoint >> 6 * i & 0x3F));
}

bool IsValidUtf8(std::string_view text) {
    while (TakeUtf8CodePoint(text)) {
    }
    // The loop stops at the end or at the first bad sequence, so leftover text means invalid; an
    // empty text is valid.
    return text.empty();
}

std::u16string FromUtf8(std::string_view text) {
    // Most texts are ASCII at least at their start, and those units need no decoding.
    std::u16string result(text.size(), u'\0');
    size_t ascii = 0;
    for (char16_t* out = result.data(); ascii < text.size() && uint8_t(text[ascii]) < 0x80; ++ascii)
        out[ascii] = char16_t(text[ascii]);
    result.resize(ascii);
    text.remove_prefix(ascii);
    while (!text.empty()) {
        const auto codePoint = TakeUtf8CodePoint(text);
        // Skips one byte, not the length the lead byte claims, so that decoding resumes as early
        // as possible: E2 82 41 gives two U+FFFD and then "A". Without this step the loop would
        // never end.
        if (!codePoint) text.remove_prefix(1);
        AppendUtf16(result, codePoint.value_or(kReplacementCharacter));
    }
    return result;
}

std::string ToUtf8(std::u16string_view text) {
    std::string result(text.size(), '\0');
    size_t ascii = 0;
    for (char* out = result.data(); ascii < text.size() && text[ascii] < 0x80; ++ascii) out[ascii] = char(text[ascii]);
    result.resize(ascii);
    text.remove_prefix(ascii);
    while (!text.empty()) {
        const char32_t codePoint = TakeCodePoint(text);
        // TakeCodePoint joins proper pairs, so a surrogate that arrives here is a lone one.
        AppendUtf8(result, IsSurrogate(codePoint) ? kReplacementCharacter : codePoint);
    }
    return result;
}

std::u16string FromLatin1(std::string_view text) {
    // Unsigned bytes keep the value: where char is signed, 0xE9 would widen to 0xFFE9.
    const Bytes bytes = AsBytes(text);
    return {bytes.begin(), bytes.end()};
}

std::string ToLatin1(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char16_t unit : text) result += unit <= 0xFF ? char(unit) : '?';
    return result;
}

std::u16string FromAnsi(std::string_view text) {
    std::u16string result = FromLatin1(text);
    for (char16_t& unit : result) {
        if (IsAnsiExtra(unit)) unit = kAnsiExtras[unit - kFirstAnsiExtra];
    }
    return result;
}

std::string ToAnsi(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char16_t unit : text) {
        // Units from 0x80 to 0x9F must go through the table, as their bytes mean other characters:
        // U+0080 becomes "?", while U+0081 is in the table and keeps its value.
        if (unit <= 0xFF && !IsAnsiExtra(unit)) {
            result += char(unit);
        } else {
            const size_t index = kAnsiExtras.find(unit);
            result += index == kAnsiExtras.npos ? '?' : char(kFirstAnsiExtra + index);
        }
    }
    return result;
}

std::u16string FromUtf16(Bytes bytes, std::endian order) {
    std::u16string result(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < result.size(); ++i) {
        result[i] = order == std::endian::big ? LoadBe<uint16_t>(bytes, 2 * i) : LoadLe<uint16_t>(bytes, 2 * i);
    }
    return result;
}

ByteVector ToUtf16(std::u16string_view text, std::endian order) {
    ByteVector result(text.size() * 2);
    const auto store = order == std::endian::big ? StoreBe : StoreLe;
    for (size_t i = 0; i < text.size(); ++i) store(MutableBytes(result).subspan(2 * i, 2), text[i]);
    return result;
}

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
    std::vector<std::u16string_view> pieces;
    // The pieces are views into the caller's characters, which must outlive them. An empty text
    // gives one empty piece.
    for (size_t end; (end = text.find(separator)) != text.npos; text.remove_prefix(end + 1)) {
        pieces.push_back(text.substr(0, end));
    }
    pieces.push_back(text);
    return pieces;
}

}  // namespace KvMetaData

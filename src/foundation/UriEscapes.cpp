/*
 * Tests, decodes and writes percent escapes. Both escaping functions hand PercentEscaped a test of
 * what may stay as it is. The tests see the whole rest of the text, not one character, so that a
 * complete escape can be recognised by looking ahead.
 */
#include "foundation/UriEscapes.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/FileName.h"
#include "platform/Url.h"

namespace KvMetaData {
namespace {

constexpr size_t kEscapeSize = 3;

bool IsUnreserved(std::string_view rest) {
    const auto c = uint8_t(rest.front());
    return IsAsciiLetter(c) || IsAsciiDigit(c) || std::string_view("$-_.+!*'(),").find(char(c)) != rest.npos;
}

bool IsUnreservedOrDelimiter(std::string_view rest) {
    return IsUnreserved(rest) || std::string_view("/:@;?&=|#").find(rest.front()) != rest.npos;
}

}  // namespace

bool IsUriEscapeAt(std::u16string_view text, size_t index) {
    // The index is checked first because substr throws beyond the end.
    return index < text.size() && StartsWithEscape(ToLatin1(text.substr(index, kEscapeSize)));
}

// For "%41b" and index 0 this returns 0x41 and sets the index to 3. In "%4" the escape is
// incomplete, so the "%" itself is returned and the index moves by one.
char16_t DecodeUriChar(std::u16string_view text, size_t& index) {
    if (index >= text.size()) return 0;
    if (!IsUriEscapeAt(text, index)) return text[index++];
    index += kEscapeSize;
    return char16_t(HexDigitValue(text[index - 2]) * 16 + HexDigitValue(text[index - 1]));
}

std::u16string FormatUriEscape(uint8_t byte) {
    return u'%' + HexText(byte, 2);
}

std::u16string EscapeUriText(std::u16string_view text, bool keepEscapes) {
    // Here "%" is escaped too, so "%20" becomes "%2520".
    if (!keepEscapes) return PercentEscaped(text, IsUnreservedOrDelimiter);
    return PercentEscaped(
        text, [](std::string_view rest) { return IsUnreservedOrDelimiter(rest) || StartsWithEscape(rest); });
}

std::u16string EscapeUriTextStrict(std::u16string_view text) {
    return PercentEscaped(text, IsUnreserved);
}

std::u16string UnescapeUriComponent(std::u16string_view text) {
    return FromUtf8(PercentDecoded(ToUtf8(text)));
}

bool SplitAtSeparator(std::u16string_view text, std::u16string_view separator, std::u16string& left,
                      std::u16string& right) {
    // An empty separator would be found at 0, so it counts as absent. Without a match both results
    // stay untouched.
    const size_t at = separator.empty() ? text.npos : text.find(separator);
    if (at == text.npos) return false;
    std::u16string before(text.substr(0, at));  // `text` may be a view of either result
    right = std::u16string(text.substr(at + separator.size()));
    left = std::move(before);
    return true;
}

bool IsValidUriScheme(std::u16string_view text) {
    return text.find(u':') == text.npos && FormOfPath(std::u16string(text) + u':') == PathForm::Url;
}

}  // namespace KvMetaData

// The string of the ID3 code: it keeps the length that it was given, yet most operations end the text at a NUL.
#pragma once

#include <string>
#include <string_view>

namespace KvMetaData::Id3 {

enum class CodePage { Ansi = 0, Latin1 = 28591, Utf8 = 65001 };

/// These stop at the first NUL and cannot fail: what has no counterpart becomes U+FFFD or "?".
std::u16string ConvertToWide(CodePage codePage, std::string_view text);
std::string ConvertFromWide(CodePage codePage, std::u16string_view text);
std::string ConvertWideToAnsi(std::u16string_view text);

/// Character for character, with no code page: by the low byte, and by sign extension.
std::string NarrowUnits(std::u16string_view text);
std::u16string WidenUnits(std::string_view text);

/// Four decimal digits, with zeros in front.
std::string FormatShortText(int value);

/// -1, 0 or 1. The shorter text sorts first; narrow characters compare as signed.
int CompareText(std::string_view a, std::string_view b);
int CompareWideText(std::u16string_view a, std::u16string_view b);

template <class Char>
class CBasicString {
public:
    using View = std::basic_string_view<Char>;

    CBasicString() = default;
    /// Takes all the characters, NULs included.
    explicit CBasicString(View text) : m_text(text) {}

    explicit CBasicString(std::u16string_view wide) requires std::same_as<Char, char>
        : m_text(ConvertWideToAnsi(wide)) {}

    CBasicString(CodePage codePage, std::string_view bytes) requires std::same_as<Char, char16_t>
        : m_text(ConvertToWide(codePage, bytes)) {}

    size_t GetLength() const { return m_text.size(); }
    size_t GetCapacity() const { return m_text.capacity(); }
    bool IsEmpty() const { return m_text.empty(); }
    const Char* GetBuffer() const { return m_text.c_str(); }
    /// The characters before the first NUL.
    View Text() const { return GetBuffer(); }

    void Reserve(size_t length) { m_text.reserve(length); }
    void Clear() { m_text.clear(); }
    void RecalcLength() { m_text.resize(Text().size()); }
    void Assign(const CBasicString& other) { m_text = other.m_text; }

    /// A null text leaves the characters as they are.
    void Assign(const Char* text) {
        if (text) m_text = text;
        RecalcLength();
    }

    CBasicString& TrimLeft() {
        RecalcLength();
        m_text.erase(0, m_text.find_first_not_of(kBlanks));
        return *this;
    }

    CBasicString& TrimRight() {
        RecalcLength();
        m_text.erase(m_text.find_last_not_of(kBlanks) + 1);
        return *this;
    }

    CBasicString Mid(size_t start, size_t count = View::npos) const {
        return start < GetLength() ? CBasicString(View(GetBuffer() + start).substr(0, count)) : CBasicString();
    }

    bool operator>(const CBasicString& other) const {
        if constexpr (std::same_as<Char, char>) {
            return CompareText(Text(), other.Text()) > 0;
        } else {
            return CompareWideText(Text(), other.Text()) > 0;
        }
    }

    bool operator<=(const CBasicString& other) const { return !(*this > other); }

private:
    static constexpr Char kBlanks[] = {' ', '\t', 0};

    std::basic_string<Char> m_text;
};

/// The text before the first NUL, without spaces and tabs at either end.
std::u16string TrimBlanks(std::u16string_view text);

}  // namespace KvMetaData::Id3

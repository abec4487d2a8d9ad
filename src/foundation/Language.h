// The user-interface languages that the toolkit knows, and the one that the host has chosen.
#pragma once

#include <cstdint>
#include <string>

namespace KvMetaData {

/// A row of the language table. The getters of one that is not valid give null, an empty text or 0.
class CLanguage {
public:
    static constexpr int32_t kNotFound = -1;
    static constexpr int32_t kNotGiven = -2;

    constexpr explicit CLanguage(int32_t index = kNotGiven) : m_index(index) {}

    int32_t GetIndex() const { return m_index; }
    bool IsValidLanguage() const;
    const char16_t* GetIso639BCode() const;
    const char16_t* GetIso639TCode() const;
    /// Three capitals, such as "ENU".
    const char16_t* GetWindowsCode() const;
    uint16_t GetLangId() const;
    uint32_t GetAnsiCodePage() const;

    /// The language to try when there are no texts in this one. With `orDefault`, the default language follows the
    /// last of a family, and one that is not valid.
    CLanguage GetFallbackLanguage(bool orDefault) const;
    bool IsEnglish() const;
    bool IsDefaultLanguage() const;
    bool HasSamePrimaryLanguage(CLanguage other) const;

    bool operator==(const CLanguage&) const = default;
    /// By Windows code.
    bool operator<(const CLanguage& other) const;

private:
    int32_t m_index;
};

/// American English.
inline constexpr CLanguage DefaultLanguage{0};

constexpr CLanguage GetDefaultLanguage() {
    return DefaultLanguage;
}

/// With `fallback`, a language that has no row gives the first of its family, or else the default language.
CLanguage LanguageFromLangId(uint16_t id, bool fallback);
CLanguage LanguageFromWindowsCode(const char16_t* code, bool fallback);
CLanguage LanguageFromCultureName(const char16_t* name, bool fallback);
/// Either of the two above.
CLanguage LanguageFromCode(const char16_t* text, bool fallback);
CLanguage LanguageFromName(const char16_t* name);
bool LanguageFromIndex(uint32_t index, CLanguage* language);

/// The platform has one setting for all four: the locale of the environment.
CLanguage LanguageFromUserDefault(bool fallback);
CLanguage LanguageFromSystemDefault(bool fallback);
CLanguage LanguageFromUserUiLanguage(bool fallback);
CLanguage LanguageFromSystemUiLanguage(bool fallback);
uint32_t GetUserDefaultLanguageClass();

/// The Windows code that the host has published for its process; false, with `code` untouched, when it has not.
bool ReadAppLanguage(std::u16string& code);
/// The host's side. Not for two threads at once.
bool PublishAppLanguage(std::u16string_view code);
void CloseAppLanguageMapping();

}  // namespace KvMetaData

#include "foundation/Language.h"

#include <cstdlib>

#include "base/Ascii.h"
#include "base/Table.h"
#include "base/Text.h"
#include "platform/SharedSection.h"

namespace KvMetaData {
namespace {

struct LanguageRow {
    uint16_t id = 0;  // the family in the low ten bits, the variant above
    std::u16string_view culture;
    const char16_t* windowsCode = u"";
    const char16_t* region = u"";
    const char16_t* iso639B = nullptr;
    const char16_t* iso639T = nullptr;
    uint32_t languageClass = 0;
    std::u16string_view englishName;
    const char16_t* fallbackCulture = nullptr;
};

constexpr LanguageRow LanguageTable[] = {
    {0x0409, u"en-US", u"ENU", u"US", u"eng", u"eng", 3, u"English (U.S.)"},
    {0x0809, u"en-GB", u"ENG", u"UK", u"eng", u"eng", 1, u"English"},
    {0x1009, u"en-CA", u"ENC", u"US", u"eng", u"eng", 3, u"English (Canada)"},
    {0x0C09, u"en-AU", u"ENA", u"AU", u"aus", u"aus", 1, u"English (Australia)"},
    {0x0422, u"uk-UK", u"UKR", u"UA", u"ukr", u"ukr", 2, u"Ukrainian"},
    {0x0411, u"ja-JP", u"JPN", u"JP", u"jpn", u"jpn", 3, u"Japanese"},
    {0x0419, u"ru-RU", u"RUS", u"RU", u"rus", u"rus", 2, u"Russian"},
    {0x0407, u"de-DE", u"DEU", u"DE", u"ger", u"deu", 1, u"German"},
    {0x040C, u"fr-FR", u"FRA", u"FR", u"fre", u"fra", 2, u"French"},
    {0x0C0C, u"fr-CA", u"FRC", u"FR", u"fre", u"fra", 3, u"French (Canada)"},
    {0x0410, u"it-IT", u"ITA", u"IT", u"ita", u"ita", 1, u"Italian"},
    {0x0416, u"pt-BR", u"PTB", u"PT", u"por", u"por", 1, u"Portuguese (Brazil)"},
    {0x0816, u"pt-PT", u"PTG", u"PT", u"por", u"por", 1, u"Portuguese"},
    {0x0406, u"da-DK", u"DAN", u"DK", u"dan", u"dan", 1, u"Danish"},
    {0x0413, u"nl-NL", u"NLD", u"NL", u"dut", u"nld", 1, u"Dutch"},
    {0x0404, u"zh-TW", u"CHT", u"TW", u"chi", u"zho", 3, u"Chinese (Traditional)"},
    {0x0804, u"zh-CN", u"CHS", u"CN", u"chi", u"zho", 1, u"Chinese (Simplified)"},
    {0x0C04, u"zh-HK", u"ZHH", u"HK", u"chi", u"zho", 3, u"Chinese (Hong Kong S.A.R.)"},
    {0x1004, u"zh-SG", u"ZHI", u"SG", u"chi", u"zho", 3, u"Chinese (Singapore)"},
    {0x1404, u"zh-MO", u"ZHM", u"MO", u"chi", u"zho", 3, u"Chinese (Macao S.A.R.)"},
    {0x040B, u"fi-FI", u"FIN", u"FI", u"fin", u"fin", 1, u"Finnish"},
    {0x040E, u"hu-HU", u"HUN", u"HU", u"hun", u"hun", 1, u"Hungarian"},
    {0x0415, u"pl-PL", u"PLK", u"PL", u"pol", u"pol", 1, u"Polish"},
    {0x041D, u"sv-SE", u"SVE", u"SE", u"swe", u"swe", 1, u"Swedish"},
    {0x0414, u"nb-NO", u"NOR", u"NO", u"nor", u"nor", 1, u"Norwegian"},
    {0x0405, u"cs-CZ", u"CSY", u"CZ", u"cze", u"ces", 1, u"Czech"},
    {0x0412, u"ko-KR", u"KOR", u"KR", u"kor", u"kor", 3, u"Korean"},
    {0x041B, u"sk-SK", u"SKY", u"SK", u"slo", u"slk", 1, u"Slovak"},
    {0x0424, u"sl-SI", u"SLV", u"SI", u"slv", u"slv", 1, u"Slovenian"},
    {0x0408, u"el-GR", u"ELL", u"GR", u"gre", u"ell", 1, u"Greek"},
    {0x041F, u"tr-TR", u"TRK", u"TR", u"tur", u"tur", 1, u"Turkish"},
    {0x041E, u"th-TH", u"THA", u"TH", u"tha", u"tha", 1, u"Thai"},
    {0x0C0A, u"es-ES", u"ESN", u"ES", u"spa", u"spa", 1, u"Spanish"},
    {0x040A, u"es-ES_tradnl", u"ESP", u"ES", u"spa", u"spa", 1, u"Spanish (Traditional)"},
    {0x2C0A, u"es-AR", u"ESS", u"AR", u"spa", u"spa", 1, u"Spanish (Argentina)"},
    {0x400A, u"es-BO", u"ESB", u"BO", u"spa", u"spa", 3, u"Spanish (Bolivia)"},
    {0x340A, u"es-CL", u"ESL", u"CL", u"spa", u"spa", 3, u"Spanish (Chile)"},
    {0x240A, u"es-CO", u"ESO", u"CO", u"spa", u"spa", 3, u"Spanish (Colombia)"},
    {0x140A, u"es-CR", u"ESC", u"CR", u"spa", u"spa", 3, u"Spanish (Costa Rica)"},
    {0x1C0A, u"es-DO", u"ESD", u"DO", u"spa", u"spa", 3, u"Spanish (Dominican Republic)"},
    {0x300A, u"es-EC", u"ESF", u"EC", u"spa", u"spa", 3, u"Spanish (Ecuador)"},
    {0x440A, u"es-SV", u"ESE", u"SV", u"spa", u"spa", 3, u"Spanish (El Salvador)"},
    {0x100A, u"es-GT", u"ESG", u"GT", u"spa", u"spa", 3, u"Spanish (Guatemala)"},
    {0x480A, u"es-HN", u"ESH", u"HN", u"spa", u"spa", 3, u"Spanish (Honduras)"},
    {0x080A, u"es-MX", u"ESM", u"MX", u"spa", u"spa", 3, u"Spanish (Mexico)"},
    {0x4C0A, u"es-NI", u"ESI", u"NI", u"spa", u"spa", 3, u"Spanish (Nicaragua)"},
    {0x180A, u"es-PA", u"ESA", u"PA", u"spa", u"spa", 3, u"Spanish (Panama)"},
    {0x3C0A, u"es-PY", u"ESZ", u"PY", u"spa", u"spa", 1, u"Spanish (Paraguay)"},
    {0x280A, u"es-PE", u"ESR", u"PE", u"spa", u"spa", 3, u"Spanish (Peru)"},
    {0x500A, u"es-PR", u"ESU", u"PR", u"spa", u"spa", 3, u"Spanish (Puerto Rico)"},
    {0x380A, u"es-UY", u"ESY", u"UY", u"spa", u"spa", 1, u"Spanish (Uruguay)"},
    {0x200A, u"es-VE", u"ESV", u"VE", u"spa", u"spa", 3, u"Spanish (Venezuela)"},
    {0x0403, u"ca-ES", u"CAT", u"CA", u"cat", u"cat", 3, u"Catalan (Spanish)", u"es-ES"},
    {0x041A, u"hr-HR", u"HRV", u"HR", u"scr", u"hrv", 1, u"Croatian"},
    {0x0401, u"ar-SA", u"ARA", u"SA", u"ara", u"ara", 2, u"Arabic"},
    {0x1401, u"ar-DZ", u"ARG", u"DZ", u"ara", u"ara", 1, u"Arabic (Algeria)"},
    {0x3C01, u"ar-BH", u"ARH", u"BH", u"ara", u"ara", 1, u"Arabic (Bahrain)"},
    {0x0C01, u"ar-EG", u"ARE", u"EG", u"ara", u"ara", 1, u"Arabic (Egypt)"},
    {0x0801, u"ar-IQ", u"ARI", u"IQ", u"ara", u"ara", 1, u"Arabic (Iraq)"},
    {0x2C01, u"ar-JO", u"ARJ", u"JO", u"ara", u"ara", 1, u"Arabic (Jordan)"},
    {0x3401, u"ar-KW", u"ARK", u"KW", u"ara", u"ara", 1, u"Arabic (Kuwait)"},
    {0x3001, u"ar-LB", u"ARB", u"LB", u"ara", u"ara", 1, u"Arabic (Lebanon)"},
    {0x1001, u"ar-LY", u"ARL", u"LY", u"ara", u"ara", 1, u"Arabic (Libya)"},
    {0x1801, u"ar-MA", u"ARM", u"MA", u"ara", u"ara", 2, u"Arabic (Morocco)"},
    {0x2001, u"ar-OM", u"ARO", u"OM", u"ara", u"ara", 1, u"Arabic (Oman)"},
    {0x4001, u"ar-QA", u"ARQ", u"QA", u"ara", u"ara", 1, u"Arabic (Qatar)"},
    {0x2801, u"ar-SY", u"ARS", u"SY", u"ara", u"ara", 2, u"Arabic (Syria)"},
    {0x1C01, u"ar-TN", u"ART", u"TN", u"ara", u"ara", 2, u"Arabic (Tunisia)"},
    {0x3801, u"ar-AE", u"ARU", u"AE", u"ara", u"ara", 1, u"Arabic (United Arab Emirates)"},
    {0x2401, u"ar-YE", u"ARY", u"YE", u"ara", u"ara", 1, u"Arabic (Yemen)"},
    {0x040D, u"he-HE", u"HEB", u"IL", u"heb", u"hbr", 1, u"Hebrew"},
    {0x0421, u"id-ID", u"IND", u"ID", u"ind", u"ind", 1, u"Indonesian"},
    {0x043E, u"ms-MY", u"MSL", u"MY", u"may", u"msa", 1, u"Malay"},
};

struct CodePageRow {
    std::u16string_view culturePrefix;
    uint32_t codePage;
};

// The first that matches holds.
constexpr CodePageRow kAnsiCodePages[] = {
    {u"th", 874},  {u"ja", 932},  {u"zh-CN", 936}, {u"zh-SG", 936}, {u"ko", 949},  {u"zh", 950},  {u"cs", 1250},
    {u"hr", 1250}, {u"hu", 1250}, {u"pl", 1250},   {u"sk", 1250},   {u"sl", 1250}, {u"ru", 1251}, {u"uk", 1251},
    {u"el", 1253}, {u"tr", 1254}, {u"he", 1255},   {u"ar", 1256},   {u"", 1252},
};

constexpr size_t kAppLanguageSize = 20;

const LanguageRow& RowOf(CLanguage language) {
    static constexpr LanguageRow kNone;
    return language.IsValidLanguage() ? LanguageTable[language.GetIndex()] : kNone;
}

uint16_t FamilyOf(uint16_t id) {
    return id & 0x3FF;
}

template <class Test>
CLanguage FindLanguage(Test test, CLanguage otherwise = CLanguage(CLanguage::kNotFound)) {
    const LanguageRow* row = std::ranges::find_if(LanguageTable, test);
    return row == std::end(LanguageTable) ? otherwise : CLanguage(int32_t(row - LanguageTable));
}

CLanguage FindByPrimaryLanguage(uint16_t id) {
    return FindLanguage([id](const LanguageRow& row) { return FamilyOf(row.id) == FamilyOf(id); }, DefaultLanguage);
}

CLanguage LanguageFromTwoLetterCode(std::u16string_view letters) {
    return FindLanguage([letters](const LanguageRow& row) { return EqualsNoCase(row.culture.substr(0, 2), letters); },
                        DefaultLanguage);
}

template <class Column>
CLanguage LanguageFromText(const char16_t* given, Column column, size_t shortest, size_t longest, bool fallback) {
    const std::u16string_view text = ViewOf(given);
    if (given && text.empty()) return CLanguage(CLanguage::kNotGiven);
    if (text.size() < shortest || text.size() > longest) return CLanguage(CLanguage::kNotFound);
    const CLanguage exact = FindLanguage([&](const LanguageRow& row) { return EqualsNoCase(row.*column, text); });
    return exact.IsValidLanguage() || !fallback ? exact : LanguageFromTwoLetterCode(text.substr(0, 2));
}

/// From a locale name such as "de_AT.UTF-8".
uint16_t EnvironmentLangId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::u16string culture = FromLatin1(value);
        culture = culture.substr(0, culture.find_first_of(u".@"));
        std::ranges::replace(culture, u'_', u'-');
        const CLanguage exact = LanguageFromCultureName(culture.c_str(), false);
        return (exact.IsValidLanguage() ? exact : LanguageFromTwoLetterCode(culture.substr(0, culture.find(u'-'))))
            .GetLangId();
    }
    return DefaultLanguage.GetLangId();
}

CSharedSection& AppLanguageSection() {
    static CSharedSection section("KelvraAppLanguage_", kAppLanguageSize);
    return section;
}

}  // namespace

bool CLanguage::IsValidLanguage() const {
    return m_index >= 0 && m_index < std::ssize(LanguageTable);
}

const char16_t* CLanguage::GetIso639BCode() const {
    return RowOf(*this).iso639B;
}

const char16_t* CLanguage::GetIso639TCode() const {
    return RowOf(*this).iso639T;
}

const char16_t* CLanguage::GetWindowsCode() const {
    return RowOf(*this).windowsCode;
}

uint16_t CLanguage::GetLangId() const {
    return RowOf(*this).id;
}

uint32_t CLanguage::GetAnsiCodePage() const {
    if (!IsValidLanguage()) return 0;
    const auto matches = [this](const CodePageRow& row) { return RowOf(*this).culture.starts_with(row.culturePrefix); };
    return std::ranges::find_if(kAnsiCodePages, matches)->codePage;
}

CLanguage CLanguage::GetFallbackLanguage(bool orDefault) const {
    if (!IsValidLanguage()) return orDefault ? DefaultLanguage : *this;
    if (const char16_t* culture = RowOf(*this).fallbackCulture) return LanguageFromCultureName(culture, true);
    const CLanguage first = FindByPrimaryLanguage(GetLangId());
    return orDefault && first == *this ? DefaultLanguage : first;
}

bool CLanguage::IsEnglish() const {
    return IsOneOf(ViewOf(GetWindowsCode()), u"ENU", u"ENG", u"ENA");
}

bool CLanguage::IsDefaultLanguage() const {
    return *this == DefaultLanguage;
}

bool CLanguage::HasSamePrimaryLanguage(CLanguage other) const {
    return FamilyOf(GetLangId()) == FamilyOf(other.GetLangId());
}

bool CLanguage::operator<(const CLanguage& other) const {
    return ViewOf(GetWindowsCode()) < ViewOf(other.GetWindowsCode());
}

CLanguage LanguageFromLangId(uint16_t id, bool fallback) {
    const CLanguage exact = FindLanguage([id](const LanguageRow& row) { return row.id == id; });
    return exact.IsValidLanguage() || !fallback ? exact : FindByPrimaryLanguage(id);
}

CLanguage LanguageFromWindowsCode(const char16_t* code, bool fallback) {
    return LanguageFromText(code, &LanguageRow::windowsCode, 3, 3, fallback);
}

CLanguage LanguageFromCultureName(const char16_t* name, bool fallback) {
    return LanguageFromText(name, &LanguageRow::culture, 5, 19, fallback);
}

CLanguage LanguageFromCode(const char16_t* text, bool fallback) {
    const CLanguage byCode = LanguageFromWindowsCode(text, false);
    return byCode.IsValidLanguage() ? byCode : LanguageFromCultureName(text, fallback);
}

CLanguage LanguageFromName(const char16_t* name) {
    // No row has a native name, so the empty text equals that of the first.
    return FindLanguage([name](const LanguageRow& row) { return name && (!*name || row.englishName == name); });
}

bool LanguageFromIndex(uint32_t index, CLanguage* language) {
    if (!language || index >= std::size(LanguageTable)) return false;
    *language = CLanguage(int32_t(index));
    return true;
}

CLanguage LanguageFromUserDefault(bool fallback) {
    return LanguageFromLangId(EnvironmentLangId(), fallback);
}

CLanguage LanguageFromSystemDefault(bool fallback) {
    return LanguageFromUserDefault(fallback);
}

CLanguage LanguageFromUserUiLanguage(bool fallback) {
    return LanguageFromUserDefault(fallback);
}

CLanguage LanguageFromSystemUiLanguage(bool fallback) {
    return LanguageFromUserDefault(fallback);
}

uint32_t GetUserDefaultLanguageClass() {
    return RowOf(LanguageFromUserDefault(false)).languageClass;
}

bool ReadAppLanguage(std::u16string& code) {
    auto published = AppLanguageSection().Read();
    if (published) code = std::move(*published);
    return published.has_value();
}

bool PublishAppLanguage(std::u16string_view code) {
    return AppLanguageSection().Publish(code);
}

void CloseAppLanguageMapping() {
    AppLanguageSection().Close();
}

}  // namespace KvMetaData

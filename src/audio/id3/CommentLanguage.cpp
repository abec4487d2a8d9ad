/*
 * Picks the published language, or the user default when none is published, and turns it into both
 * code forms.
 */
#include "audio/id3/CommentLanguage.h"

#include "base/Text.h"
#include "foundation/Language.h"

namespace KvMetaData::Id3 {
namespace {

std::string CodeOrDefault(const char16_t* code) {
    return ViewOf(code).empty() ? std::string(kDefaultCommentLanguage) : ToAnsi(code);
}

}  // namespace

LanguageCodes GetApplicationLanguage() {
    std::u16string published;
    CLanguage language =
        ReadAppLanguage(published) ? LanguageFromWindowsCode(published.c_str(), false) : LanguageFromUserDefault(false);
    // A published code without a valid language also lands here, without trying the user's
    // default.
    if (!language.IsValidLanguage()) language = LanguageFromSystemDefault(false);
    return {CodeOrDefault(language.GetIso639BCode()), CodeOrDefault(language.GetIso639TCode())};
}

}  // namespace KvMetaData::Id3

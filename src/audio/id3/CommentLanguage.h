// The language in which ID3v2 comments are looked for and written.
#pragma once

#include <string>

namespace KvMetaData::Id3 {

inline constexpr std::string_view kDefaultCommentLanguage = "eng";

/// The two forms of an ISO 639-2 code.
struct LanguageCodes {
    std::string bibliographic;
    std::string terminological;
};

/// The language that the host has published, else the user's, else the system's, else English.
LanguageCodes GetApplicationLanguage();

}  // namespace KvMetaData::Id3

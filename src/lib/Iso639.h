// Language codes as streams report them: the terminological three letters of ISO 639-2.
#pragma once

#include <string_view>

namespace KvMetaData {

inline constexpr char kUndeterminedLanguage[] = "und";

/// By the first two letters, which must be lower case.
const char* ConvertIso639Alpha2ToAlpha3(std::string_view code);
/// By the first three letters, bibliographic or terminological, which must be lower case.
const char* NormalizeIso639Code(std::string_view code);

}  // namespace KvMetaData

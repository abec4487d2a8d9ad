// Unicode case folding (version 4.0), code point by code point and without regard to language.
#pragma once

#include <string>

namespace KvMetaData {

enum class CaseFoldingMap {
    Simple,  // one code point for one
    Full,    // one or two for one: "ß" becomes "ss"
};

/// Clears the destination and fills it with the folded, terminated text. False for a null pointer or when the text does
/// not fit; the destination then holds what did.
bool FoldCaseUtf16(const char16_t* source, size_t length, char16_t* destination, size_t capacity, CaseFoldingMap map);

/// These end at the first NUL.
std::u16string FullCaseFold(std::u16string_view text);
std::u16string SimpleCaseFold(std::u16string_view text);

bool FullCaseFold(const char16_t* source, size_t length, char16_t* destination, size_t capacity);
bool FullCaseFold(const char16_t* source, char16_t* destination, size_t capacity);
bool SimpleCaseFold(const char16_t* source, size_t length, char16_t* destination, size_t capacity);
bool SimpleCaseFold(const char16_t* source, char16_t* destination, size_t capacity);

}  // namespace KvMetaData

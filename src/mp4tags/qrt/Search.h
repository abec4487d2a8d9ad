// Comparing and searching 8-bit texts. Bytes order as signed values, which shows in the order of stored tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace KvMetaData::qrt {

constexpr size_t kNotFound = std::string_view::npos;
constexpr size_t kWholeText = std::string_view::npos;

/// The length up to the first NUL, at most `limit`; 0 for a null pointer.
size_t bounded_length(const char* text, size_t limit);

/// A C text as the functions of this layer take it.
inline std::string_view view_of(const char* text, size_t limit = kWholeText) {
    return text ? std::string_view(text, bounded_length(text, limit)) : std::string_view();
}

inline std::string dup_text(const char* text, size_t limit = kWholeText) {
    return std::string(view_of(text, limit));
}

constexpr char fold_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// -1, 0 or 1. The end of a text counts as a zero byte.
int compare_nocase(std::string_view a, std::string_view b);

inline bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compare_nocase(a, b) == 0;
}

/// -1, 0 or 1. A text that ends first is the smaller one.
int compare_text(std::string_view a, std::string_view b);

/// 0 when `text` begins with `prefix`, else -1 or 1.
int starts_with(std::string_view text, std::string_view prefix);

size_t find_text_forward(std::string_view text, std::string_view pattern, size_t start = 0);
size_t find_text_backward(std::string_view text, std::string_view pattern, size_t start = kWholeText);
size_t find_char_forward(std::string_view text, char c, size_t start = 0);
size_t find_char_backward(std::string_view text, char c, size_t start = kWholeText);

/// Tries character starts only, and gives up at an invalid sequence.
size_t find_text_utf8(std::string_view text, std::string_view pattern);

bool has_line_break(std::string_view text);

}  // namespace KvMetaData::qrt

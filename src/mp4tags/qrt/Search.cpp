#include "mp4tags/qrt/Search.h"

#include <algorithm>

#include "mp4tags/qrt/Unicode.h"

namespace KvMetaData::qrt {
namespace {

char ByteOrZero(std::string_view text, size_t index) {
    return index < text.size() ? text[index] : '\0';
}

int CompareSigned(char a, char b) {
    if (a == b) return 0;
    return static_cast<signed char>(a) < static_cast<signed char>(b) ? -1 : 1;
}

}  // namespace

size_t bounded_length(const char* text, size_t limit) {
    size_t length = 0;
    while (text && length < limit && text[length] != '\0') ++length;
    return length;
}

int compare_nocase(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (const int order = CompareSigned(fold_case(ByteOrZero(a, i)), fold_case(ByteOrZero(b, i)))) return order;
    }
    return 0;
}

int compare_text(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (const int order = CompareSigned(a[i], b[i])) return order;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int starts_with(std::string_view text, std::string_view prefix) {
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (const int order = CompareSigned(ByteOrZero(text, i), prefix[i])) return order;
    }
    return 0;
}

size_t find_text_forward(std::string_view text, std::string_view pattern, size_t start) {
    return text.find(pattern, start);
}

size_t find_text_backward(std::string_view text, std::string_view pattern, size_t start) {
    return text.rfind(pattern, start);
}

size_t find_char_forward(std::string_view text, char c, size_t start) {
    return find_text_forward(text, view_of(&c, 1), start);
}

size_t find_char_backward(std::string_view text, char c, size_t start) {
    return find_text_backward(text, view_of(&c, 1), start);
}

size_t find_text_utf8(std::string_view text, std::string_view pattern) {
    size_t offset = 0;
    while (!text.substr(offset).starts_with(pattern)) {
        const size_t length = utf8_char_length(text.substr(offset));
        if (length == 0) return kNotFound;
        offset += length;
    }
    return offset;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != kNotFound;
}

}  // namespace KvMetaData::qrt

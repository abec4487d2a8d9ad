#include "mp4tags/qrt/Text.h"

#include <algorithm>
#include <array>

#include "mp4tags/qrt/Unicode.h"

namespace KvMetaData::qrt {
namespace {

std::string Encode(char32_t codePoint) {
    std::array<char, kMaxUtf8CharBytes> bytes{};
    return std::string(bytes.data(), utf8_encode_char(codePoint, bytes.data()));
}

}  // namespace

void append_code_point(text_base& target, char32_t codePoint) {
    append_code_point_n(target, codePoint, 1);
}

void append_code_point_n(text_base& target, char32_t codePoint, size_t count) {
    const std::string encoded = Encode(codePoint);
    for (size_t i = 0; i < count; ++i) target.append(encoded.c_str());
}

void drop_last_char(text_base& target, char32_t codePoint) {
    const std::string encoded = Encode(codePoint);
    if (target.view().ends_with(encoded)) target.truncate(target.length() - encoded.size());
}

void ensure_suffix_char(text_base& target, char suffix) {
    if (!target.view().ends_with(suffix)) target.append(&suffix, 1);
}

std::string to_ascii(std::string_view utf8, char replacement) {
    std::string ascii;
    while (!utf8.empty() && utf8.front() != '\0') {
        const size_t length = utf8_char_length(utf8);
        ascii += length == 1 ? utf8.front() : replacement;
        utf8.remove_prefix(std::max<size_t>(length, 1));
    }
    return ascii;
}

void assign_ascii(text_base& target, std::string_view utf8, char replacement) {
    target.assign(to_ascii(utf8, replacement).c_str());
}

}  // namespace KvMetaData::qrt

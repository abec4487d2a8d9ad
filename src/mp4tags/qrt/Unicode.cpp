#include "mp4tags/qrt/Unicode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace KvMetaData::qrt {
namespace {

// The first code point that no longer fits 1, 2, ... 6 bytes.
constexpr std::array<char32_t, kMaxUtf8CharBytes> kUtf8Limits{0x80, 0x800, 0x10000, 0x200000, 0x4000000, 0x80000000};

constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;
constexpr char32_t kSurrogateBits = 0x3FF;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

template <typename Out, typename In, typename Read, typename Write>
size_t Measure(std::basic_string_view<In> text, Read read, Write write) {
    std::array<Out, kMaxUtf8CharBytes> units{};
    size_t total = 1;
    char32_t codePoint = 0;
    while (const size_t used = read(text, codePoint)) {
        const size_t length = codePoint == 0 ? 0 : write(codePoint, units.data());
        if (length == 0) break;
        total += length;
        text.remove_prefix(used);
    }
    return total;
}

template <typename Out, typename In, typename Read, typename Write>
void Convert(std::span<Out> buffer, std::basic_string_view<In> text, Read read, Write write) {
    if (buffer.empty()) return;
    std::array<Out, kMaxUtf8CharBytes> units{};
    size_t count = 0;
    while (count < buffer.size()) {
        char32_t codePoint = 0;
        const size_t used = read(text, codePoint);
        if (used == 0 || codePoint == 0) break;
        text.remove_prefix(used);
        const size_t length = std::min(write(codePoint, units.data()), buffer.size() - count);
        std::copy_n(units.begin(), length, buffer.subspan(count).begin());
        count += length;
    }
    buffer[std::min(count, buffer.size() - 1)] = 0;
}

}  // namespace

size_t utf8_decode_char(std::string_view text, char32_t& codePoint) {
    codePoint = 0;
    if (text.empty()) return 0;
    const auto lead = static_cast<uint8_t>(text[0]);
    const auto length = static_cast<size_t>(std::countl_one(lead));
    if (length == 0) {
        codePoint = lead;
        return lead != 0 ? 1 : 0;
    }
    if (length == 1 || length > std::min(text.size(), kMaxUtf8CharBytes)) return 0;

    char32_t value = lead & (0xFFu >> (length + 1));
    for (const char c : text.substr(1, length - 1)) {
        const auto byte = static_cast<uint8_t>(c);
        if ((byte & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte & 0x3Fu);
    }
    if (value < kUtf8Limits[length - 2]) return 0;  // an overlong form
    codePoint = value;
    return length;
}

size_t utf8_char_length(std::string_view text) {
    char32_t ignored = 0;
    return utf8_decode_char(text, ignored);
}

size_t utf8_encode_char(char32_t codePoint, char* buffer) {
    const size_t length =
        static_cast<size_t>(std::ranges::upper_bound(kUtf8Limits, codePoint) - kUtf8Limits.begin()) + 1;
    if (length > kMaxUtf8CharBytes) return 0;
    if (!buffer) return length;
    for (size_t i = length - 1; i > 0; --i, codePoint >>= 6) buffer[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
    buffer[0] = static_cast<char>(length == 1 ? codePoint : (0xFF00u >> length) | codePoint);
    return length;
}

size_t read_utf16_char(std::u16string_view text, char32_t& codePoint) {
    if (text.empty()) return 0;
    codePoint = text[0];
    if (text.size() == 1) return 1;
    if (codePoint == 0) return 0;
    if ((codePoint & ~kSurrogateBits) != kHighSurrogate || (text[1] & ~kSurrogateBits) != kLowSurrogate) return 1;
    codePoint = ((codePoint & kSurrogateBits) << 10 | (text[1] & kSurrogateBits)) + kFirstSupplementary;
    return 2;
}

size_t write_utf16_char(char32_t codePoint, char16_t* buffer) {
    if (codePoint == 0 || codePoint > kLastCodePoint) return 0;
    if (codePoint < kFirstSupplementary) {
        buffer[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    buffer[0] = static_cast<char16_t>(kHighSurrogate | (codePoint - kFirstSupplementary) >> 10);
    buffer[1] = static_cast<char16_t>(kLowSurrogate | (codePoint & kSurrogateBits));
    return 2;
}

size_t measure_utf8_as_utf16(std::string_view text) {
    return Measure<char16_t>(text, utf8_decode_char, write_utf16_char);
}

size_t measure_utf16_as_utf8(std::u16string_view text) {
    return Measure<char>(text, read_utf16_char, utf8_encode_char);
}

void convert_utf8_to_utf16(std::span<char16_t> buffer, std::string_view text) {
    Convert(buffer, text, utf8_decode_char, write_utf16_char);
}

void convert_utf16_to_utf8(std::span<char> buffer, std::u16string_view text) {
    Convert(buffer, text, read_utf16_char, utf8_encode_char);
}

std::u16string to_utf16(std::string_view text) {
    std::u16string converted(measure_utf8_as_utf16(text), u'\0');
    convert_utf8_to_utf16(converted, text);
    converted.pop_back();
    return converted;
}

std::string to_utf8(std::u16string_view text) {
    std::string converted(measure_utf16_as_utf8(text), '\0');
    convert_utf16_to_utf8(converted, text);
    converted.pop_back();
    return converted;
}

}  // namespace KvMetaData::qrt

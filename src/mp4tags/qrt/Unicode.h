// UTF-8 in its early form (up to six bytes) and UTF-16. Unlike the converters in base, these keep lone surrogates
// and stop at the first invalid sequence or zero character.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace KvMetaData::qrt {

constexpr size_t kMaxUtf8CharBytes = 6;

/// The bytes used by the first character; 0 for an empty text, a terminator or an invalid sequence.
size_t utf8_decode_char(std::string_view text, char32_t& codePoint);
size_t utf8_char_length(std::string_view text);

/// The length of the character, 0 above 0x7FFFFFFF. With a null buffer nothing is written.
size_t utf8_encode_char(char32_t codePoint, char* buffer);

/// The units used by the first character; 0 for an empty text or a terminator that is not the last unit.
size_t read_utf16_char(std::u16string_view text, char32_t& codePoint);

/// 1 or 2 units, or 0 for zero and for code points above 0x10FFFF.
size_t write_utf16_char(char32_t codePoint, char16_t* buffer);

/// The measures count the terminator. The converters always store one, over the last unit when the buffer is full.
size_t measure_utf8_as_utf16(std::string_view text);
size_t measure_utf16_as_utf8(std::u16string_view text);
void convert_utf8_to_utf16(std::span<char16_t> buffer, std::string_view text);
void convert_utf16_to_utf8(std::span<char> buffer, std::u16string_view text);

std::u16string to_utf16(std::string_view text);
std::string to_utf8(std::u16string_view text);

}  // namespace KvMetaData::qrt

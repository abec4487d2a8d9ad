// Numbers and durations to and from 8-bit text, whatever the locale. Parsers take what they can and wrap on overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace KvMetaData::qrt {

/// True for a text of one or more digits and nothing else.
bool is_all_digits(std::string_view text);

uint32_t parse_u32(std::string_view text);
uint64_t parse_u64(std::string_view text);
int64_t parse_i64(std::string_view text);

/// Takes '.' or ',' as the decimal mark.
double parse_double(std::string_view text);

/// Padded with zeros to `digits` places, of which a minus sign takes one.
std::string print_int(int64_t value, size_t digits = 0, unsigned radix = 10);
std::string print_uint(uint64_t value, size_t digits = 0, unsigned radix = 10);

std::string print_hex(uint64_t value, size_t digits = 0);
std::string print_hex_lowercase(uint64_t value, size_t digits = 0);
std::string print_hex_bytes(std::span<const uint8_t> bytes, std::string_view spacing = {});
std::string print_hex_bytes_lowercase(std::span<const uint8_t> bytes, std::string_view spacing = {});

/// `value` divided by ten to the power of `scale`.
std::string print_scaled(int64_t value, size_t scale);

/// Rounds halves away from zero. The text is cut to fit `out` with its terminator.
void print_double(std::span<char> out, double value, size_t decimals, bool showPlus);

/// Right-aligned in `width` bytes.
std::string print_float(double value, size_t decimals, size_t width = 0);

/// "1wk 1d 1:01:01", without the leading units that are zero.
std::string print_duration(uint64_t seconds);
std::string print_seconds(double seconds, size_t decimals);

}  // namespace KvMetaData::qrt

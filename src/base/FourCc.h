// Four-character codes, held with the first character in the highest byte whatever the format's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KvMetaData {

using FourCC = uint32_t;

/// "moov"_4cc; usable as a case label. Write the copyright sign as "\251nam"_4cc.
consteval FourCC operator""_4cc(const char* text, size_t size) {
    if (size != 4) throw "a FourCC has four characters";
    return FourCC(uint8_t(text[0])) << 24 | FourCC(uint8_t(text[1])) << 16 | FourCC(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

/// The four bytes, NULs included.
inline std::string FourCcText(FourCC code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

/// Converts to and from a code that was read as a little-endian number.
constexpr FourCC SwapFourCc(FourCC code) {
    return __builtin_bswap32(code);
}

}  // namespace KvMetaData

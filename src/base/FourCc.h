// Four-character codes, held with the first character in the highest byte whatever the format's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace KvMetaData {

using FourCC = uint32_t;

struct FourCcLiteral {
    constexpr FourCcLiteral(const char (&text)[5]) {
        for (size_t i = 0; i < 4; ++i) code = code << 8 | uint8_t(text[i]);
    }

    FourCC code = 0;
};

/// "moov"_4cc; usable as a case label. Write the copyright sign as "\251nam"_4cc. It is not consteval because
/// Clang 14 leaves such calls unevaluated inside templates.
template <FourCcLiteral kLiteral>
constexpr FourCC operator""_4cc() {
    return kLiteral.code;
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

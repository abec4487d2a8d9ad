/*
 * Converts groups of three bytes to four 6-bit digits and back through a 24-bit number. The
 * decoding table is computed at compile time from the encoding alphabet, so both directions agree.
 */
#include "foundation/Base64.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

constexpr auto kDigitValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(63);
    for (size_t digit = 0; digit < kAlphabet.size(); ++digit) values[uint8_t(kAlphabet[digit])] = uint8_t(digit);
    values[kPad] = 0;
    return values;
}();

}  // namespace

std::string Base64Encode(Bytes bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, kPad);
    for (char* out = text.data(); !bytes.empty(); bytes = Slice(bytes, 3), out += 4) {
        const size_t count = std::min<size_t>(bytes.size(), 3);
        uint32_t group = 0;
        for (size_t i = 0; i < count; ++i) group |= uint32_t(bytes[i]) << (16 - 8 * i);
        // One byte more in digits than in input: the single byte 0x41 gives the group 0x410000 and
        // the digits "QQ". The rest keeps the padding that the string was filled with.
        for (size_t i = 0; i <= count; ++i) out[i] = kAlphabet[group >> (18 - 6 * i) & 63];
    }
    return text;
}

std::optional<ByteVector> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    ByteVector bytes(text.size() / 4 * 3);
    size_t padding = 0;
    for (uint8_t* out = bytes.data(); !text.empty(); text.remove_prefix(4), out += 3) {
        const auto digit = [&](size_t i) { return uint32_t(kDigitValues[uint8_t(text[i])]); };
        const uint32_t group = digit(0) << 18 | digit(1) << 12 | digit(2) << 6 | digit(3);
        out[0] = uint8_t(group >> 16);
        out[1] = uint8_t(group >> 8);
        out[2] = uint8_t(group);
        // Padding decodes as zero bits, so "QQ==" first yields 41 00 00; the two surplus bytes are
        // cut off after the loop.
        if (text[3] == kPad) padding += text[2] == kPad ? 2 : 1;
    }
    bytes.resize(bytes.size() - padding);
    return bytes;
}

}  // namespace KvMetaData

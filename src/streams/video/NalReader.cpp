/*
 * Removes the escape bytes of a NAL unit and decodes Exp-Golomb codes from the resulting copy.
 * Positions therefore count payload bits, and a broken code sets a mark that Ok reports.
 */
#include "streams/video/NalReader.h"

#include <bit>

namespace KvMetaData {
namespace {

constexpr uint8_t kEscapeByte = 3;
constexpr unsigned kLongestPrefix = 32;

}  // namespace

ByteVector UnescapeNal(Bytes data, size_t from, uint8_t maxEscaped) {
    ByteVector payload;
    payload.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        // Looks back at the input, not the output, so 00 00 03 00 00 03 01 loses both 03 bytes.
        const bool isEscape = data[i] == kEscapeByte && i >= from + 2 && data[i - 1] == 0 && data[i - 2] == 0 &&
                              LoadBe<uint8_t>(data, i + 1) <= maxEscaped;
        if (!isEscape) payload.push_back(data[i]);
    }
    return payload;
}

uint32_t NalReader::Ue() {
    return m_bits.Peek(kLongestPrefix) != 0 ? m_bits.Ue() : LongCode();
}

// No 1 bit ends the prefix within 32 bits. One such code is sound, that of the largest value.
uint32_t NalReader::LongCode() {
    if (m_brokenCode == BrokenCode::KeepsItsBits) {
        m_metBrokenCode = true;
        const uint64_t zeros = Remaining();
        Skip(kLongestPrefix + 1);
        // With 5 bits left, all 0, the result is 2^5 - 1 = 31.
        return zeros < kLongestPrefix ? (1u << zeros) - 1 : Read(kLongestPrefix);
    }
    Skip(kLongestPrefix);
    // 32 zeros and a 1 stand for 2^32 - 1 plus the next 32 bits, which fits only when those are 0.
    if (Flag() && Read(kLongestPrefix) == 0) return UINT32_MAX;
    m_metBrokenCode = true;
    return 0;
}

int32_t NalReader::Se() {
    const int64_t code = Ue();
    // Codes 1, 2, 3, 4 become 1, -1, 2, -2. The 64-bit type keeps code + 1 from wrapping at the
    // largest code.
    return int32_t(code % 2 ? (code + 1) / 2 : -(code / 2));
}

// That of the last 1 bit; the end when there is none.
uint64_t NalReader::StopBitPosition() const {
    const size_t last = AsText(m_payload).find_last_not_of('\0');
    if (last == std::string_view::npos) return m_bits.Size();
    // Bits count from the top of a byte: 0x80 in byte 2 gives 16 + 7 - 7 = 16.
    return uint64_t{last} * 8 + 7 - std::countr_zero(m_payload[last]);
}

bool NalReader::RestIsZero() const {
    const uint64_t stopBit = StopBitPosition();
    // Either the last 1 bit has been read already, or the payload has none.
    return stopBit < m_bits.Position() || stopBit == m_bits.Size();
}

}  // namespace KvMetaData

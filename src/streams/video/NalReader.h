// Reads the payload of an H.264 or HEVC NAL unit: bit fields and Exp-Golomb codes, without the escape bytes.
#pragma once

#include <cstdint>

#include "base/BitReader.h"
#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr uint8_t kNalForbiddenBit = 0x80;  // of the first header byte

/// `data` without the 03 of each 00 00 03 that begins at or behind `from` and is followed by no byte above
/// `maxEscaped`.
ByteVector UnescapeNal(Bytes data, size_t from = 0, uint8_t maxEscaped = 0xFF);

/// Bits past the end read as 0.
class NalReader {
public:
    explicit NalReader(Bytes escaped) : NalReader(UnescapeNal(escaped), BrokenCode::IsZero) {}
    NalReader(const NalReader&) = delete;
    NalReader& operator=(const NalReader&) = delete;

    /// False once a read has passed the end or met an Exp-Golomb code beyond 32 bits.
    bool Ok() const { return m_bits.Ok() && !m_metBrokenCode; }
    uint64_t Remaining() const { return m_bits.Remaining(); }

    uint32_t Read(unsigned count) { return m_bits.Read(count); }
    uint8_t Read8(unsigned count = 8) { return uint8_t(Read(count)); }
    bool Flag() { return m_bits.Flag(); }
    void Skip(uint64_t count) { m_bits.Skip(count); }

    uint32_t Ue();
    int32_t Se();
    void SkipCodes(uint32_t count) {
        while (count-- > 0) Ue();
    }

    /// The payload ends with a 1 bit and 0 bits up to the byte boundary.
    bool AcceptTrailingBits() { return Flag() && Read(Remaining() % 8) == 0; }
    /// Whether anything but those trailing bits and zero bytes is left.
    bool HasMoreData() const { return m_bits.Position() < StopBitPosition(); }
    void SkipToTrailingBits() { m_bits.SeekTo(std::max(m_bits.Position(), StopBitPosition())); }
    bool RestIsZero() const;

protected:
    /// What an Exp-Golomb code that is too long or cut short yields.
    enum class BrokenCode { IsZero, KeepsItsBits };

    NalReader(ByteVector payload, BrokenCode brokenCode)
        : m_payload(std::move(payload)), m_bits(m_payload), m_brokenCode(brokenCode) {}

private:
    uint32_t LongCode();
    uint64_t StopBitPosition() const;

    ByteVector m_payload;
    BitReader m_bits;
    BrokenCode m_brokenCode;
    bool m_metBrokenCode = false;
};

}  // namespace KvMetaData

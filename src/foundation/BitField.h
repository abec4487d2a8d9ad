// The toolkit's family of bit readers for different packings of a bit stream. Bits past the end read as 0.
// A parser of plain bytes uses base/BitReader.h, which BitField wraps.
#pragma once

#include "base/BitReader.h"

namespace KvMetaData {

class CommonBitField {
public:
    /// What a read gives that spans more bits than the kind can assemble; the position moves on all the same.
    static constexpr uint32_t kTooWide = 0xFFFFFFFF;

    virtual uint32_t Read(uint32_t count) = 0;
    virtual void Skip(uint32_t count) = 0;
    virtual uint32_t GetPosition() const = 0;
    virtual ~CommonBitField() = default;
};

/// Consecutive bytes, most significant bit first.
class BitField final : public CommonBitField {
public:
    explicit BitField(Bytes bytes) : m_bits(bytes) {}

    uint32_t Read(uint32_t count) override {
        if (m_bits.Position() % 8 + count <= 40) return uint32_t(m_bits.Read64(count));
        Skip(count);
        return kTooWide;
    }

    void Skip(uint32_t count) override { m_bits.Skip(count); }
    uint32_t GetPosition() const override { return uint32_t(m_bits.Position()); }
    void AlignToByte() { m_bits.AlignToByte(); }

private:
    BitReader m_bits;
};

/// Little-endian units of `kUnitSize` bytes, of which the low `kUnitBits` bits count, most significant first.
template <size_t kUnitSize, uint32_t kUnitBits, uint32_t kWidest>
class TUnitBitField final : public CommonBitField {
public:
    explicit TUnitBitField(Bytes bytes) : m_bytes(bytes) {}

    uint32_t Read(uint32_t count) override {
        if (m_position % kUnitBits + count > kWidest) {
            Skip(count);
            return kTooWide;
        }
        uint32_t value = 0;
        for (; count > 0; --count, ++m_position) {
            const auto unit = LoadLe<uint32_t, kUnitSize>(m_bytes, m_position / kUnitBits * kUnitSize);
            value = value << 1 | (unit >> (kUnitBits - 1 - m_position % kUnitBits) & 1);
        }
        return value;
    }

    void Skip(uint32_t count) override { m_position += count; }
    uint32_t GetPosition() const override { return uint32_t(m_position); }

private:
    Bytes m_bytes;
    uint64_t m_position = 0;
};

using BitFieldReverse = TUnitBitField<2, 16, 48>;
using BitField14 = TUnitBitField<2, 14, 42>;
using BitField24 = TUnitBitField<3, 24, 64>;

}  // namespace KvMetaData

// Fields that several headers of a multiplex have in common.
#pragma once

#include "base/BitReader.h"
#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

inline constexpr size_t kStartCodeSize = 4;
/// A start code and a 16-bit length.
inline constexpr size_t kUnitHeadSize = 6;

constexpr bool IsStartCode(uint32_t word) {
    return word >> 8 == 1;
}

/// Whether a start code that ends in `lowestId` or more stands at `offset`.
constexpr bool HasStartCode(Bytes bytes, uint8_t lowestId, size_t offset = 0) {
    const auto word = LoadBe<uint32_t>(bytes, offset);
    return IsStartCode(word) && uint8_t(word) >= lowestId;
}

/// The length of a system header or a PES packet; that of the head alone while the head is incomplete.
constexpr size_t GetUnitLength(Bytes unit) {
    return kUnitHeadSize + LoadBe<uint16_t>(unit, kStartCodeSize);
}

/// 33 bits in three pieces, each followed by a marker bit.
inline uint64_t ReadSplitTime(BitReader& in) {
    uint64_t time = 0;
    for (const unsigned width : {3, 15, 15}) {
        time = time << width | in.Read(width);
        in.Skip(1);
    }
    return time;
}

inline uint32_t BytePosition(const BitReader& in) {
    return uint32_t(in.Position() / 8);
}

}  // namespace KvMetaData::Mpeg

#include "audio/cd/CdTextPack.h"

#include "base/ByteReader.h"

namespace KvMetaData::Cd {
namespace {

constexpr size_t kDataOffset = 4;
constexpr size_t kCrcOffset = kDataOffset + kPackDataSize;

constexpr auto kCrcTable = [] {
    constexpr uint16_t kCcittPolynomial = 0x1021;
    std::array<uint16_t, 256> table{};
    for (size_t byte = 0; byte < table.size(); ++byte) {
        auto crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc << 1 ^ (crc & 0x8000 ? kCcittPolynomial : 0));
        table[byte] = crc;
    }
    return table;
}();

uint16_t CrcOf(const CdTextPack& pack) {
    return CdTextPackCrc(Slice(EncodeCdTextPack(pack), 0, kCrcOffset));
}

}  // namespace

CdTextPackList DecodeCdTextPacks(Bytes bytes) {
    CdTextPackList packs(bytes.size() / kPackSize);
    ByteReader in(bytes);
    for (CdTextPack& pack : packs) {
        pack = {.type = in.U8(), .track = in.U8(), .sequence = in.U8()};
        const uint8_t fields = in.U8();
        pack.doubleByte = fields >> 7;
        pack.block = fields >> 4 & 7;
        pack.position = fields & 15;
        std::ranges::copy(in.Take(kPackDataSize), pack.data.begin());
        pack.crc = in.U16Be();
    }
    return packs;
}

std::array<uint8_t, kPackSize> EncodeCdTextPack(const CdTextPack& pack) {
    const auto fields = uint8_t(pack.doubleByte << 7 | (pack.block & 7) << 4 | (pack.position & 15));
    std::array<uint8_t, kPackSize> bytes{pack.type, pack.track, pack.sequence, fields};
    std::ranges::copy(pack.data, bytes.begin() + kDataOffset);
    StoreBe(MutableBytes(bytes).subspan(kCrcOffset), pack.crc);
    return bytes;
}

uint16_t CdTextPackCrc(Bytes bytes) {
    if (!bytes.data()) return 0;
    uint16_t crc = 0;
    for (const uint8_t byte : bytes) crc = uint16_t(crc << 8 ^ kCrcTable[crc >> 8 ^ byte]);
    return uint16_t(~crc);
}

bool CheckCdTextPackCrc(const CdTextPack& pack) {
    return pack.crc == CrcOf(pack);
}

void SetCdTextPackCrc(CdTextPack& pack) {
    pack.crc = CrcOf(pack);
}

}  // namespace KvMetaData::Cd

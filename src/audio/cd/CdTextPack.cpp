/*
 * Converts between raw bytes and pack records and computes the checksum that closes each pack.
 * Checksums are taken over the encoded form of a record, so checking and setting one both go
 * through the encoder. Decoding does not judge the packs; a caller that wants only intact ones
 * checks each itself.
 */
#include "audio/cd/CdTextPack.h"

#include "base/ByteReader.h"
#include "streams/Crc.h"

namespace KvMetaData::Cd {
namespace {

constexpr size_t kDataOffset = 4;
constexpr size_t kCrcOffset = kDataOffset + kPackDataSize;

using CcittCrc = UnreflectedCrc<uint16_t, 0x1021>;

// The old `crc` is encoded too but lies behind the 16 bytes taken, so it does not affect the
// result.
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
        // 0x9B gives double-byte, block 1, position 11.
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
    return uint16_t(~CcittCrc::Of(bytes));
}

bool CheckCdTextPackCrc(const CdTextPack& pack) {
    return pack.crc == CrcOf(pack);
}

void SetCdTextPackCrc(CdTextPack& pack) {
    pack.crc = CrcOf(pack);
}

}  // namespace KvMetaData::Cd

// The 18-byte packs in which an audio CD stores its CD-Text.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData::Cd {

inline constexpr size_t kPackSize = 18;
inline constexpr size_t kPackDataSize = 12;
inline constexpr size_t kBlockCount = 8;

inline constexpr uint8_t kTitlePack = 0x80;
inline constexpr uint8_t kPerformerPack = 0x81;
inline constexpr uint8_t kSizeInfoPack = 0x8F;

inline constexpr uint8_t kEnglish = 0x09;
inline constexpr uint8_t kJapanese = 0x69;

/// The data of a block's three size-information packs, taken as one record.
namespace SizeInfo {

inline constexpr size_t kPacks = 3;
inline constexpr size_t kCharacterCode = 0;
inline constexpr size_t kFirstTrack = 1;
inline constexpr size_t kLastTrack = 2;
inline constexpr size_t kPackCounts = 4;            // one for each pack type
inline constexpr size_t kLastSequenceNumbers = 20;  // one for each block
inline constexpr size_t kLanguages = 28;            // one for each block

}  // namespace SizeInfo

struct CdTextPack {
    uint8_t type = 0;
    uint8_t track = 0;  // of the first character, 0 for the album; in size information, the number of the pack
    uint8_t sequence = 0;
    bool doubleByte = false;
    uint8_t block = 0;
    uint8_t position = 0;  // characters of the first string that earlier packs hold, at most 15
    std::array<uint8_t, kPackDataSize> data{};
    uint16_t crc = 0;
};

using CdTextPackList = std::vector<CdTextPack>;

/// The whole packs among the bytes, whatever their CRCs.
CdTextPackList DecodeCdTextPacks(Bytes bytes);
std::array<uint8_t, kPackSize> EncodeCdTextPack(const CdTextPack& pack);

/// 0 for a null buffer.
uint16_t CdTextPackCrc(Bytes bytes);
bool CheckCdTextPackCrc(const CdTextPack& pack);
void SetCdTextPackCrc(CdTextPack& pack);

}  // namespace KvMetaData::Cd

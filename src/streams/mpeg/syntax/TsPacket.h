// The header and the adaptation field of a transport packet (ISO/IEC 13818-1, 2.4.3).
#pragma once

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

inline constexpr size_t kTsPacketSize = 188;
inline constexpr size_t kPrefixedTsPacketSize = 192;
inline constexpr uint8_t kTsSyncByte = 0x47;
/// So many sync bytes in a row are no coincidence.
inline constexpr size_t kTsPacketsToSync = 20;

struct TsAdaptationExtension {
    uint8_t length = 0;
    bool ltwValid = false;
    std::optional<uint16_t> ltwOffset;
    std::optional<uint32_t> piecewiseRate;
    uint8_t spliceType = 0;
    std::optional<uint64_t> dtsNextAccessUnit;
};

/// Offsets count from the sync byte.
struct TsAdaptationField {
    uint8_t length = 0;
    bool discontinuity = false;
    bool randomAccess = false;
    bool streamPriority = false;
    std::optional<ClockReference> pcr;
    uint32_t pcrBaseEnd = 0;
    std::optional<ClockReference> opcr;
    std::optional<uint8_t> spliceCountdown;
    std::optional<uint8_t> privateDataLength;
    uint32_t privateDataOffset = 0;
    std::optional<TsAdaptationExtension> extension;
};

struct TsPacketHeader {
    bool transportError = false;
    bool unitStart = false;
    bool priority = false;
    StreamKey pid = 0;
    uint8_t scramblingControl = 0;
    uint8_t adaptationControl = 0;
    uint8_t continuityCounter = 0;
    uint32_t payloadOffset = 0;  // 0 without a payload
    std::optional<TsAdaptationField> adaptation;

    Bytes Payload(Bytes packet) const { return payloadOffset ? Slice(packet, payloadOffset) : Bytes{}; }
    std::optional<uint64_t> Pcr() const {
        return adaptation && adaptation->pcr ? std::optional(adaptation->pcr->Ticks()) : std::nullopt;
    }
};

/// A header with the sync byte that it was parsed from, so that the reader and the dispatch need not both parse it.
struct ParsedTsHeader {
    const uint8_t* syncByte = nullptr;  // null when the header did not parse
    TsPacketHeader header;

    const TsPacketHeader* Of(Bytes packet) const { return syncByte && syncByte == packet.data() ? &header : nullptr; }
};

/// The 13 bits that follow three others, as they do in packets and in tables.
constexpr StreamKey LoadPid(Bytes bytes, size_t offset) {
    return LoadBe<uint16_t>(bytes, offset) & kNullPid;
}

/// `packet` starts at the sync byte.
MpegResult ParseTsPacketHeader(Bytes packet, TsPacketHeader& header);

/// Whether a program map section starts in this packet, which has its prefix if `profile` has one.
bool IsPmtStartPacket(MpegProfile profile, Bytes packet);

}  // namespace KvMetaData::Mpeg

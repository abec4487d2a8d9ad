// The packets of a PVA stream, which satellite receivers record: one video and one audio stream.
#pragma once

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

inline constexpr size_t kPvaHeaderSize = 8;
inline constexpr uint16_t kPvaSignature = 'A' << 8 | 'V';
inline constexpr StreamKey kPvaVideo = 1;  // a bare elementary stream, after a time stamp if the header says so
inline constexpr StreamKey kPvaAudio = 2;  // PES packets

/// A view of the bytes from a packet's start; at least the header must be there.
struct PvaPacket {
    static constexpr uint8_t kPtsFlag = 0x10;
    static constexpr size_t kVideoPtsSize = 4;

    Bytes bytes;

    StreamKey Key() const { return bytes[2]; }
    uint8_t Flags() const { return bytes[5]; }
    size_t PayloadLength() const { return LoadBe<uint16_t>(bytes, 6); }
    size_t Length() const { return kPvaHeaderSize + PayloadLength(); }
    Bytes Payload() const { return Slice(bytes, kPvaHeaderSize, PayloadLength()); }

    /// At 90 kHz.
    std::optional<uint32_t> VideoPts() const {
        if (Key() != kPvaVideo || !(Flags() & kPtsFlag) || Payload().size() < kVideoPtsSize) return std::nullopt;
        return LoadBe<uint32_t>(Payload());
    }
};

inline bool IsValidPvaHeader(Bytes bytes) {
    constexpr uint8_t kReservedByte = 0x55;
    constexpr uint8_t kVideoFlagsEnd = 0x20;
    constexpr size_t kMaxVideoPayload = 6136;
    constexpr size_t kMaxAudioPayload = 2040;

    if (bytes.size() < kPvaHeaderSize || LoadBe<uint16_t>(bytes) != kPvaSignature || bytes[4] != kReservedByte) {
        return false;
    }
    const PvaPacket packet{bytes};
    if (packet.Key() == kPvaVideo) return packet.Flags() < kVideoFlagsEnd && packet.PayloadLength() <= kMaxVideoPayload;
    return packet.Key() == kPvaAudio && (packet.Flags() & ~PvaPacket::kPtsFlag) == 0 &&
           packet.PayloadLength() <= kMaxAudioPayload;
}

}  // namespace KvMetaData::Mpeg

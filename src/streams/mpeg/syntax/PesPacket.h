// The header of a PES packet, in its MPEG-1 and MPEG-2 forms: read in full, or just enough to deliver the payload.
#pragma once

#include "streams/mpeg/syntax/Fields.h"

namespace KvMetaData::Mpeg {

struct PesTrickMode {
    uint8_t control = 0;
    uint8_t fieldId = 0;
    bool intraSliceRefresh = false;
    uint8_t frequencyTruncation = 0;
    uint8_t repeatControl = 0;
};

struct PesSequenceCounter {
    uint8_t counter = 0;
    bool isMpeg1 = false;
    uint8_t originalStuffLength = 0;
};

struct PesStdBuffer {
    bool scale = false;
    uint16_t size = 0;
};

/// Offsets count from the start code; those of absent fields are 0.
struct PesHeader {
    uint8_t streamId = 0;
    uint16_t packetLength = 0;
    bool isMpeg2 = false;
    uint8_t scramblingControl = 0;
    bool priority = false;
    bool dataAlignment = false;
    bool copyright = false;
    bool original = false;
    uint8_t headerDataLength = 0;
    uint32_t ptsOffset = 0;
    std::optional<uint64_t> pts;  // both at 90 kHz, as coded
    std::optional<uint64_t> dts;
    std::optional<ClockReference> escr;
    std::optional<uint32_t> esRate;
    std::optional<PesTrickMode> trickMode;
    std::optional<uint8_t> additionalCopyInfo;
    std::optional<uint16_t> previousCrc;
    bool hasExtension = false;
    uint32_t privateDataOffset = 0;
    uint8_t packFieldLength = 0;
    uint32_t packFieldOffset = 0;
    std::optional<PesSequenceCounter> sequenceCounter;
    std::optional<PesStdBuffer> stdBuffer;
    std::optional<uint8_t> extensionFieldLength;
    std::optional<uint8_t> streamIdExtension;
    uint32_t payloadOffset = 0;  // may lie beyond the bytes given
};

/// Values of stream_id_extension.
namespace StreamIdExtension {
inline constexpr uint8_t kVc1 = 0x55;
inline constexpr uint8_t kCoreAudio = 0x71;
inline constexpr uint8_t kFirstEnhancedAudio = 0x72;
inline constexpr uint8_t kLastEnhancedAudio = 0x75;
inline constexpr uint8_t kLosslessAudio = 0x76;
}  // namespace StreamIdExtension

struct PesInfo {
    uint8_t streamId = 0;
    uint8_t subStreamId = 0;
    size_t totalLength = 0;
    size_t payloadOffset = 0;
    size_t subHeaderLength = 0;   // between the PES header and the elementary stream
    std::optional<uint64_t> dts;  // both in ticks
    std::optional<uint64_t> pts;
    MpegStreamClass streamClass;

    StreamKey Key() const { return StreamKey(subStreamId << 8 | streamId); }
};

constexpr size_t GetPesPacketLength(Bytes bytes) {
    return GetUnitLength(bytes);
}

MpegResult ParsePesPacket(Bytes bytes, PesHeader& header);

/// With `classify` it also reads the sub-stream id and names the stream as a program stream of `profile` would.
/// A packet without payload is invalid.
MpegResult ParsePesInfo(Bytes bytes, bool classify, MpegProfile profile, PesInfo& info);

/// For a packet put together from transport or PVA packets, where a length of 0 means all of `bytes`.
MpegResult ParseAssembledPesInfo(Bytes bytes, PesInfo& info);

struct PesTimes {
    std::optional<uint64_t> pts;  // both in ticks
    std::optional<uint64_t> dts;
};

/// The time stamps of the packet that `bytes` start with; none when they start with no valid header.
PesTimes ReadPesTimes(Bytes bytes);

}  // namespace KvMetaData::Mpeg

// The four bytes that open every MPEG-1, MPEG-2 and MPEG-2.5 audio frame.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr size_t kMpegAudioHeaderSize = 4;
inline constexpr uint8_t kMpegAudioSyncByte = 0xFF;

/// The values of the header's version field.
inline constexpr uint8_t kMpegAudioVersion25 = 0;
inline constexpr uint8_t kMpegAudioVersion2 = 2;
inline constexpr uint8_t kMpegAudioVersion1 = 3;

struct MpegAudioFrameHeader {
    uint8_t version = 0;
    uint8_t layer = 0;  // 1 to 3
    uint8_t channels = 0;
    uint32_t samplingRate = 0;
    uint16_t bitRate = 0;       // kbit/s
    uint16_t frameLength = 0;   // header and padding included
    uint16_t samples = 0;       // summed over the channels
    uint8_t protectionBit = 0;  // 1: no CRC follows

    double FramesPerSecond() const { return double(channels) * samplingRate / samples; }
    bool operator==(const MpegAudioFrameHeader&) const = default;
};

/// Mind the sense: true means that the bytes are NOT a usable header. Free-format frames are not usable.
bool ParseMpegAudioFrameHeader(Bytes bytes, MpegAudioFrameHeader& header);

/// The same, for callers that want the header or nothing.
std::optional<MpegAudioFrameHeader> DecodeMpegAudioHeader(Bytes bytes);

/// 0 when the version or the rate index of the header is reserved.
uint32_t MpegAudioSamplingRate(uint32_t version, uint32_t rateIndex);

inline bool IsSameMpegAudioStream(const MpegAudioFrameHeader& a, const MpegAudioFrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.samples == b.samples;
}

/// Whether `bytes` opens with three consecutive frames of one stream; of the last, the header is enough.
bool StartsMpegAudioRun(Bytes bytes);
inline constexpr size_t kLongestMpegAudioRun = 2 * 2881 + kMpegAudioHeaderSize;

}  // namespace KvMetaData

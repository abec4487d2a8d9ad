// LOAS framing and the StreamMuxConfig of an LATM stream with one program of one layer.
#pragma once

#include <cstdint>
#include <optional>

#include "base/BitReader.h"
#include "base/Bytes.h"
#include "streams/audio/AacConfig.h"

namespace KvMetaData {

inline constexpr size_t kLoasHeaderSize = 3;
inline constexpr size_t kLoasMaxFrameSize = kLoasHeaderSize + 0x1FFF;

inline bool HasLoasSync(Bytes bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x56 && (bytes[1] & 0xE0) == 0xE0;
}

/// The number of bytes behind the three-byte header.
inline std::optional<uint32_t> ParseLoasHeader(Bytes bytes) {
    if (bytes.size() < kLoasHeaderSize || !HasLoasSync(bytes)) return std::nullopt;
    return (bytes[1] & 0x1Fu) << 8 | bytes[2];
}

inline constexpr uint32_t kLatmVariableFrameLength = 0;
inline constexpr uint32_t kLatmFixedFrameLength = 1;

struct LatmConfig {
    uint32_t audioMuxVersion = 0;
    uint32_t taraBufferFullness = 0;
    bool allStreamsSameTimeFraming = false;
    uint32_t numSubFrames = 0;  // one less than there are
    AacSpecificConfig audio;
    uint32_t frameLengthType = 0;
    uint32_t latmBufferFullness = 0;
    uint32_t frameLength = 0;
    uint32_t otherDataLenBits = 0;
};

/// Nothing for the reserved syntax version, several programs or layers, or the frame lengths of the speech coders.
std::optional<LatmConfig> ReadStreamMuxConfig(BitReader& in);

}  // namespace KvMetaData

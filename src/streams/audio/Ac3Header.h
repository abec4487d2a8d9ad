// The start of an AC-3 or Enhanced AC-3 sync frame.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr size_t kAc3HeaderSize = 8;
inline constexpr uint8_t kAc3SyncWord[] = {0x0B, 0x77};

inline bool HasAc3Sync(Bytes bytes) {
    return bytes.size() >= 2 && bytes[0] == kAc3SyncWord[0] && bytes[1] == kAc3SyncWord[1];
}

/// The full-bandwidth channels of an audio coding mode (0 for none of the eight) plus the low-frequency one.
uint32_t Ac3ChannelCount(uint32_t acmod, bool lowFrequency);

struct Ac3SyncInfo {
    uint32_t frameSize = 0;
    uint32_t bitStreamId = 0;
    uint32_t samplingRate = 0;
    uint32_t channels = 0;
    uint32_t samplesPerFrame = 0;
    uint32_t nominalBitRate = 0;  // kbit/s

    /// In bit/s. At 44.1 kHz frames alternate between two sizes to keep this rate, so no one frame's size gives it.
    uint32_t BitRate() const { return nominalBitRate * 1000; }
};

enum class Ac3Result { Ok = 0, NoInput = 1, NoSync = 3, Unsupported = 4 };

/// Plain AC-3 only: bit-stream ids up to 8.
Ac3Result ParseAc3SyncInfo(Bytes bytes, Ac3SyncInfo& info);

/// Also takes the reduced-rate (ids 9 and 10) and the enhanced (11 to 16) frames.
std::optional<Ac3SyncInfo> ParseAc3FamilyHeader(Bytes bytes);

}  // namespace KvMetaData

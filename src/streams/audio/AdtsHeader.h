// The seven bytes in front of every AAC frame of an ADTS stream.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr size_t kAdtsHeaderSize = 7;

struct AdtsHeader {
    /// The part that stays the same from frame to frame.
    struct Fixed {
        uint32_t syncword = 0;
        uint32_t id = 0;  // 1: MPEG-2, 0: MPEG-4
        uint32_t layer = 0;
        uint32_t protectionAbsent = 0;
        uint32_t profile = 0;
        uint32_t samplingIndex = 0;
        uint32_t privateBit = 0;
        uint32_t channelConfiguration = 0;
        uint32_t originalCopy = 0;
        uint32_t home = 0;

        bool operator==(const Fixed&) const = default;
    };

    Fixed fixed;
    uint32_t copyrightIdBit = 0;
    uint32_t copyrightIdStart = 0;
    uint32_t frameLength = 0;  // the header included; not checked
    uint32_t bufferFullness = 0;
    uint32_t rawDataBlocksMinus1 = 0;
};

/// Checks only the length, the sync word and the layer.
std::optional<AdtsHeader> ReadAdtsFields(Bytes bytes);

/// Also wants a known sampling rate and a channel configuration other than 0.
std::optional<AdtsHeader> ParseAdtsHeader(Bytes bytes);

inline bool IsSameAdtsStream(const AdtsHeader& a, const AdtsHeader& b) {
    return a.fixed == b.fixed;
}

}  // namespace KvMetaData

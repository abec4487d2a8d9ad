// The auxiliary packs of a DV frame, which tell its picture and sound formats.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

enum class DvSystem { FromPacks = -1, Lines525 = 0, Lines625 = 1 };

inline constexpr size_t kDvSequenceSize = 12000;

constexpr size_t DvFrameSize(DvSystem system) {
    return (system == DvSystem::Lines625 ? 12 : 10) * kDvSequenceSize;
}

/// The payloads of a source pack and its control pack, each with its first byte lowest.
struct DvPacks {
    static constexpr uint32_t kMissing = 0xFFFFFFFF;

    uint32_t source = kMissing;
    uint32_t control = kMissing;

    bool Available() const { return source != kMissing && control != kMissing; }
    bool operator==(const DvPacks&) const = default;
};

struct DvFrameInfo {
    DvPacks audio[2];  // of the two halves of the frame
    DvPacks video;
};

/// From the header block of the frame.
inline DvSystem DvSystemOfFrame(Bytes frame) {
    return LoadBe<uint8_t>(frame, 3) & 0x80 ? DvSystem::Lines625 : DvSystem::Lines525;
}

/// A group of packs counts when all its sequences agree on it. Nothing when none does.
std::optional<DvFrameInfo> ParseDvFrameInfo(Bytes frame, DvSystem system);

inline constexpr size_t kDvHeaderRecordSize = 32;

/// From the record of eight little-endian words that an AVI stream header carries.
DvFrameInfo ParseDvHeaderRecord(Bytes record);

}  // namespace KvMetaData

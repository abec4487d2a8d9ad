// The Xing (or Info) and VBRI headers, which an encoder puts in place of the first MPEG audio frame to tell the
// stream's length and where its points in time lie.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/Bytes.h"

namespace KvMetaData {

/// Entry i is the position of i percent of the duration, in 1/256 of the byte count.
using XingSeekTable = std::array<uint8_t, 100>;

/// Fields that the flags leave out keep these values.
struct XingHeader {
    uint32_t flags = 0;
    int32_t frameCount = 0;
    int32_t byteCount = 0;
    XingSeekTable seekTable{};
    int32_t quality = -1;
};

struct VbriHeader {
    uint32_t samplingRate = 0;
    uint32_t version = 0;
    float delay = 0;
    uint32_t quality = 0;
    uint32_t byteCount = 0;
    uint32_t frameCount = 0;
    uint32_t framesPerEntry = 0;
    std::vector<uint32_t> table;  // the bytes of stretches of equal duration; never empty

    float Seconds() const;
};

/// Nothing also for a header that does not fit into the frame.
std::optional<XingHeader> ReadXingHeader(Bytes frame);
std::optional<VbriHeader> ReadVbriHeader(Bytes frame);

/// Byte offsets from the start of the first frame.
int32_t XingSeekPoint(const XingSeekTable& table, int32_t byteCount, float percent);
int32_t VbriSeekPointByTime(const VbriHeader& header, float milliseconds);

/// The fewest and the most bytes that one hundredth of the duration takes.
struct SeekStepRange {
    int64_t smallest = 0;
    int64_t largest = 0;
};

SeekStepRange StepRangeOf(const XingHeader& header);
SeekStepRange StepRangeOf(const VbriHeader& header);

}  // namespace KvMetaData

// The decoder configuration records (avcC, hvcC) in which containers keep H.264 and HEVC parameter sets. The units
// are views into the parsed bytes, NAL header included; they may be empty.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Bytes.h"

namespace KvMetaData {

struct AvcConfigRecord {
    uint8_t version = 0;
    uint8_t profile = 0;
    uint8_t profileCompatibility = 0;
    uint8_t level = 0;
    uint8_t lengthSizeMinusOne = 0;
    std::vector<Bytes> sequenceParameterSets;
    std::vector<Bytes> pictureParameterSets;
    bool whole = false;  // false: it was cut short, and the lists hold the units before the cut
};

AvcConfigRecord ParseAvcConfigRecord(Bytes record);

inline constexpr size_t kHevcConfigHeaderSize = 23;

struct HevcConfigRecord {
    struct Array {
        bool complete = false;
        uint8_t nalUnitType = 0;
        std::vector<Bytes> units;
    };

    uint8_t version = 0;
    uint8_t profileSpace = 0;
    bool tier = false;
    uint8_t profileIdc = 0;
    uint32_t compatibilityFlags = 0;  // flag 0 is the most significant bit
    uint64_t constraintFlags = 0;     // 48 bits
    uint8_t levelIdc = 0;
    uint16_t minSpatialSegmentationIdc = 0;
    uint8_t parallelismType = 0;
    uint8_t chromaFormat = 0;
    uint8_t bitDepthLumaMinus8 = 0;
    uint8_t bitDepthChromaMinus8 = 0;
    uint16_t avgFrameRate = 0;
    uint8_t constantFrameRate = 0;
    uint8_t numTemporalLayers = 0;
    bool temporalIdNested = false;
    uint8_t lengthSizeMinusOne = 0;
    std::vector<Array> arrays;
    bool whole = false;  // as in AvcConfigRecord; fields that are missing are 0

    /// The units of all arrays of that type, in order.
    std::vector<Bytes> UnitsOf(uint32_t nalUnitType) const;
};

HevcConfigRecord ParseHevcConfigRecord(Bytes record);

}  // namespace KvMetaData

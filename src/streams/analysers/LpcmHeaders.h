// The private headers in front of the linear PCM payloads of DVD, HD DVD and Blu-ray (HDMV) streams.
#pragma once

#include <cstdint>

#include "base/Bytes.h"
#include "streams/analysers/EsResult.h"

namespace KvMetaData {

struct LpcmFormat {
    uint32_t samplingRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
};

struct LpcmDvdHeader {
    static constexpr size_t kSize = 7;

    uint32_t subStreamId = 0;
    uint32_t frameHeaders = 0;
    uint32_t firstAccessUnit = 0;
    bool emphasis = false;
    bool mute = false;
    uint32_t frameNumber = 0;
    uint32_t quantization = 0;
    uint32_t samplingCode = 0;
    uint32_t channelsMinus1 = 0;
    uint32_t dynamicRangeControl = 0;
    LpcmFormat format;
};

struct LpcmHdDvdHeader : LpcmDvdHeader {
    static constexpr size_t kSize = 9;

    bool downMixCodeValid = false;
    uint32_t downMixCode = 0;
    uint32_t channelAssignment = 0;
};

struct LpcmHdmvHeader {
    static constexpr size_t kSize = 4;

    uint32_t payloadSize = 0;
    uint32_t channelAssignment = 0;
    uint32_t samplingCode = 0;
    uint32_t bitsCode = 0;
    bool startFlag = false;
    LpcmFormat format;  // the channels as carried, always an even number
};

/// These are strict, as they tell the three kinds apart.
EsResult ParseLpcmDvdHeader(Bytes bytes, LpcmDvdHeader& header);
EsResult ParseLpcmHdDvdHeader(Bytes bytes, LpcmHdDvdHeader& header);
EsResult ParseLpcmHdmvHeader(Bytes bytes, LpcmHdmvHeader& header);

/// EsOk when the payload with the second header can follow the one with the first.
EsResult CheckLpcmDvdHeaders(const LpcmDvdHeader& first, const LpcmDvdHeader& second, size_t firstPayloadSize);
EsResult CheckLpcmHdDvdHeaders(const LpcmHdDvdHeader& first, const LpcmHdDvdHeader& second, size_t firstPayloadSize);

}  // namespace KvMetaData

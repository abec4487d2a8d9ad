// The pack header and the system header of a program stream, in their MPEG-1 and MPEG-2 forms.
#pragma once

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

inline constexpr size_t kMaxPackHeaderSize = 21;
/// Mux rates count in units of 50 bytes per second.
inline constexpr uint32_t kBitsPerMuxRateUnit = 400;

struct PackHeader {
    ClockReference scr;
    uint32_t scrBaseEnd = 0;
    uint32_t muxRate = 0;
    uint8_t stuffingLength = 0;
    bool isMpeg2 = false;
    size_t length = 0;
};

struct SystemHeader {
    static constexpr size_t kStreamListOffset = 12;

    uint16_t headerLength = 0;
    uint32_t rateBound = 0;
    uint8_t audioBound = 0;
    bool fixedRate = false;
    bool constrained = false;
    bool audioLock = false;
    bool videoLock = false;
    uint8_t videoBound = 0;
    bool packetRateRestriction = false;
    size_t length = 0;
};

/// Needs only the bytes that tell the length.
MpegResult GetPackHeaderLength(Bytes bytes, size_t& length);
MpegResult ParsePackHeader(Bytes bytes, PackHeader& header);
MpegResult ParseSystemHeader(Bytes bytes, SystemHeader& header);

/// The length of the program-stream unit that `bytes` start with; MpegInvalid when they start with none.
MpegResult GetPsUnitLength(Bytes bytes, size_t& length);
/// Parses that unit's header in full, to tell it from bytes that only look like one.
MpegResult CheckPsUnit(Bytes bytes);

}  // namespace KvMetaData::Mpeg

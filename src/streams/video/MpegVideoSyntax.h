// The sequence-level headers of MPEG-1 and MPEG-2 video, field by field.
#pragma once

#include <cstdint>

#include "base/BitReader.h"
#include "streams/video/SampleAspect.h"

namespace KvMetaData {

inline constexpr uint8_t kMpegPictureCode = 0x00;
inline constexpr uint8_t kMpegSequenceCode = 0xB3;
inline constexpr uint8_t kMpegExtensionCode = 0xB5;
inline constexpr uint8_t kMpegGroupCode = 0xB8;

inline constexpr uint32_t kMpegSequenceExtensionId = 1;
inline constexpr uint32_t kMpegDisplayExtensionId = 2;
inline constexpr uint32_t kMpegBitRateUnit = 400;

struct MpegSequenceHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t aspectCode = 0;
    uint32_t frameRateCode = 0;
    uint32_t bitRateValue = 0;
    bool marker = false;
};

/// The size and bit-rate fields are already shifted to their place above those of the sequence header.
struct MpegSequenceExtension {
    uint32_t profile = 0;
    uint32_t level = 0;
    bool progressive = false;
    uint32_t widthBits = 0;
    uint32_t heightBits = 0;
    uint32_t bitRateBits = 0;
    bool marker = false;
    uint32_t frameRateMultiplier = 1;
    uint32_t frameRateDivisor = 1;
};

struct MpegDisplayExtension {
    uint32_t width = 0;
    bool marker = false;
    uint32_t height = 0;
};

/// From behind the start code, and for the extensions from behind their four-bit identifier.
MpegSequenceHeader ReadMpegSequenceHeader(BitReader& in);
MpegSequenceExtension ReadMpegSequenceExtension(BitReader& in);
MpegDisplayExtension ReadMpegDisplayExtension(BitReader& in);

/// The picture's shape for MPEG-2's aspect codes 2 to 4; 0:0 for the others, 1 (square samples) among them.
AspectPair Mpeg2DisplayAspect(uint32_t aspectCode);

/// For MPEG-1's aspect codes: 10000 times a pel's height over its width.
uint32_t Mpeg1PelAspect(uint32_t aspectCode);
inline constexpr uint32_t kMpegAspectScale = 10000;

}  // namespace KvMetaData

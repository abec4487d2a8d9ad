// The video object layer header of MPEG-4 Part 2, and the search for it in a raw stream.
#pragma once

#include <cstdint>

#include "KvMetaData/Stream.h"
#include "base/BitReader.h"
#include "streams/video/SampleAspect.h"
#include "streams/video/StartCode.h"

namespace KvMetaData {

inline constexpr uint8_t kMpeg4SequenceCode = 0xB0;
inline constexpr uint8_t kMpeg4UserDataCode = 0xB2;
inline constexpr uint8_t kMpeg4GroupOfVopCode = 0xB3;
inline constexpr uint8_t kMpeg4VisualObjectCode = 0xB5;
inline constexpr uint8_t kMpeg4VopCode = 0xB6;

constexpr bool IsMpeg4VideoObjectCode(uint32_t value) {
    return value < 0x20;
}
constexpr bool IsMpeg4LayerCode(uint32_t value) {
    return value >= 0x20 && value < 0x30;
}

struct Mpeg4Layer {
    uint32_t objectType = 0;
    std::optional<uint32_t> verid;
    AspectPair pixelAspect;  // 0:0 for a forbidden or reserved code

    uint32_t bitRate = 0;  // in units of 400 bit/s; 0 without VBV parameters
    uint32_t shape = 0;

    uint32_t timeIncrementResolution = 0;
    bool fixedRate = false;
    uint32_t fixedTimeIncrement = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

/// The three stretches of the header, from behind its start code; each fills one group of the fields above. The last
/// is that of a rectangular layer. False for a marker bit that is not set.
void ReadMpeg4LayerIdentity(BitReader& in, Mpeg4Layer& layer);
bool ReadMpeg4LayerControl(BitReader& in, Mpeg4Layer& layer);
bool ReadMpeg4LayerPicture(BitReader& in, Mpeg4Layer& layer);

struct Mpeg4VolInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t parNum = 0;  // never 0 after a parse
    uint32_t parDen = 0;
    uint32_t fixedVopTimeIncrement = 0;  // both 0 unless the rate is fixed
    uint32_t vopTimeIncrementResolution = 0;
};

/// False when the window holds a start code that no such stream has.
bool FindMpeg4VisualHeaders(Bytes window, UnitExtent& layer, UnitExtent& visualObject);

/// Both take a unit with its start code. `verid` stays as it is when the visual object names none.
bool ParseMpeg4VisualObject(Bytes unit, uint32_t& verid);
bool ParseMpeg4Vol(Bytes unit, Mpeg4VolInfo& info, uint32_t verid);

/// Looks at the stream's first 1024 bytes.
bool ReadMpeg4VisualStreamInfo(IStream* stream, Mpeg4VolInfo& info);

}  // namespace KvMetaData

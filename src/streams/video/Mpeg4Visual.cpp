/*
 * Finds the video object layer header of a raw MPEG-4 Part 2 stream and takes the size, pixel
 * aspect and fixed picture time from it. The header is read in three stretches on one BitReader,
 * and their order is fixed, since each optional field shifts what lies behind it. The visual
 * object header supplies a version for a layer that names none.
 */
#include "streams/video/Mpeg4Visual.h"

#include <bit>

#include "streams/video/HeaderSearch.h"
#include "streams/video/PictureSize.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kFirstSystemCode = 0xC6;
constexpr uint32_t kExtendedPixelAspect = 15;
constexpr uint32_t kRectangularShape = 0;
constexpr uint32_t kGrayscaleShape = 3;
constexpr uint32_t kFirstVersion = 1;

bool ReadVbvParameters(BitReader& in, Mpeg4Layer& layer) {
    bool markersSet = true;
    // Reads a field and the marker bit behind it. A clear marker is only remembered, so the reader
    // moves on by the same number of bits either way.
    const auto readMarked = [&](unsigned count) {
        const uint32_t value = in.Read(count);
        markersSet = markersSet && in.Flag();
        return value;
    };
    layer.bitRate = readMarked(15) << 15;
    layer.bitRate |= readMarked(15);
    // No marker separates the 3 low bits of the buffer size from the 11 high bits of the
    // occupancy, so the two pass as one field of 14 bits.
    for (const unsigned bufferField : {15, 3 + 11, 15}) readMarked(bufferField);
    return markersSet;
}

// The bits that hold the values below the resolution.
unsigned TimeIncrementWidth(uint32_t resolution) {
    // Values run from 0 to resolution - 1: a resolution of 25 has 24 as its largest and takes 5
    // bits, 30000 takes 15. The floor of 2 keeps the width at 1 bit for a resolution of 1, and
    // keeps 0 from wrapping round.
    return unsigned(std::bit_width(std::max(resolution, 2u) - 1));
}

WindowVerdict ExamineWindow(Bytes window, Mpeg4VolInfo& info) {
    UnitExtent layer;
    UnitExtent visualObject;
    if (!FindMpeg4VisualHeaders(window, layer, visualObject)) return WindowVerdict::Done(false);
    uint32_t verid = kFirstVersion;
    // The result is not needed: a visual object that names no version leaves the first one
    // standing.
    ParseMpeg4VisualObject(visualObject.In(window), verid);
    return WindowVerdict::Done(ParseMpeg4Vol(layer.In(window), info, verid));
}

}  // namespace

void ReadMpeg4LayerIdentity(BitReader& in, Mpeg4Layer& layer) {
    in.Skip(1);  // random_accessible_vol
    layer.objectType = in.Read(8);
    if (in.Flag()) {
        layer.verid = in.Read(4);
        in.Skip(3);  // priority
    }
    const uint32_t aspectCode = in.Read(4);
    // Braces evaluate from left to right, so x is read before y. As arguments of a function call
    // the two reads would have no fixed order.
    layer.pixelAspect = aspectCode == kExtendedPixelAspect ? AspectPair{.x = in.Read(8), .y = in.Read(8)}
                                                           : SampleAspectOfCode(aspectCode, kLastH263AspectCode);
}

bool ReadMpeg4LayerControl(BitReader& in, Mpeg4Layer& layer) {
    // A clear first flag leaves out the whole group. The flag for the VBV parameters exists only
    // inside it, while the shape follows in both cases.
    if (in.Flag()) {
        in.Skip(2 + 1);  // chroma_format, low_delay
        if (in.Flag() && !ReadVbvParameters(in, layer)) return false;
    }
    layer.shape = in.Read(2);
    return true;
}

bool ReadMpeg4LayerPicture(BitReader& in, Mpeg4Layer& layer) {
    // The bare flags are marker bits, which keep long runs of zeros from looking like a start
    // code. On false the fields read so far stay filled.
    if (!in.Flag()) return false;
    layer.timeIncrementResolution = in.Read(16);
    if (!in.Flag()) return false;
    layer.fixedRate = in.Flag();
    if (layer.fixedRate) layer.fixedTimeIncrement = in.Read(TimeIncrementWidth(layer.timeIncrementResolution));
    if (!in.Flag()) return false;
    layer.width = in.Read(13);
    if (!in.Flag()) return false;
    layer.height = in.Read(13);
    return in.Flag();
}

bool FindMpeg4VisualHeaders(Bytes window, UnitExtent& layer, UnitExtent& visualObject) {
    layer = visualObject = {};
    for (auto at = FindStartCode(window); at; at = FindStartCode(window, *at + kStartCodeSize)) {
        const uint8_t value = window[*at + kStartCodePrefixSize];
        // Tested before the break below, so even the code that closes the layer can reject the
        // window.
        if (value >= kFirstSystemCode) return false;
        layer.CloseAt(*at);
        visualObject.CloseAt(*at);
        if (layer.IsClosed()) break;
        // Opened after the closing above, or the layer would end at its own start code. A later
        // visual object replaces an earlier one until the layer closes.
        if (IsMpeg4LayerCode(value)) layer = {.start = at};
        if (value == kMpeg4VisualObjectCode) visualObject = {.start = at};
    }
    return true;
}

bool ParseMpeg4VisualObject(Bytes unit, uint32_t& verid) {
    BitReader in(Slice(unit, kStartCodeSize));
    if (in.Flag()) verid = in.Read(4);
    // Tells only whether there was a unit, not whether it named a version.
    return !unit.empty();
}

bool ParseMpeg4Vol(Bytes unit, Mpeg4VolInfo& info, uint32_t verid) {
    BitReader in(Slice(unit, kStartCodeSize));
    Mpeg4Layer layer;
    ReadMpeg4LayerIdentity(in, layer);
    if (!ReadMpeg4LayerControl(in, layer)) return false;
    // The layer's own version goes before the one handed in from the visual object.
    if (layer.shape == kGrayscaleShape && layer.verid.value_or(verid) != kFirstVersion) in.Skip(4);  // its extension
    if (!ReadMpeg4LayerPicture(in, layer) || layer.shape != kRectangularShape) return false;

    const AspectPair pixel = layer.pixelAspect.OrSquare();
    // Filled before the size is judged, so `info` can hold new values although the result is
    // false. Resolution 25 with increment 1 means a picture every 1/25 s.
    info = {.width = layer.width,
            .height = layer.height,
            .parNum = pixel.x,
            .parDen = pixel.y,
            .fixedVopTimeIncrement = layer.fixedTimeIncrement,
            .vopTimeIncrementResolution = layer.fixedRate ? layer.timeIncrementResolution : 0};
    return IsPlausiblePictureSize(info.width, info.height);
}

bool ReadMpeg4VisualStreamInfo(IStream* stream, Mpeg4VolInfo& info) {
    return SearchNalWindows(stream, false, [&](Bytes window) { return ExamineWindow(window, info); });
}

}  // namespace KvMetaData

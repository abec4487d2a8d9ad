/*
 * Reads the first sequence header in a block of bytes, merges the MPEG-2 sequence extension into
 * it and derives aspect, bit rate and frame rate. One BitReader passes through header, sequence
 * extension and display extension in stream order, so these calls cannot change places. Without a
 * sequence extension the stream counts as MPEG-1, whose aspect code describes a single pel and not
 * the picture. Aspects are worked out as 10000 times height over width, and a table of television
 * formats takes precedence over plain arithmetic.
 */
#include "streams/video/MpegVideoSequence.h"

#include <cmath>

#include "base/Numbers.h"
#include "streams/video/MpegVideoSyntax.h"
#include "streams/video/StartCode.h"

namespace KvMetaData {
namespace {

// In units of 100 ns, by frame rate code: 400000 is 25 pictures a second. Entry 0 and the entries
// behind the ninth, which the initializer leaves out, are 0 and mean no rate.
constexpr uint64_t kMpegVideoFrameDurationTable[16] = {0,      417083, 416666, 400000, 333667,
                                                       333333, 200000, 166833, 166666};
constexpr uint32_t kVariableBitRate = 0x3FFFF;
constexpr uint32_t kSquareSamplesCode = 1;
constexpr uint32_t kReservedMpeg1AspectCode = 15;
constexpr double kPelTolerance = 0.13;

// Behind a header there has to be room to see whether an extension follows.
constexpr size_t kExtensionIdEnd = kStartCodeSize + 1;

// The two shapes do not follow from each other exactly: 720 x 576 samples of 12:11 come to 1.364,
// not to 4:3. That is why both are listed.
struct TelevisionFormat {
    uint32_t width;
    uint32_t height;
    AspectPair display;
    AspectPair sample;

    // 4:3 gives 7500 and 16:9 gives 5625.
    uint32_t DisplayCode() const { return kMpegAspectScale * display.y / display.x; }
    double PelRatio() const { return sample.y * (1.0 / sample.x); }
};

constexpr TelevisionFormat kMpegVideoAspectTable[] = {
    {720, 576, {4, 3}, {12, 11}},  {720, 480, {4, 3}, {10, 11}},  {720, 576, {16, 9}, {16, 11}},
    {540, 576, {4, 3}, {16, 11}},  {720, 480, {16, 9}, {40, 33}}, {540, 480, {4, 3}, {40, 33}},
    {480, 576, {16, 9}, {24, 11}}, {480, 480, {16, 9}, {20, 11}}, {480, 576, {4, 3}, {18, 11}},
    {480, 480, {4, 3}, {15, 11}},  {540, 576, {16, 9}, {64, 33}}, {540, 480, {16, 9}, {160, 99}}};

// The member pointer chooses which of the two shapes has to match; the size has to match in either
// case.
const TelevisionFormat* FindFormat(uint32_t width, uint32_t height, AspectPair TelevisionFormat::*kind,
                                   AspectPair aspect) {
    for (const TelevisionFormat& format : kMpegVideoAspectTable) {
        if (format.width == width && format.height == height && format.*kind == aspect) return &format;
    }
    return nullptr;
}

AspectPair PairOfDisplayCode(uint32_t code) {
    return code == 0 ? AspectPair{} : AspectPair{.x = kMpegAspectScale, .y = code};
}

// Moves behind the identifier of the next extension, whatever lies between, if it has that identifier.
bool EnterExtension(BitReader& in, Bytes data, uint32_t id) {
    // The sequence header and its extension both end on a byte boundary, so the division loses no
    // bits. Only the next extension is looked at; when it is another one, the reader stays where
    // it was.
    const auto at = FindStartCodeOf(kMpegExtensionCode, data, in.Position() / 8);
    if (!at || LoadBe<uint8_t>(data, *at + kStartCodeSize) >> 4 != id) return false;
    in.SeekTo(8 * (*at + kStartCodeSize) + 4);
    return true;
}

AspectPair Mpeg1Aspect(const MpegSequenceHeader& header) {
    if (header.aspectCode <= kSquareSamplesCode || header.aspectCode == kReservedMpeg1AspectCode) return {};
    return PairOfDisplayCode(MpegVideoAspectFromPel(header.width, header.height, Mpeg1PelAspect(header.aspectCode)));
}

// The aspect code speaks of the display rectangle when an extension gives one.
AspectPair Mpeg2Aspect(BitReader& in, Bytes data, uint32_t aspectCode, uint32_t width, uint32_t height) {
    // With square samples the size itself is the shape, whatever the display rectangle.
    if (aspectCode == kSquareSamplesCode) return {.x = width, .y = height};
    const AspectPair aspect = Mpeg2DisplayAspect(aspectCode);
    if (aspect == AspectPair{} || !EnterExtension(in, data, kMpegDisplayExtensionId)) return aspect;
    const MpegDisplayExtension display = ReadMpegDisplayExtension(in);
    // A display extension that is cut off or empty leaves the shape from the aspect code in force.
    if (!in.Ok() || display.width == 0 || display.height == 0) return aspect;
    return PairOfDisplayCode(MpegVideoAspectFromDisplaySize(width, height, display.width, display.height, aspect));
}

}  // namespace

uint32_t MpegVideoAspectFromPel(uint32_t width, uint32_t height, uint32_t pel) {
    const TelevisionFormat* closest = nullptr;
    // Starting from the tolerance means a format has to come closer than 0.13 to count. For 720 x
    // 576 and pel 9167, 12:11 is off by less than 0.0001 and wins with 7500, while 16:11 is off by
    // 0.23.
    double smallestError = kPelTolerance;
    for (const TelevisionFormat& format : kMpegVideoAspectTable) {
        const double error = std::abs(format.PelRatio() - double(pel) / kMpegAspectScale);
        if (format.width != width || format.height != height || error >= smallestError) continue;
        closest = &format;
        smallestError = error;
    }
    if (closest) return closest->DisplayCode();
    // Other sizes are computed: 352 x 288 with pel 9167 gives 288 * 9167 / 352 = 7500.
    return width == 0 ? 0 : height * pel / width;
}

uint32_t MpegVideoAspectFromDisplaySize(uint32_t width, uint32_t height, uint32_t displayWidth, uint32_t displayHeight,
                                        AspectPair displayAspect) {
    if (width == 0 || height == 0 || displayHeight == 0 || displayAspect.x == 0 || displayAspect.y == 0) return 0;
    // The display rectangle tells the shape of a sample, which holds for the whole picture too. If
    // 540 x 576 of a 720 x 576 picture is shown as 4:3, the samples are 16:11 and the whole is
    // 16:9, so 5625.
    if (const auto* shown = FindFormat(displayWidth, displayHeight, &TelevisionFormat::display, displayAspect)) {
        if (const auto* whole = FindFormat(width, height, &TelevisionFormat::sample, shown->sample)) {
            return whole->DisplayCode();
        }
        return Saturate<uint32_t>(shown->PelRatio() * (double(height) / width) * kMpegAspectScale + 0.5);
    }
    // Same reasoning without the table. For 1920 x 1088 with 1920 x 1080 shown as 16:9 the samples
    // are square, and 10000 * 1088 / 1920 rounds to 5667.
    const double stretched = (double(width) / height) * (double(displayAspect.x) / displayAspect.y);
    return Saturate<uint32_t>(kMpegAspectScale * (double(displayWidth) / displayHeight) / stretched + 0.5);
}

bool ParseMpegVideoSequenceHeader(Bytes data, MpegVideoSequenceInfo& info, size_t& headerOffset) {
    const auto start = FindStartCodeOf(kMpegSequenceCode, data);
    headerOffset = start.value_or(0);
    if (!start) return false;

    BitReader in(data);
    in.SeekTo(8 * (*start + kStartCodeSize));
    const MpegSequenceHeader header = ReadMpegSequenceHeader(in);
    // With fewer than 5 bytes left an extension could go unseen and MPEG-2 would pass for MPEG-1.
    // The second test does the same for the display extension.
    if (in.Remaining() < 8 * kExtensionIdEnd) return false;
    const bool isMpeg2 = EnterExtension(in, data, kMpegSequenceExtensionId);
    // The defaults, 0 for the added bits and 1 for both rate factors, let the lines below serve
    // MPEG-1 unchanged.
    const MpegSequenceExtension extension = isMpeg2 ? ReadMpegSequenceExtension(in) : MpegSequenceExtension{};
    if (in.Remaining() < 8 * kExtensionIdEnd) return false;

    info = {.mpegVersion = isMpeg2 ? 2u : 1u,
            .width = header.width | extension.widthBits,
            .height = header.height | extension.heightBits};
    info.aspect = isMpeg2 ? Mpeg2Aspect(in, data, header.aspectCode, info.width, info.height) : Mpeg1Aspect(header);
    if (header.bitRateValue != 0 && header.bitRateValue != kVariableBitRate) {
        // Widened before the multiplication, since 30 bits times 400 do not fit 32. A value of
        // 15000 is 6000000 bit/s.
        info.bitRate = uint64_t{header.bitRateValue | extension.bitRateBits} * kMpegBitRateUnit;
    }
    // The factors apply to the duration, so they are the inverse of those for the rate: 400000
    // with multiplier 2 becomes 200000, or 50 pictures a second.
    const uint64_t frameDuration =
        kMpegVideoFrameDurationTable[header.frameRateCode] * extension.frameRateDivisor / extension.frameRateMultiplier;
    if (frameDuration != 0) info.frameRate = double(kMpegVideoTicksPerSecond) / double(frameDuration);
    return true;
}

}  // namespace KvMetaData

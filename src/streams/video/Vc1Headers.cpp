/*
 * Reads the two headers bit by bit, in the order in which they are written, and reduces them to
 * size, shape and frame rate. ParseVc1SequenceHeader finds the sequence header, has it read, and
 * then reads an entry point if that is the very next unit. The sequence header must come first,
 * since its number of leaky buckets decides how many bits the entry point holds.
 */
#include "streams/video/Vc1Headers.h"

#include "streams/video/StartCode.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kVc1FrameRateNrTable[kVc1LastRateNumeratorCode] = {24000, 25000, 30000, 50000, 60000, 48000, 72000};
constexpr uint32_t kReservedAspectCode = 14;
constexpr uint32_t kExplicitAspectCode = 15;
constexpr uint32_t kFallbackRateNumeratorCode = 3;

Vc1CodedSize ReadCodedSize(BitReader& in) {
    // Braced initialisers are evaluated from left to right, so the width is read before the
    // height, as the stream has them.
    return {.width = in.Read(12), .height = in.Read(12)};
}

bool ReadFrameRate(BitReader& in, Vc1SequenceHeader::FrameRate& rate) {
    if (in.Flag()) {
        rate.exponent = in.Read(16);
        return true;
    }
    rate.numeratorCode = in.Read(8);
    rate.denominatorCode = in.Read(4);
    // A 0 in either code makes ReadVc1SequenceHeader give up the whole header, not just the rate.
    return rate.numeratorCode != 0 && rate.denominatorCode != 0;
}

bool ReadDisplayExtension(BitReader& in, Vc1SequenceHeader& header) {
    header.displayWidth = in.Read(14) + 1;
    header.displayHeight = in.Read(14) + 1;
    const uint32_t aspectCode = in.Flag() ? in.Read(4) : 0;
    if (aspectCode == kReservedAspectCode) return false;
    header.sampleAspect = aspectCode == kExplicitAspectCode ? AspectPair{.x = in.Read(8), .y = in.Read(8)}
                                                            : SampleAspectOfCode(aspectCode, kLastVc1AspectCode);
    if (in.Flag()) {
        Vc1SequenceHeader::FrameRate rate;
        if (!ReadFrameRate(in, rate)) return false;
        header.frameRate = rate;
    }
    if (in.Flag()) {
        header.colour = ColourDescription{.primaries = uint8_t(in.Read(8)),
                                          .transferCharacteristics = uint8_t(in.Read(8)),
                                          .matrixCoeffs = uint8_t(in.Read(8))};
    }
    return true;
}

void ReadHrdParameters(BitReader& in, Vc1SequenceHeader& header) {
    header.leakyBuckets = in.Read(5);
    header.bitRateExponent = in.Read(4);
    in.Skip(4);  // buffer size exponent
    // Each pass overwrites the rate, so that of the last bucket stays; with no buckets it remains
    // 0.
    for (uint32_t bucket = 0; bucket < header.leakyBuckets; ++bucket) {
        header.lastBucketRate = in.Read(16);
        in.Skip(16);  // buffer size
    }
}

// Reserved codes count as 30000 and 1001.
double FramesPerSecond(const Vc1SequenceHeader::FrameRate& rate) {
    // An exponent of 799 gives 800 / 32 = 25 frames per second.
    if (rate.exponent) return (*rate.exponent + 1.0) / kVc1RateExponentDenominator;
    const bool known = rate.numeratorCode <= kVc1LastRateNumeratorCode;
    // Numerator code 1 with denominator code 2 gives 24000 / 1001, about 23.976.
    return Vc1FrameRateNumerator(known ? rate.numeratorCode : kFallbackRateNumeratorCode) /
           (rate.denominatorCode == 1 ? 1000.0 : 1001.0);
}

}  // namespace

uint32_t Vc1FrameRateNumerator(uint32_t code) {
    return code >= 1 && code <= kVc1LastRateNumeratorCode ? kVc1FrameRateNrTable[code - 1] : 0;
}

std::optional<Vc1SequenceHeader> ReadVc1SequenceHeader(BitReader& in) {
    Vc1SequenceHeader header{.profile = in.Read(2), .level = in.Read(3), .colourDiffFormat = in.Read(2)};
    in.Skip(3 + 5 + 1);  // post-processing hints
    header.maxCodedSize = ReadCodedSize(in);
    in.Skip(4);  // pull-down, interlace, frame counter, interpolation
    header.reservedBit = in.Flag();
    in.Skip(1);  // progressive segmented frames
    if (in.Flag() && !ReadDisplayExtension(in, header)) return std::nullopt;
    if (in.Flag()) ReadHrdParameters(in, header);
    return header;
}

std::optional<Vc1CodedSize> ReadVc1EntryPoint(BitReader& in, const Vc1SequenceHeader& sequence) {
    in.Skip(6);  // broken link to fast chroma motion compensation
    const bool extendedMotionVectors = in.Flag();
    in.Skip(6);                          // quantiser, transform and overlap settings
    // One byte for each bucket of the sequence header; a wrong count would shift every field
    // behind it.
    in.Skip(8 * sequence.leakyBuckets);  // their fullness
    const auto size = in.Flag() ? std::optional(ReadCodedSize(in)) : std::nullopt;
    // This bit depends on a flag that stands before the coded size, so the flag is kept until
    // here.
    if (extendedMotionVectors) in.Skip(1);
    if (in.Flag()) in.Skip(3);  // luma range mapping
    if (in.Flag()) in.Skip(3);  // chroma range mapping
    return size;
}

bool ParseVc1SequenceHeader(Bytes data, Vc1SequenceInfo& info, size_t& headerOffset) {
    info = {};
    const auto start = FindStartCodeOf(kVc1SequenceCode, data);
    headerOffset = start.value_or(0);
    // Without a next start code the header may be cut off by the end of `data`, so it is refused.
    const auto next = start ? FindStartCode(data, *start + kStartCodeSize) : std::nullopt;
    if (!next) return false;

    BitReader in(data.subspan(*start + kStartCodeSize));
    const auto header = ReadVc1SequenceHeader(in);
    if (!header) return false;
    info.width = header->displayWidth;
    info.height = header->displayHeight;
    // FindStartCode reports only start codes with all four bytes, so this read stays inside
    // `data`.
    if (data[*next + kStartCodePrefixSize] == kVc1EntryPointCode) {
        BitReader entryPoint(data.subspan(*next + kStartCodeSize));
        const Vc1CodedSize size = ReadVc1EntryPoint(entryPoint, *header).value_or(header->maxCodedSize);
        // A coded width of 959 means 2 * 959 + 2 = 1920 pixels and takes the place of the display
        // width. A coded width of 0 leaves the display size as it is.
        if (size.width != 0) {
            info.width = size.PixelWidth();
            info.height = size.PixelHeight();
        }
    }
    // 1440x1080 with 4:3 samples gives 5760:3240, which is 16:9. An unspecified sample aspect
    // makes both products 0.
    info.aspectNum = info.width * header->sampleAspect.x;
    info.aspectDen = info.height * header->sampleAspect.y;
    if (header->frameRate) info.frameRate = FramesPerSecond(*header->frameRate);
    return true;
}

}  // namespace KvMetaData

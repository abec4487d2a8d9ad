/*
 * Recognises the first packet of a stream by its signature and reads it into a description with a
 * common time base. A table pairs each signature with a reader, and the parser runs the match,
 * then checks once for all readers that the packet was long enough and the time base is usable.
 * Readers take fields strictly in packet order; their braced initialisers are evaluated from left
 * to right, so moving a field there changes what is read.
 */
#include "streams/ogg/StreamInfo.h"

#include "base/Ascii.h"
#include "base/BitReader.h"
#include "base/ByteReader.h"

namespace KvMetaData {
namespace {

constexpr size_t kOgmSubtypeOffset = 9;
constexpr int64_t kOgmTextUnitsPerSecond = 1000;

OggOgmInfo ReadOgmHeader(ByteReader& in) {
    OggOgmInfo info{};
    // Counted from the start of the packet, since the signatures for audio, video and text differ
    // in length while the fields behind them do not move.
    in.SeekTo(kOgmSubtypeOffset);
    info.subtype = in.FourCc();
    in.Skip(4);  // size of the header
    info.timeUnit = in.I64Le();
    info.samplesPerUnit = in.I64Le();
    info.defaultLength = in.U32Le();
    in.Skip(4);  // buffer size
    info.bitsPerSample = in.U16Le();
    in.Skip(2);  // padding
    return info;
}

// The subtype of an audio stream spells its wave format tag in hexadecimal.
uint16_t FormatTagOf(FourCC subtype) {
    uint16_t tag = 0;
    for (const char digit : FourCcText(subtype)) {
        const int value = HexDigitValue(uint8_t(digit));
        if (value < 0) break;
        tag = uint16_t(tag << 4 | value);
    }
    return tag;
}

OggStreamInfo ReadOgmAudio(ByteReader& in) {
    const OggOgmInfo common = ReadOgmHeader(in);
    const OggOgmAudioInfo info{common, FormatTagOf(common.subtype), in.U16Le(), in.U16Le(), in.U32Le()};
    // A granule lasts `timeUnit / samplesPerUnit` ticks. Both come straight from the packet and
    // may be 0 or negative until `ParseOggIdentificationHeader` has checked them.
    return {.codec = info, .timeNumerator = info.timeUnit, .timeDenominator = info.samplesPerUnit};
}

OggStreamInfo ReadOgmVideo(ByteReader& in) {
    const OggOgmVideoInfo info{ReadOgmHeader(in), in.U32Le(), in.U32Le()};
    return {.codec = info, .timeNumerator = info.timeUnit, .timeDenominator = info.samplesPerUnit};
}

OggStreamInfo ReadOgmText(ByteReader& in) {
    in.SeekTo(kOgmSubtypeOffset);
    const OggOgmTextInfo info{in.FourCc()};
    // Text is timed in milliseconds whatever its header says: granule 1500 becomes 15000000 ticks,
    // or 1.5 seconds.
    return {.codec = info, .timeNumerator = kOggTicksPerSecond, .timeDenominator = kOgmTextUnitsPerSecond};
}

OggStreamInfo ReadVorbis(ByteReader& in) {
    in.Skip(4);  // version
    const OggVorbisInfo info{.channels = in.U8(),
                             .sampleRate = in.U32Le(),
                             .maximumBitRate = in.I32Le(),
                             .nominalBitRate = in.I32Le(),
                             .minimumBitRate = in.I32Le()};
    return {.codec = info, .timeNumerator = kOggTicksPerSecond, .timeDenominator = info.sampleRate};
}

OggStreamInfo ReadTheora(ByteReader& in) {
    constexpr uint32_t kMacroBlockSize = 16;
    const OggTheoraInfo info{.version = {in.U8(), in.U8(), in.U8()},
                             .frameWidth = in.U16Be() * kMacroBlockSize,
                             .frameHeight = in.U16Be() * kMacroBlockSize,
                             .pictureWidth = in.U24Be(),
                             .pictureHeight = in.U24Be(),
                             .pictureX = in.U8(),
                             .pictureY = in.U8(),
                             .frameRateNumerator = in.U32Be(),
                             .frameRateDenominator = in.U32Be(),
                             .aspectNumerator = in.U24Be(),
                             .aspectDenominator = in.U24Be(),
                             .colourSpace = in.U8(),
                             .nominalBitRate = in.U24Be()};
    BitReader bits(in.Take(2));
    bits.Skip(6);  // quality
    return {.codec = info,
            .granuleShift = bits.Read(5),
            .timeNumerator = info.frameRateDenominator * kOggTicksPerSecond,
            .timeDenominator = info.frameRateNumerator};
}

OggStreamInfo ReadFlac(ByteReader& in) {
    in.Skip(4 + 4 + 4);  // mapping version and header count, "fLaC", block header
    in.Skip(10);         // block and frame sizes
    // These 64 bits hold 20 + 3 + 5 + 36: rate, channels less one, sample size less one and the
    // number of samples. The last 36 are read below, so `info` has to be complete first.
    BitReader bits(in.Take(8));
    const OggFlacInfo info{
        .sampleRate = bits.Read(20), .channels = bits.Read(3) + 1, .bitsPerSample = bits.Read(5) + 1};
    return {.codec = info,
            .lastGranule = int64_t(bits.Read64(36)),
            .timeNumerator = kOggTicksPerSecond,
            .timeDenominator = info.sampleRate};
}

struct Codec {
    std::string_view signature;
    OggStreamInfo (*read)(ByteReader& behindSignature);
};

// The octal escapes end after three digits. A hexadecimal one would swallow the "a" of "audio".
constexpr Codec kCodecs[] = {
    {kVorbisIdentificationSignature, ReadVorbis},
    {"\001audio", ReadOgmAudio},
    {"\001video", ReadOgmVideo},
    {"\001text", ReadOgmText},
    {"\200theora", ReadTheora},
    {"\177FLAC", ReadFlac},
};

// Asked of every packet on the first pages, sound included, so most are turned away by their first byte alone.
const Codec* FindCodec(Bytes packet) {
    if (packet.empty()) return nullptr;
    for (const Codec& codec : kCodecs) {
        // Vorbis and the OGM streams share the first byte 1, so the whole signature has to decide.
        if (packet[0] == uint8_t(codec.signature[0]) && StartsWith(packet, codec.signature)) return &codec;
    }
    return nullptr;
}

}  // namespace

bool IsOggIdentificationHeader(Bytes packet) {
    return FindCodec(packet) != nullptr;
}

std::optional<OggStreamInfo> ParseOggIdentificationHeader(Bytes packet) {
    const Codec* codec = FindCodec(packet);
    if (!codec) return std::nullopt;
    ByteReader in(packet);
    in.Skip(codec->signature.size());
    OggStreamInfo stream = codec->read(in);
    // Readers do not check for a short packet themselves; the failure shows here. Later code
    // divides by the denominator and casts both numbers to unsigned, so neither may be 0 or
    // negative.
    if (!in.Ok() || stream.timeNumerator <= 0 || stream.timeDenominator <= 0) return std::nullopt;
    stream.identificationHeader = ToVector(packet);
    return stream;
}

}  // namespace KvMetaData

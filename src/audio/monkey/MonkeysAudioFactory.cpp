// The stream of a Monkey's Audio file. Its tags are the APE factory's business.

#include "audio/Factories.h"
#include "base/ByteReader.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"
#include "streams/audio/TagBounds.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .mimeTypes = {u"audio/x-ape"},
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind}, .nullArgument = E_FAIL},
};

constexpr std::string_view kSignature = "MAC ";
constexpr uint64_t kMostJunk = 1 * MiB;
constexpr uint16_t kFirstVersionWithDescriptor = 3980;
constexpr size_t kOldHeaderSize = 32;  // with the signature and the version
constexpr size_t kDescriptorStartSize = 12;
constexpr size_t kHeaderSize = 24;

// All zero when the header could not be read, which `ReadMacHeader` recognises by the frame count.
struct MacHeader {
    uint32_t blocksPerFrame = 0;
    uint32_t finalFrameBlocks = 0;
    uint32_t frames = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    uint32_t samplingRate = 0;

    // Every frame but the last is full: 10 frames of 73728 blocks with 1000 in the last make
    // 664552 blocks, about 15.07 seconds at 44100 Hz. The product is taken in 64 bits because it
    // can exceed 32. Neither `frames` nor `samplingRate` may be 0.
    double Seconds() const { return double(uint64_t(frames - 1) * blocksPerFrame + finalFrameBlocks) / samplingRate; }
};

std::optional<uint64_t> LocateMacSignature(CStream& stream) {
    // Reads from the current position, so the stream must stand at its start. An ID3v2 tag there
    // is stepped over, and the offsets below count from its end.
    const auto tagSize = Id3v2BytesBehindHeader(stream.ReadUpTo<kId3v2HeaderSize>());
    const uint64_t start = tagSize ? kId3v2HeaderSize + *tagSize : 0;
    // Hardly any file has junk, so the search widens slowly.
    for (const uint64_t junk : {uint64_t(0), 16 * KiB, kMostJunk}) {
        // Each round reads again from `start`. The extra four bytes let a signature be found that
        // begins exactly `junk` bytes in; the first round thus accepts one only at `start` itself.
        const size_t offset = AsText(stream.ReadAt(start, junk + kSignature.size())).find(kSignature);
        if (offset != std::string_view::npos) return start + offset;
    }
    return std::nullopt;
}

uint32_t OldBlocksPerFrame(uint16_t version, uint16_t compressionLevel) {
    constexpr uint16_t kExtraHigh = 4000;
    // Frames grew with the encoder's versions, first for its highest compression level.
    constexpr uint32_t kEarlyFrameBlocks = 9216, kFrameBlocks = 73728, kLargeFrameBlocks = 4 * kFrameBlocks;
    if (version >= 3950) return kLargeFrameBlocks;
    // From 3900 on every level uses 73728 blocks, from 3800 to 3899 only the extra high one; the
    // rest have 9216.
    return version >= 3900 || (version >= 3800 && compressionLevel == kExtraHigh) ? kFrameBlocks : kEarlyFrameBlocks;
}

MacHeader ReadApeOldHeader(ByteReader& in, uint16_t version) {
    constexpr uint16_t kEightBits = 0x1;
    constexpr uint16_t kTwentyFourBits = 0x8;

    // The compression level is the first field behind the version. It is not kept, but the frame
    // size depends on it, as this layout does not store that size.
    MacHeader header{.blocksPerFrame = OldBlocksPerFrame(version, in.U16Le())};
    const uint16_t flags = in.U16Le();
    // The flag for 8 bits takes precedence over the one for 24; with neither set, samples have 16
    // bits.
    header.bitsPerSample = flags & kEightBits ? 8 : flags & kTwentyFourBits ? 24 : 16;
    header.channels = in.U16Le();
    header.samplingRate = in.U32Le();
    in.Skip(8);  // sizes of the original file's header and trailer
    header.frames = in.U32Le();
    header.finalFrameBlocks = in.U32Le();
    return in.Ok() ? header : MacHeader();
}

MacHeader ReadApeDescriptorHeader(CStream& stream, uint64_t start, ByteReader& descriptor) {
    descriptor.Skip(2);  // padding
    const uint32_t descriptorSize = descriptor.U32Le();
    // Signature, version, padding and this size field take up 12 bytes, so a descriptor that is no
    // longer than that cannot be valid.
    if (descriptorSize <= kDescriptorStartSize) return {};

    // The size counts from the signature: with 52 the header begins 52 bytes behind `start`.
    const auto bytes = stream.ReadAt<kHeaderSize>(start + descriptorSize);
    ByteReader in(bytes);
    in.Skip(4);  // compression level and flags
    // The values are taken from left to right into the members in the order of their declaration.
    // Reordering the members of `MacHeader` would therefore mix up the fields without a compile
    // error.
    const MacHeader header{in.U32Le(), in.U32Le(), in.U32Le(), in.U16Le(), in.U16Le(), in.U32Le()};
    return in.Ok() ? header : MacHeader();
}

std::optional<MacHeader> ReadMacHeader(CStream& stream) {
    const auto start = LocateMacSignature(stream);
    if (!start) return std::nullopt;
    // Enough for the whole old header. Of the newer layout only the start of the descriptor is
    // used from it.
    const auto bytes = stream.ReadAt<kOldHeaderSize>(*start);
    ByteReader in(Slice(bytes, kSignature.size()));
    const uint16_t version = in.U16Le();
    // Both readers continue with the same `ByteReader`, right behind the version.
    const MacHeader header = version >= kFirstVersionWithDescriptor ? ReadApeDescriptorHeader(stream, *start, in)
                                                                    : ReadApeOldHeader(in, version);
    // Catches the empty header of a failed read as well, and keeps `Seconds` from wrapping its
    // frame count or dividing by zero.
    if (header.frames == 0 || header.samplingRate == 0) return std::nullopt;
    return header;
}

class CMetaDataFactoryMonkeysAudio final : public CFormatFactory {
public:
    CMetaDataFactoryMonkeysAudio() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const auto header = ReadMacHeader(stream);
        // Decided before any property is set, so a file without a usable header leaves the
        // description untouched.
        if (!header) return E_FAIL;

        const double seconds = header->Seconds();
        file.Set(Property::ContainerFormat, u"MONKEYSAUDIO");
        SetRoundedDuration(file, seconds);
        const Properties audio = file.AddStream(u"AUDIO", u"MONKEYSAUDIO");
        audio.Set(Property::OriginalStreamNumber, 0);
        SetRoundedDuration(audio, seconds);
        audio.Set(Property::SamplingRate, header->samplingRate);
        audio.Set(Property::NumberOfChannels, header->channels);
        audio.Set(Property::SampleSize, header->bitsPerSample);
        const int64_t size = stream.GetSize();
        // An average over the whole stream, tags included: 8000000 bytes in 100 seconds give
        // 640000 bits per second. It is 0 when the size or the duration is not positive.
        SetRoundedBitRate(audio, seconds > 0 && size > 0 ? double(size) * 8 / seconds : 0);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryMonkeysAudio(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryMonkeysAudio>(handler);
}

}  // namespace KvMetaData

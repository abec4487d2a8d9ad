// SMV video: a WAVE file, then a header and JPEG pictures.

#include "base/MediaHeaders.h"
#include "containers/Factories.h"
#include "lib/CodecNames.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .mimeTypes = {u"video/x-smv"},
    .match = MimeMatch::IgnoreCase,
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind}, .nullArgument = E_FAIL},
};

constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kSmvHeaderSize = 39;
constexpr uint32_t kFewestHeaderWords = 12;

struct SmvInfo {
    WaveFormat sound;
    uint32_t soundBytes = 0;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blockSize = 0;
    uint32_t framesPerSecond = 0;
    uint32_t frames = 0;
    uint32_t framesPerBlock = 0;

    // Widening the first factor makes the whole product 64 bits wide. For 16 bits, 2 channels and
    // 44,100 Hz it is 1,411,200.
    uint64_t SoundBitRate() const { return uint64_t(sound.bitsPerSample) * sound.channels * sound.samplingRate; }
};

/// Leaves the stream behind the later of the format and the sound. No chunk is followed by a pad byte.
bool SmvReadWaveHeader(CStream& stream, SmvInfo& info) {
    const auto riff = stream.ReadUpTo<kRiffHeaderSize>();
    if (!StartsWith(riff, "RIFF") || !HasAt(riff, kChunkHeaderSize, "WAVE")) return false;

    uint64_t position = kRiffHeaderSize;
    // The two chunks may come in either order, and chunks with other ids are stepped over. The
    // loop ends once both were seen or a chunk header can no longer be read in full.
    for (bool hasFormat = false, hasSound = false; !hasFormat || !hasSound;) {
        // One read fetches the chunk header together with as much of the body as a PCM format
        // needs, so a format chunk takes no second read.
        const auto chunk = stream.ReadAt<kChunkHeaderSize + WaveFormat::kPcmSize>(position);
        ByteReader in(chunk);
        const FourCC id = in.FourCc();
        const uint32_t size = in.U32Le();
        if (id == "fmt "_4cc) {
            if (size < WaveFormat::kPcmSize) return false;
            info.sound = ParseWaveFormat(in.Take(WaveFormat::kPcmSize));
            hasFormat = true;
        } else if (id == "data"_4cc) {
            info.soundBytes = size;
            hasSound = true;
        }
        if (!in.Ok()) return false;
        // The size in the chunk header does not include the header itself. A format chunk of 16
        // bytes at position 12 puts the next chunk at 36.
        position += kChunkHeaderSize + size;
    }
    return stream.SeekTo(position);
}

// Expects the stream where SmvReadWaveHeader left it. The 39 bytes are the nine of the signature
// and 30 bytes of three-byte little-endian fields; a header that is cut short is caught by the
// final Ok.
bool SmvReadHeader(CStream& stream, SmvInfo& info) {
    const auto header = stream.ReadUpTo<kSmvHeaderSize>();
    ByteReader in(header);
    if (!in.Accept("SMV002000")) return false;
    info.width = in.U24Le();
    // Rounds an odd height up to the next even one: 239 becomes 240, and 240 stays.
    info.height = (in.U24Le() + 1) / 2 * 2;
    if (in.U24Le() < kFewestHeaderWords) return false;
    in.Skip(3);
    info.blockSize = in.U24Le();
    info.framesPerSecond = in.U24Le();
    info.frames = in.U24Le();
    in.Skip(6);
    info.framesPerBlock = in.U24Le();
    return in.Ok();
}

/// That of the sound or of the pictures, whichever is longer.
double SmvComputeDuration(const SmvInfo& info) {
    // A rate of zero gives zero seconds instead of a division by zero, so the other medium then
    // decides the duration.
    const auto seconds = [](uint32_t amount, uint64_t perSecond) {
        return perSecond == 0 ? 0 : amount / double(perSecond);
    };
    // With 176,400 bytes per second, 1,764,000 bytes of sound last 10 seconds; 300 frames at 25
    // per second last 12, so the result is 12.
    return std::max(seconds(info.soundBytes, info.SoundBitRate() / 8), seconds(info.frames, info.framesPerSecond));
}

// Each early return leaves out just the values that need the missing number: without a frame rate
// there is no bit rate either, but the resolution stays.
void PublishVideo(const SmvInfo& info, const Properties& video) {
    video.Set(Property::OriginalStreamNumber, 0);
    if (info.width > 0 && info.height > 0) {
        video.SetResolution(info.width, info.height);
        video.Set(Property::AspectRatio, double(info.width) / info.height);
    }
    if (info.framesPerSecond == 0) return;
    video.Set(Property::FrameRate, info.framesPerSecond);
    if (info.blockSize == 0 || info.framesPerBlock == 0) return;
    // A block holds several frames, so its size is divided among them. Blocks of 8192 bytes with 2
    // frames each, at 30 frames per second, give 8192 * 30 * 8 / 2 = 983,040 bits per second.
    video.Set(Property::BitRate,
              Saturate<int32_t>(uint64_t(info.blockSize) * info.framesPerSecond * 8 / info.framesPerBlock));
}

void PublishAudio(const SmvInfo& info, const Properties& audio) {
    audio.Set(Property::FormatTag, info.sound.formatTag);
    audio.Set(Property::OriginalStreamNumber, 1);
    audio.Set(Property::SamplingRate, info.sound.samplingRate);
    audio.Set(Property::NumberOfChannels, info.sound.channels);
    audio.Set(Property::BitRate, Saturate<int32_t>(info.SoundBitRate()));
}

class CMetaDataFactorySMV final : public CFormatFactory {
public:
    CMetaDataFactorySMV() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        SmvInfo info;
        // The order matters, because the second call reads on from where the first one stopped.
        // Nothing is written to the description until both have succeeded, so a file that fails
        // gains no streams here.
        if (!SmvReadWaveHeader(stream, info) || !SmvReadHeader(stream, info)) return E_FAIL;

        file.Set(Property::ContainerFormat, u"SMV");
        const Properties video = file.AddStream(u"VIDEO", u"SMV_JPEG");
        const Properties audio =
            file.AddStream(u"AUDIO", LookupWaveFormatTagName(info.sound.formatTag, info.sound.samplingRate));
        for (const Properties& target : {Properties(file), video, audio})
            SetRoundedDuration(target, SmvComputeDuration(info));
        PublishVideo(info, video);
        PublishAudio(info, audio);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactorySMV(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactorySMV>(handler);
}

}  // namespace KvMetaData

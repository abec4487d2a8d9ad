// The factory for Flash Video files.

#include "base/Text.h"
#include "containers/Factories.h"
#include "containers/StreamSource.h"
#include "containers/flv/Amf0.h"
#include "containers/flv/FlvReader.h"
#include "lib/BitRate.h"
#include "lib/CodecNames.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"
#include "lib/Nested.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .mimeTypes = {u"video/x-flv"},
    .match = MimeMatch::IgnoreCase,
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind}, .nullArgument = E_FAIL},
};

constexpr uint32_t kBlockSize = 256 * KiB;
constexpr uint32_t kThoroughBlockSize = MiB;
constexpr size_t kCollectedSize = 64 * KiB;

/// Counts all payload bytes of one stream and keeps the first of them.
struct FlvPacketCollector final : FlvPacketHandler {
    // Only whole frames are kept. One that would pass the limit is left out, yet a smaller one
    // after it may still fit.
    bool WantsPayload(const FlvTagInfo& tag) const override {
        return tag.IsFrame() && bytes.size() + tag.payloadSize <= kCollectedSize;
    }

    bool OnPacket(const FlvTagInfo& tag, Bytes payload) override {
        // Counted from the tag's size rather than from `payload`, which is empty for a packet that
        // was declined.
        if (tag.IsFrame()) total += tag.payloadSize;
        if (WantsPayload(tag)) Append(bytes, payload);
        return true;
    }

    int64_t total = 0;
    ByteVector bytes;
};

// The handler holds a reference, so `creator` must outlive it. An empty text leaves an earlier
// creator in place, and a later one that is not empty replaces it.
FlvMetadataHandler FlvCreatorCallback(std::u16string& creator) {
    return [&creator](Amf0Path path, std::string_view name, Bytes value) {
        if (path != kAmf0MetadataEvent || name != "creator") return;
        if (const auto text = Amf0Text(value); text && !text->empty()) creator = FromUtf8(*text);
    };
}

const char16_t* FormatName(const FlvVideoStream& video) {
    switch (video.codec) {
        case FlvVideoCodec::SorensonH263: return u"MPEG4_H263";
        case FlvVideoCodec::Vp6:
        case FlvVideoCodec::Vp6Alpha: return u"VP6";
        case FlvVideoCodec::Avc: return u"MPEG4_H264";
        default: return kUnknownFormat;
    }
}

const char16_t* FormatName(const FlvAudioStream& audio) {
    const uint32_t rate = audio.sound.samplingRate;
    switch (audio.format) {
        case FlvSoundFormat::Pcm: return u"PCM";
        case FlvSoundFormat::Adpcm: return u"ADPCM";
        // The layer 3 version follows from the rate: 11025 Hz gives MPEG25_L3, 22050 Hz MPEG2_L3
        // and 44100 Hz MPEG1_L3.
        case FlvSoundFormat::Mp3: return rate < 16000 ? u"MPEG25_L3" : rate < 32000 ? u"MPEG2_L3" : u"MPEG1_L3";
        case FlvSoundFormat::LittleEndianPcm: return u"LPCM";
        case FlvSoundFormat::Aac: return u"AAC";
        default: return kUnknownFormat;
    }
}

template <class Stream>
Properties AddStream(const Description& file, const char16_t* type, int32_t number, const Stream& stream,
                     double seconds) {
    Properties target = file.AddStream(type, FormatName(stream));
    file.Set(Property::ContainerFormat, u"FLV");
    target.Set(Property::OriginalStreamNumber, number);
    if (seconds > 0) SetRoundedDuration(target, seconds);
    // A rate of 0 counts as absent, as a tiny number in the metadata can round down to it. The
    // property then stays unset, which makes a thorough extraction measure the stream.
    if (stream.dataRate.value_or(0) != 0) target.Set(Property::BitRate, *stream.dataRate);
    return target;
}

void PublishVideo(const FlvVideoStream& video, const Description& file, double seconds) {
    const Properties target = AddStream(file, u"VIDEO", 0, video, seconds);
    const auto [width, height] = video.picture;
    if (width > 0 && height > 0) {
        // Samples count as square unless both parts of their shape are known. A picture of 720 by
        // 576 with samples of 16:15 gives 11520 / 8640, or 1.333.
        const bool shaped = video.aspectWidth != 0 && video.aspectHeight != 0;
        target.SetResolution(width, height);
        target.Set(Property::AspectRatio, double(width) * (shaped ? video.aspectWidth : 1) /
                                              (double(height) * (shaped ? video.aspectHeight : 1)));
    }
    // The duration is in ticks of 100 nanoseconds, so 400,000 of them make 25 frames per second. 0
    // means unknown and must not reach the division.
    if (video.frameDuration != 0) target.Set(Property::FrameRate, kFlvTicksPerSecond / double(video.frameDuration));
}

void PublishAudio(const FlvAudioStream& audio, const Description& file, double seconds) {
    const Properties target = AddStream(file, u"AUDIO", 1, audio, seconds);
    target.Set(Property::SamplingRate, audio.sound.samplingRate);
    target.Set(Property::NumberOfChannels, audio.sound.channels);
}

/// Walks the whole file for the streams whose bit rate the metadata leaves out or overstates.
HRESULT MeasureStreams(FlvContext& context, FlvIo& io, const Description& file, double seconds) {
    FlvPacketCollector video;
    FlvPacketCollector audio;
    if (FlvRun(context, io, {.video = &video, .audio = &audio}) != FlvStatus::Ok) return E_FAIL;
    // Reads on until the status is anything but Ok. A damaged end therefore stops the count
    // without failing, and the totals up to there are used.
    while (FlvReadTag(context, nullptr, true) == FlvStatus::Ok) {
    }

    CScopedMetaDataHandler nested;
    for (uint32_t i = 0; i < file.StreamCount(); ++i) {
        const Properties stream = file.Stream(i);
        // A stream cannot need more than the whole file does: in a file of 800,000 bits per
        // second, a claim of 900,000 is discarded. The test runs again after the embedded
        // extraction, which may have set a new rate.
        const auto hasPlausibleRate = [&] {
            return stream.Has(Property::BitRate) && stream.Get(Property::BitRate) <= file.Get(Property::BitRate);
        };
        if (hasPlausibleRate()) continue;
        const FlvPacketCollector& packets = stream.Get(Property::StreamType) == u"AUDIO" ? audio : video;
        // The collected frames are parsed as a stream of their own first. The average over the
        // counted bytes is only the fallback: 1,000,000 bytes in 10 seconds make 800,000 bits per
        // second.
        if (!packets.bytes.empty()) ExtractEmbeddedStreamProperties(packets.bytes, nested.Get(), stream, true, nullptr);
        if (!hasPlausibleRate()) ComputeBitRate(stream, packets.total, seconds);
    }
    return S_OK;
}

class CMetaDataFactoryFlv final : public CFormatFactory {
public:
    CMetaDataFactoryFlv() : CFormatFactory(kRules) {}

private:
    // The first run gathers the summary, the duration and the creator, from which the file and
    // then its streams are published. Only a thorough extraction walks the file a second time,
    // with larger blocks, and it comes last because it corrects what was published.
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const bool thorough = IsThoroughExtraction();
        StreamSource io(stream.Get(), thorough ? kThoroughBlockSize : kBlockSize);
        // Declared ahead of the context, so that it is destroyed after it; the metadata handler
        // writes into this string.
        std::u16string creator;
        FlvContext context;
        if (FlvRun(context, io, {.metadata = FlvCreatorCallback(creator)}) != FlvStatus::Ok) return E_FAIL;
        const FlvSummary summary = FlvGetSummary(context);

        const double seconds = double(FlvGetDuration(context)) / kFlvTicksPerSecond;
        // Without a duration neither it nor a bit rate is set for the file. The rate comes from
        // the full file size, so it includes the tag headers and everything else around the
        // streams.
        if (seconds > 0) {
            SetRoundedDuration(file, seconds);
            ComputeBitRate(file, int64_t(io.Size().value_or(0)), seconds);
        }
        if (!creator.empty()) file.Set(Property::Creator, creator);
        if (summary.video.found) PublishVideo(summary.video, file, seconds);
        if (summary.audio.found) PublishAudio(summary.audio, file, seconds);
        return thorough ? MeasureStreams(context, io, file, seconds) : S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryFlv(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryFlv>(handler);
}

}  // namespace KvMetaData

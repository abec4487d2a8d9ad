// The factory for WTV recordings. A stream is described from its first bytes, or else from its format block.

#include <map>

#include "base/Text.h"
#include "containers/Factories.h"
#include "containers/StreamSource.h"
#include "containers/VideoFormatBlock.h"
#include "containers/wtv/WtvReader.h"
#include "lib/BitRate.h"
#include "lib/CodecNames.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"
#include "lib/Nested.h"
#include "platform/Time.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

constexpr FactoryRules kRules{
    .mimeTypes = {u"video/x-wtv"},
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind},
                .nullArgument = E_FAIL,
                .cannotRewind = E_FAIL},
};

constexpr uint32_t kBlockSize = 16 * KiB;
constexpr size_t kVideoProbeSize = 512 * KiB;
constexpr size_t kAudioProbeSize = 2 * KiB;

// A later row overwrites an earlier one.
constexpr std::pair<std::u16string_view, StringProperty> WtvTextPropertyTable[] = {
    {u"WM/SubTitle", Property::Title},   {u"Title", Property::Title},    {u"WM/SubTitleDescription", Property::Comment},
    {u"Description", Property::Comment}, {u"WM/Genre", Property::Genre}, {u"WM/Director", Property::Director},
};

/// Empty when it is absent or of another type.
Bytes ReadWtvAttribute(const WtvContext& context, std::u16string_view name, WtvAttributeType type) {
    const WtvAttribute* attribute = nullptr;
    if (WtvGetAttribute(context, name, attribute) != WtvStatus::Ok || attribute->type != type) return {};
    return attribute->value;
}

void SetWtvStringProperty(const WtvContext& context, std::u16string_view name, const Properties& file,
                          StringProperty property) {
    // Copied because a byte is appended below.
    ByteVector text = ToVector(ReadWtvAttribute(context, name, WtvAttributeType::Text));
    // This also holds for no bytes at all, so an absent, empty or blank text returns here and
    // cannot overwrite what an earlier row has set.
    if (std::ranges::all_of(text, [](uint8_t byte) { return byte == 0; })) return;
    text.push_back(0);  // completes an odd last byte
    file.Set(property, FromUtf16(text, std::endian::little));
}

std::optional<double> ReadWtvThumbAspectRatio(const WtvContext& context) {
    const auto number = [&](std::u16string_view name) -> std::optional<uint32_t> {
        const Bytes value = ReadWtvAttribute(context, name, WtvAttributeType::Number);
        // Numbers of three bytes are accepted as well as those of four; from longer values the
        // first four bytes count.
        if (value.size() < 3) return std::nullopt;
        return value.size() == 3 ? LoadLe<uint32_t, 3>(value) : LoadLe<uint32_t>(value);
    };
    const auto x = number(u"WM/MediaThumbAspectRatioX");
    const auto y = number(u"WM/MediaThumbAspectRatioY");
    if (!x || !y) return std::nullopt;
    // An absent number gives no ratio, but a zero in either gives 1.0. With 16 and 9 the result is
    // about 1.78.
    return *x != 0 && *y != 0 ? double(*x) / *y : 1.0;
}

// Used when probing the payload has failed. The name of the subtype is set first, so it remains
// even if the format block cannot be parsed.
void SetWtvVideoProperties(const WtvContext& context, const WtvStreamInfo& info, const Properties& video) {
    video.Set(Property::StreamFormat, LookupVideoSubtypeName(info.subtype));
    const auto format = ParseVideoFormatBlock(info.formatType, info.formatData);
    if (!format) return;
    video.Set(Property::FourCC, FourCCToUpperString(format->bitmap.compression));
    if (format->HasResolution()) {
        video.Set(Property::Resolution, format->Resolution());
        video.Set(Property::AspectRatio, format->AspectRatio(ReadWtvThumbAspectRatio(context)));
    }
    if (format->frameDuration != 0) video.Set(Property::FrameRate, format->FrameRate());
}

void SetWtvAudioProperties(const WtvStreamInfo& info, const Properties& audio) {
    if (info.formatType != FORMAT_WaveFormatEx || info.formatData.size() < WaveFormat::kSize) return;
    const WaveFormat format = ParseWaveFormat(info.formatData);
    // The tag in the format block takes precedence; the stream's subtype stands in only when the
    // tag is zero.
    const GUID codec = format.formatTag != 0 ? MediaGuid(format.formatTag) : info.subtype;
    audio.Set(Property::StreamFormat, LookupAudioFormatName(codec, format.samplingRate));
    if (format.formatTag != 0) audio.Set(Property::FormatTag, format.formatTag);
    if (format.samplingRate != 0) audio.Set(Property::SamplingRate, format.samplingRate);
    if (format.channels != 0) audio.Set(Property::NumberOfChannels, format.channels);
    // Widened before the multiplication, then limited to what the property's 32 bits can hold:
    // 48,000 bytes per second become 384,000 bits.
    if (format.bytesPerSecond != 0)
        audio.Set(Property::BitRate, Saturate<int32_t>(uint64_t(format.bytesPerSecond) * 8));
}

/// From the first sync word of AC-3 or MPEG audio on; everything when there is none.
Bytes FindAudioSync(Bytes payload) {
    constexpr uint16_t kAc3Sync = 0x0B77;
    constexpr uint16_t kMpegSync = 0xFFE0;
    for (size_t at = 0; at + 2 <= payload.size(); ++at) {
        const auto word = LoadBe<uint16_t>(payload, at);
        // MPEG audio is recognised by its eleven leading one bits, so the mask ignores the other
        // five: 0xFFFB matches.
        if (word == kAc3Sync || (word & kMpegSync) == kMpegSync) return Slice(payload, at);
    }
    return payload;
}

/// From the first MPEG sequence header or H.264 sequence parameter set on; everything when there is none.
Bytes FindVideoStart(Bytes payload) {
    // The bound leaves five bytes from each position, so reading the NAL header at offset 4 stays
    // inside the payload.
    for (size_t at = 0; at + 5 <= payload.size(); ++at) {
        const uint8_t nalHeader = payload[at + 4];
        // The first mask requires the top bit to be clear and the type to be 7; the second
        // requires a nonzero reference level. 0x67 and 0x27 pass, 0x07 does not.
        const bool isParameterSet =
            (nalHeader & 0x9F) == 7 && (nalHeader & 0x60) != 0 && HasAt(payload, at, "\0\0\0\1"sv);
        if (isParameterSet || HasAt(payload, at, "\0\0\1\xB3"sv)) return Slice(payload, at);
    }
    return payload;
}

/// The first bytes of every stream, gathered in one pass, and what a nested handler makes of them.
class WtvProbes {
public:
    void Collect(WtvContext& context);
    /// S_FALSE for a stream without any payload.
    HRESULT ProbeWtvStream(const WtvStreamInfo& info, const Properties& target);

private:
    // The result and facts are kept with the payload, so stream entries that share an id and a
    // kind run the nested handler only once.
    struct Probe {
        ByteVector payload;
        std::optional<HRESULT> result;
        Properties facts = Properties::Create();
    };

    std::map<std::pair<uint32_t, WtvStreamKind>, Probe> m_probes;
    CScopedMetaDataHandler m_nested;
};

void WtvProbes::Collect(WtvContext& context) {
    std::vector<uint32_t> selected;
    for (const WtvStreamInfo& info : context.streams) {
        // A repeated pair of id and kind is selected once. An id that occurs as both video and
        // audio is listed twice, and each filled probe removes one entry, so the stream stays
        // selected until both are full.
        if (info.kind != WtvStreamKind::Other && m_probes.try_emplace({info.id, info.kind}).second)
            selected.push_back(info.id);
    }
    // The callback refers to locals of this method, which is why it has to be cleared again before
    // returning.
    context.callbacks.onChunk = [&](uint32_t id, uint64_t /*chunkValue*/, Bytes payload) {
        for (const WtvStreamKind kind : {WtvStreamKind::Video, WtvStreamKind::Audio}) {
            const size_t limit = kind == WtvStreamKind::Video ? kVideoProbeSize : kAudioProbeSize;
            const auto probe = m_probes.find({id, kind});
            // Passing over full probes also means that each probe removes its id only once; the
            // erase below relies on finding it.
            if (probe == m_probes.end() || probe->second.payload.size() >= limit) continue;
            // The payload is appended whole, so a probe can end up longer than its limit.
            Append(probe->second.payload, payload);
            if (probe->second.payload.size() < limit) continue;
            selected.erase(std::ranges::find(selected, id));
            WtvSelectStreams(context, selected);
        }
    };
    WtvRewind(context);
    WtvSelectStreams(context, selected);
    // Stops early when every probe is full. Any status other than Ok also ends the loop, and the
    // probes then keep what they have gathered.
    while (!selected.empty() && WtvReadNextDataChunk(context) == WtvStatus::Ok) {
    }
    context.callbacks.onChunk = nullptr;
}

HRESULT WtvProbes::ProbeWtvStream(const WtvStreamInfo& info, const Properties& target) {
    // Collect must have run before, and the stream must be video or audio; otherwise there is no
    // such probe and at() throws.
    Probe& probe = m_probes.at({info.id, info.kind});
    if (probe.payload.empty()) return S_FALSE;
    // An unsuccessful result is remembered too, so a stream that cannot be recognised is not
    // parsed again.
    if (!probe.result) {
        const bool isAudio = info.kind == WtvStreamKind::Audio;
        const Bytes start = isAudio ? FindAudioSync(probe.payload) : FindVideoStart(probe.payload);
        probe.result = ExtractEmbeddedStreamProperties(start, m_nested.Get(), probe.facts, isAudio, nullptr);
    }
    return FAILED(*probe.result) ? *probe.result : CopyStreamProperties(probe.facts, target);
}

void DescribeStream(const WtvContext& context, const WtvStreamInfo& info, WtvProbes& probes, const Description& file,
                    std::optional<double> seconds) {
    const bool isVideo = info.kind == WtvStreamKind::Video;
    // The stream is added before the probe because the probe writes into it.
    const Properties target = file.AddStream();
    target.Set(Property::StreamType, isVideo ? u"VIDEO" : u"AUDIO");
    target.Set(Property::OriginalStreamNumber, info.id);
    if (seconds) SetRoundedDuration(target, *seconds);

    const HRESULT probed = probes.ProbeWtvStream(info, target);
    // The stream just added is the last one, so this index removes exactly that one. S_FALSE does
    // not count as FAILED, so neither fallback below runs for it.
    if (probed == S_FALSE) file.RemoveStream(file.StreamCount() - 1);
    if (FAILED(probed) && isVideo) SetWtvVideoProperties(context, info, target);
    if (FAILED(probed) && !isVideo) SetWtvAudioProperties(info, target);
}

/// Nothing for a recording that would round to no time at all.
std::optional<double> SecondsOf(const WtvContext& context) {
    uint64_t ticks = 0;
    if (WtvGetLastTime(context, ticks) != WtvStatus::Ok || ticks < kTicksPerSecond / 2) return std::nullopt;
    return double(ticks) / kTicksPerSecond;
}

class CMetaDataFactoryWTV final : public CFormatFactory {
public:
    CMetaDataFactoryWTV() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        StreamSource source(stream.Get(), kBlockSize);
        std::optional<WtvContext> context;
        if (WtvOpen(context, {source}) != WtvStatus::Ok) return E_FAIL;

        file.Set(Property::ContainerFormat, u"WTV");
        const auto seconds = SecondsOf(*context);
        if (seconds) {
            SetRoundedDuration(file, *seconds);
            // The file's bit rate is derived from its size, so it can be given only when a
            // duration is known.
            ComputeBitRate(file, int64_t(context->fileSize), *seconds);
        }

        WtvProbes probes;
        probes.Collect(*context);
        // Two passes put all video streams before the audio streams, whatever their order in the
        // recording.
        for (const WtvStreamKind kind : {WtvStreamKind::Video, WtvStreamKind::Audio}) {
            for (const WtvStreamInfo& info : context->streams) {
                if (info.kind == kind) DescribeStream(*context, info, probes, file, seconds);
            }
        }
        // When both WM/SubTitle and Title are present, Title is what remains; WM/SubTitle lasts
        // only if Title is absent or blank.
        for (const auto& [name, property] : WtvTextPropertyTable) SetWtvStringProperty(*context, name, file, property);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryWTV(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryWTV>(handler);
}

}  // namespace KvMetaData

// MPEG program and transport streams. The factories of the elementary streams describe a sample of each; this one adds
// what only the multiplex knows.

#include <cmath>

#include "foundation/ComException.h"
#include "lib/FormatFactory.h"
#include "lib/Iso639.h"
#include "lib/Measures.h"
#include "lib/Nested.h"
#include "streams/Factories.h"
#include "streams/mpeg/DvdTitleSet.h"
#include "streams/mpeg/Programs.h"
#include "streams/mpeg/StreamSlots.h"

namespace KvMetaData {
namespace Mpeg {
namespace {

constexpr uint32_t kProbeWindow = 680 * KiB;
constexpr uint32_t kScanBothEnds = 2;
// Stands in when an HEVC stream gets no frame rate from its description and the multiplex states
// none either.
constexpr double kDefaultHevcFrameRate = 24;

constexpr FactoryRules kRules{.mimeTypes = {u"video/mpeg", u"video/mpeg2"},
                              .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}}};

// The MIME type is passed along when a collected sample is described; the format is the fallback
// when that fails.
struct CodecNames {
    const char16_t* mimeType;
    const char16_t* format;  // for a stream that no factory describes
};

/// By MpegCodec.
constexpr CodecNames kCodecNames[] = {
    {u"", u"UNKNOWN"},
    {u"video/mpv", u"MPEG1"},
    {u"video/mpv", u"MPEG2"},
    {u"video/mp4v-es", u"MPEG4_P2"},
    {u"video/h264", u"MPEG4_H264"},
    {u"video/vc1", u"VC1"},
    {u"video/dirac", u"DIRAC"},
    {u"image/jpeg", u"MJPEG"},
    {u"audio/mpeg", u"MPEG"},
    {u"audio/mpeg", u"MPEG"},
    {u"audio/x-aac", u"AAC"},
    {u"audio/x-aac", u"AAC"},
    {u"audio/mp4a-latm", u"AAC"},
    {u"audio/x-lpcm-dvd", u"LPCM"},
    {u"audio/x-lpcm-hddvd", u"LPCM"},
    {u"audio/x-lpcm-hdmv", u"LPCM"},
    {u"audio/x-ac3", u"AC3"},
    {u"audio/vnd.hda", u"HDA"},
    {u"audio/vnd.drim", u"HDA_HD_Lossless"},
    {u"audio/x-ac3", u"AC3"},
    {u"audio/vnd.hda.hd", u"HDA_HD"},
    {u"video/h265", u"MPEGH_H265"},
};
// Ties the rows to the enum: a codec added before Hevc without a row here stops the build. Codecs
// after Hevc have no row, and NamesOf gives them the first one.
static_assert(std::size(kCodecNames) == size_t(MpegCodec::Hevc) + 1);

const CodecNames& NamesOf(MpegCodec codec) {
    return kCodecNames[size_t(codec) < std::size(kCodecNames) ? size_t(codec) : 0];
}

const char16_t* ContainerFormatOf(const MpegContainerInfo& container) {
    switch (container.kind) {
        // Any version but 1 counts as MPEG-2, also when the version is not known.
        case MpegContainerKind::Program: return container.mpegVersion == 1 ? u"MPEG1" : u"MPEG2_PS";
        case MpegContainerKind::Transport: return container.PrefixSize() != 0 ? u"MPEG2_TTS" : u"MPEG2_TS";
        case MpegContainerKind::Pva: return u"PVA";
        default: return u"UNKNOWN";
    }
}

/// The parser has a window of its own, so it reads straight from the host's stream.
class StreamSource final : public MpegIoCallbacks {
public:
    // Borrows the stream, which must outlive this object.
    explicit StreamSource(CStream& stream) : m_stream(stream) {}

    MpegResult Read(MutableBytes buffer) override { return m_stream.ReadExact(buffer) ? MpegOk : MpegReadFailed; }
    MpegResult Seek(uint64_t offset) override { return m_stream.SeekTo(offset) ? MpegOk : MpegSeekFailed; }
    // A negative size is reported as 0, since the cast would turn it into a huge one.
    uint64_t GetSize() override { return uint64_t(std::max<int64_t>(m_stream.GetSize(), 0)); }

private:
    CStream& m_stream;
};

void SetLanguage(const Properties& target, std::string_view code) {
    target.Set(Property::StreamLanguage, std::u16string(code.begin(), code.end()));
}

double FrameRateOf(const MpegStreamParameters& video) {
    // Either part being 0 means that no rate is stated, and this also keeps the division from a
    // zero denominator. A pair of 30000 and 1001 gives about 29.97.
    if (video.frameRateNumerator == 0 || video.frameRateDenominator == 0) return kDefaultHevcFrameRate;
    return double(video.frameRateNumerator) / video.frameRateDenominator;
}

/// Writes what is known of one multiplex into the host's container.
class Publisher {
public:
    // The calls build on one another: PublishContainer sets the duration that streams fall back
    // on, PublishVideoAndAudio gathers the longest one, and PublishLongestDuration writes it. The
    // file description is held by reference and must outlive the publisher.
    Publisher(const Description& file, const MpegContainerInfo& container, DvdTitleSetInfo dvd, bool thorough)
        : m_file(file), m_container(container), m_dvd(std::move(dvd)), m_thorough(thorough) {}

    void PublishContainer() {
        m_file.Set(Property::ContainerFormat, ContainerFormatOf(m_container));
        if (m_container.bitRate == 0) return;
        // With 1,000,000 bytes and a rate of 4,000,000 bits per second this is 2 seconds. Without
        // a rate it stays 0, which later means unknown.
        m_fileDuration = FileBits() / m_container.bitRate;
        SetRoundedDuration(m_file, m_fileDuration);
        m_file.Set(Property::BitRate, m_container.bitRate);
    }

    HRESULT PublishVideoAndAudio(std::span<const MpegStreamInfo> streams, const MpegStreamSlots& slots) try {
        // Going through the list once for each kind puts video streams before audio streams,
        // whatever their order in the multiplex. Within a kind the order is kept.
        for (const MpegStreamKind kind : {MpegStreamKind::Video, MpegStreamKind::Audio}) {
            for (const MpegStreamInfo& stream : streams) {
                const MpegStreamSlot* slot = stream.kind == kind ? slots.Find(stream.key) : nullptr;
                // A stream for which nothing was collected is left out altogether.
                if (slot && !slot->collected.empty()) PublishStream(stream, *slot);
            }
        }
        return S_OK;
    } catch (const CComException&) {
        return E_FAIL;
    }

    // Subpictures need no sample: what is published comes from the stream's record and the IFO
    // file, so no slot is looked up.
    void PublishSubpictures(std::span<const MpegStreamInfo> streams) const {
        for (const MpegStreamInfo& stream : streams) {
            if (stream.kind != MpegStreamKind::Subpicture) continue;
            const Properties target =
                m_file.AddStream(u"SUBPICTURE", stream.codec == MpegCodec::DvdSubpicture ? u"DVD" : u"UNKNOWN");
            target.Set(Property::OriginalStreamNumber, OriginalNumberOf(stream));
            PublishLanguage(target, stream, m_dvd.subpictures);
        }
    }

    /// The file lasts as long as its longest stream.
    void PublishLongestDuration() const {
        if (m_longestDuration <= 0) return;
        SetRoundedDuration(m_file, m_longestDuration);
        // Half a bit is added to round to nearest: 1,000,000 bytes over 3 seconds give 2,666,667.
        // An empty result from Truncate writes no rate, and a rate that PublishContainer has set
        // is kept.
        const auto bitRate = Truncate<int32_t>(FileBits() / m_longestDuration + 0.5);
        if (bitRate && !m_file.Has(Property::BitRate)) m_file.Set(Property::BitRate, *bitRate);
    }

private:
    double FileBits() const { return double(m_container.endOffset) * 8; }

    /// 0 outside private streams of a program stream.
    uint32_t SubStreamIdOf(const MpegStreamInfo& stream) const {
        // The key's high byte is the sub-stream id and the low byte the stream id, so 0x80BD gives
        // 0x80. In other containers the key is not split this way.
        return m_container.kind == MpegContainerKind::Program ? stream.key >> 8 : 0;
    }

    uint32_t OriginalNumberOf(const MpegStreamInfo& stream) const {
        // A private stream is known by its sub-stream id alone; 0x00E0 has none and gives 0xE0.
        return SubStreamIdOf(stream) != 0 ? SubStreamIdOf(stream) : stream.key;
    }

    Properties AddStream(const MpegStreamInfo& stream) const {
        const bool isVideo = stream.kind == MpegStreamKind::Video;
        const Properties target = m_file.AddStream(isVideo ? u"VIDEO" : u"AUDIO", u"UNKNOWN");
        // Without the flag nothing is written, as its absence does not prove that the video is
        // interlaced.
        if (isVideo && (stream.parameters.flags & MpegStreamParameters::kProgressiveFlag)) {
            target.Set(Property::Interlaced, false);
        }
        // The stream has just been added, so the count is its number, starting at 1.
        target.Set(Property::StreamNumber, m_file.StreamCount());
        target.Set(Property::OriginalStreamNumber, OriginalNumberOf(stream));
        return target;
    }

    // Adds the stream first and then has the collected sample described into it. If that fails, an
    // HEVC or incomplete stream is taken out again, while another stays with the format from the
    // table and goes on to rate, duration and language.
    void PublishStream(const MpegStreamInfo& stream, const MpegStreamSlot& slot) {
        const Properties target = AddStream(stream);
        const CodecNames& names = NamesOf(stream.codec);
        if (FAILED(ExtractEmbeddedStreamProperties(slot.collected, m_nested.Get(), target, true, names.mimeType))) {
            if (stream.codec == MpegCodec::Hevc || !IsMpegStreamComplete(stream)) {
                // The stream added above is still the last one, so this removes the right one, and
                // its number is free for the next.
                m_file.RemoveStream(m_file.StreamCount() - 1);
                return;
            }
            target.Set(Property::StreamFormat, names.format);
        } else if (stream.codec == MpegCodec::SOMT_Digital_Audio_Plus) {
            target.Set(Property::StreamFormat, names.format);  // it is the AC-3 core that has been described
            return;
        }

        if (stream.codec == MpegCodec::Hevc && !target.Has(Property::FrameRate)) {
            target.Set(Property::FrameRate, FrameRateOf(stream.parameters));
        }
        // The ratio from the IFO file replaces one that the sample's description may have set.
        if (stream.kind == MpegStreamKind::Video && m_dvd.aspectRatio > 0) {
            target.Set(Property::AspectRatio, m_dvd.aspectRatio);
        }
        PublishRateAndDuration(target, stream, slot);
        PublishLanguage(target, stream, m_dvd.audio);
    }

    /// A measured rate within a percent of the one that the stream states is taken to be that one.
    static uint32_t MeasuredBitRate(const MpegStreamSlot& slot, int32_t stated) {
        // Bytes times 8 * kSecond over the time span give bits per second: 480,000 bytes in 10
        // seconds are 384,000. The span must not be 0, which the caller checks.
        const uint32_t measured = BitRateOrZero(MulDiv(slot.TimedBytes(), 8 * kSecond, slot.TimeSpan()));
        // With 384,000 stated, a measured 385,000 differs by 1,000, and 100,000 is less than
        // 384,000, so the stated rate is used; 390,000 is kept as measured. A stated rate of 0
        // never passes the test.
        return std::abs(double(stated) - measured) * 100 < stated ? uint32_t(stated) : measured;
    }

    void PublishRateAndDuration(const Properties& target, const MpegStreamInfo& stream, const MpegStreamSlot& slot) {
        // The parameter counts thousands of bits per second. A negative one becomes 0, and the
        // product is made in 64 bits because 3,000,000 * 1000 does not fit a signed 32-bit number.
        uint32_t bitRate = BitRateOrZero(uint64_t(std::max(stream.parameters.bitRate, 0)) * 1000);
        double duration = m_fileDuration;
        if (m_thorough && slot.TimeSpan() != 0) {
            // The rate stated here is the one that the sample's description has put into the
            // target.
            bitRate = MeasuredBitRate(slot, target.Get(Property::BitRate));
            // The rate comes from the timed bytes but the duration from the whole payload: 960,000
            // bytes at 384,000 bits per second last 20 seconds.
            if (bitRate != 0) duration = double(slot.payloadBytes) * 8 / bitRate;
        }
        if (duration > 0) SetRoundedDuration(target, duration);
        m_longestDuration = std::max(m_longestDuration, duration);
        // A thorough run replaces the described rate; a quick one only fills a gap.
        if (bitRate != 0 && (m_thorough || !target.Has(Property::BitRate))) target.Set(Property::BitRate, bitRate);
    }

    void PublishLanguage(const Properties& target, const MpegStreamInfo& stream,
                         std::span<const DvdStreamEntry> dvdEntries) const {
        // A language that the multiplex states goes before that of the IFO file.
        if (stream.language[0] != 0) {
            SetLanguage(target, NormalizeIso639Code({stream.language.data(), stream.language.size()}));
            return;
        }
        for (const DvdStreamEntry& entry : dvdEntries) {
            // Unused entries have an id of 0, and so do streams without a sub-stream id. Without
            // the first test the two would match, and such a stream would get a stranger's
            // language.
            if (entry.streamId != 0 && entry.streamId == SubStreamIdOf(stream)) {
                SetLanguage(target, ConvertIso639Alpha2ToAlpha3(entry.language));
            }
        }
    }

    const Description& m_file;
    const MpegContainerInfo m_container;
    const DvdTitleSetInfo m_dvd;
    const bool m_thorough;
    CScopedMetaDataHandler m_nested;
    double m_fileDuration = 0;
    double m_longestDuration = 0;
};

class CMetaDataFactoryMpeg final : public CFormatFactory {
public:
    CMetaDataFactoryMpeg() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // The parser keeps a pointer to the source, so the source is declared first and is
        // destroyed last.
        StreamSource source(stream);
        const MpegParserHolder parser =
            MpegParserCreate({.io = &source, .probeWindow = kProbeWindow, .scanDepth = kScanBothEnds});
        if (!parser) return E_FAIL;

        const bool thorough = IsThoroughExtraction();
        // Unless the name is that of a title's VOB file with a readable IFO file this is empty,
        // and the publisher then changes nothing on its account.
        Publisher publisher(file, MpegParserCopyContainerInfo(*parser), FindDvdTitleSetInfo(stream.GetName()),
                            thorough);
        // This must come before the streams, which fall back on the duration found here.
        publisher.PublishContainer();

        const std::vector<MpegStreamInfo> streams = ListMpegStreams(*parser);
        MpegStreamSlots slots(*parser);
        // The slots must be registered before reading, as the samples are collected into them
        // while the parser runs.
        if (slots.RegisterMpegStreamSlots(streams) != MpegOk) return E_FAIL;
        slots.ReadMpegUntilSlotsFilled(thorough);

        if (FAILED(publisher.PublishVideoAndAudio(streams, slots))) return E_FAIL;
        publisher.PublishLongestDuration();
        // Subpictures are added last, so the numbers of video and audio streams do not depend on
        // them.
        publisher.PublishSubpictures(streams);
        return S_OK;
    }
};

}  // namespace
}  // namespace Mpeg

IMetaDataFactory* CreateMetaDataFactoryMpeg(IMetaDataHandler* handler) {
    return CreateFactory<Mpeg::CMetaDataFactoryMpeg>(handler);
}

}  // namespace KvMetaData

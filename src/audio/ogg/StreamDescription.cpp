/*
 * Turns the parsed headers of one logical stream into properties. The describer is visited with
 * the stream's codec, and the overload for that codec sets the type, format and rates. Where a
 * length can be told from the last granule, the overload returns it, and `DescribeOggStream` alone
 * stores it and passes it on to the caller.
 */
#include "audio/ogg/StreamDescription.h"

#include "base/Numbers.h"
#include "lib/CodecNames.h"

namespace KvMetaData {
namespace {

// One call operator for each kind of stream. The scan has dropped those whose rates are not above 0.
class StreamDescriber {
public:
    using Duration = std::optional<OggStreamDuration>;

    StreamDescriber(const OggStreamInfo& stream, const Properties& target, std::optional<int64_t> loneFileSize)
        : m_stream(stream), m_target(target), m_loneFileSize(loneFileSize) {}

    Duration operator()(std::monostate) const {
        SetFormat(u"UNKNOWN", kUnknownFormat);
        return std::nullopt;
    }

    Duration operator()(const OggOgmAudioInfo& audio) const {
        SetFormat(u"AUDIO", LookupWaveFormatTagName(audio.formatTag, uint32_t(audio.samplesPerUnit)));
        m_target.Set(Property::FormatTag, audio.formatTag);
        // The header counts bytes and the property bits: 16000 bytes a second become 128000.
        m_target.Set(Property::BitRate, audio.bytesPerSecond * 8);
        return DescribeSound(uint64_t(audio.samplesPerUnit), audio.channels);
    }

    Duration operator()(const OggOgmVideoInfo& video) const {
        SetFormat(u"VIDEO", LookupFourCCName(video.subtype));
        m_target.Set(Property::FourCC, FourCCToUpperString(video.subtype));
        m_target.SetResolution(video.width, video.height);
        // A unit lasts `timeUnit` ticks. If that is a twenty-fifth of the ticks in a second and
        // the unit holds one sample, the rate is 25.
        m_target.Set(Property::FrameRate, double(video.samplesPerUnit) * kOggTicksPerSecond / double(video.timeUnit));
        // No duration is told for this kind, so that of the file has to come from its other
        // streams.
        return std::nullopt;
    }

    Duration operator()(const OggOgmTextInfo&) const {
        SetFormat(u"TEXT", kUnknownFormat);
        return std::nullopt;
    }

    Duration operator()(const OggVorbisInfo& vorbis) const {
        SetFormat(u"AUDIO", u"VORBIS");
        SetRate(Property::MinBitRate, vorbis.minimumBitRate);
        SetRate(Property::MaxBitRate, vorbis.maximumBitRate);
        const Duration duration = DescribeSound(vorbis.sampleRate, vorbis.channels);
        // For a lone stream the true average is better than the nominal rate: 4,000,000 bytes in
        // 250 seconds give 128000. A sound under half a second rounds to 0 and falls back to the
        // nominal rate, which also keeps the divisor away from 0. A result that does not fit
        // becomes 0, and `SetRate` then stores nothing.
        if (m_loneFileSize && duration && duration->rounded > 0) {
            SetRate(Property::BitRate, Truncate<int32_t>(double(*m_loneFileSize) / duration->precise * 8).value_or(0));
        } else {
            SetRate(Property::BitRate, vorbis.nominalBitRate);
        }
        return duration;
    }

    Duration operator()(const OggTheoraInfo& theora) const {
        SetFormat(u"VIDEO", u"THEORA");
        m_target.SetResolution(theora.pictureWidth, theora.pictureHeight);
        // The height is a divisor in the aspect ratio, so a picture without height gets none.
        if (theora.pictureHeight != 0) m_target.Set(Property::AspectRatio, AspectRatioOf(theora));
        const double frameRate = double(theora.frameRateNumerator) / theora.frameRateDenominator;
        m_target.Set(Property::FrameRate, frameRate);

        if (m_stream.lastGranule <= 0) return std::nullopt;
        // A Theora granule is not a plain count of frames and has to be converted first, unlike
        // that of a sound, which is used as it is.
        const auto frames = double(m_stream.UnitsOf(m_stream.lastGranule));
        return OggStreamDuration{Saturate<int32_t>((frames + frameRate / 2) / frameRate), frames / frameRate};
    }

    Duration operator()(const OggFlacInfo& flac) const {
        SetFormat(u"AUDIO", u"FLAC");
        // 16 bits at 44100 Hz give 705600, for mono and stereo alike.
        m_target.Set(Property::BitRate, flac.bitsPerSample * flac.sampleRate);  // hosts know it without the channels
        return DescribeSound(flac.sampleRate, flac.channels);
    }

private:
    static double AspectRatioOf(const OggTheoraInfo& theora) {
        // Without an aspect of the pixels, they are taken as square and the picture's own shape
        // counts.
        if (theora.aspectDenominator == 0) return double(theora.pictureWidth) / theora.pictureHeight;
        // A picture of 720 by 480 with pixels of 8 to 9 gives 5760 / 4320, or about 1.33.
        return double(theora.aspectNumerator) * theora.pictureWidth /
               (double(theora.aspectDenominator) * theora.pictureHeight);
    }

    void SetFormat(const char16_t* type, const char16_t* format) const {
        m_target.Set(Property::StreamType, type);
        m_target.Set(Property::StreamFormat, format);
    }

    // Encoders write 0 or -1 for a rate that is not set.
    void SetRate(LongProperty property, int32_t rate) const {
        if (rate > 0) m_target.Set(property, rate);
    }

    Duration DescribeSound(uint64_t samplingRate, uint32_t channels) const {
        m_target.Set(Property::SamplingRate, samplingRate);
        m_target.Set(Property::NumberOfChannels, channels);
        // A last granule of 0 or below tells no length; the check also has to come before the cast
        // to unsigned.
        if (m_stream.lastGranule <= 0) return std::nullopt;
        const auto samples = uint64_t(m_stream.lastGranule);
        // Half the rate is added so that the integer division rounds to the nearest second: 110250
        // samples at 44100 Hz are 2.5 seconds precisely and 3 rounded.
        return OggStreamDuration{int64_t((samples + samplingRate / 2) / samplingRate),
                                 double(samples) / double(samplingRate)};
    }

    // Both references are borrowed, so a describer must not outlive the call that made it.
    const OggStreamInfo& m_stream;
    const Properties& m_target;
    std::optional<int64_t> m_loneFileSize;
};

}  // namespace

OggStreamDuration DescribeOggStream(const OggStreamInfo& stream, const Properties& target,
                                    std::optional<int64_t> loneFileSize) {
    target.Set(Property::OriginalStreamNumber, stream.serial);
    const auto duration = std::visit(StreamDescriber(stream, target, loneFileSize), stream.codec);
    // Neither duration property is set then, and the zeros tell the caller the same.
    if (!duration) return {};
    target.Set(Property::Duration, duration->rounded);
    target.Set(Property::DurationPrecise, duration->precise);
    return *duration;
}

}  // namespace KvMetaData

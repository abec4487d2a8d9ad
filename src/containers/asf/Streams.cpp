/*
 * Describes the video and audio streams of a file as properties. AddStream first stores what the
 * stream's configuration and the file's duration give, then format details are added, and for
 * video the values measured from samples replace the earlier ones. The effort decides how many
 * samples are read: one at most, a limited run, or the whole stream. Markers and the number of
 * videos are gathered in the findings that the caller passes in.
 */
#include "containers/asf/Streams.h"

#include "base/Numbers.h"
#include "base/Table.h"
#include "containers/VideoFormatBlock.h"
#include "containers/asf/AttributeAccess.h"
#include "lib/CodecNames.h"
#include "platform/Time.h"

namespace KvMetaData::Asf {
namespace {

// Includes the first sample, so a limited run measures at most 249 intervals.
constexpr uint64_t kSampleLimit = 250;
constexpr std::chrono::seconds kTimeLimit(1);
// A pixel aspect ratio or frame rate that does not exceed this counts as unknown.
constexpr double kSmallestRatio = 0.001;

/// 0 for what is unknown.
struct Measures {
    double frameRate = 0;
    int32_t bitRate = 0;
    double pixelAspectRatio = 0;
    double seconds = 0;
};

// The property is two bytes, width and height, so 4 and 3 give 1.33. Another length or a zero
// height gives 0, for unknown.
double PixelAspectRatioOf(const SampleReader& samples, const Sample& sample) {
    const Bytes ratio = samples.GetProperty(sample, WM_SampleExtensionGUID_PixelAspectRatio);
    return ratio.size() == 2 && ratio[1] != 0 ? double(ratio[0]) / ratio[1] : 0;
}

Measures MeasureVideoSamples(const SyncReader& reader, const StreamConfig& stream, bool thorough, bool firstOnly) {
    using Clock = SampleReader::Clock;
    const bool hasPixelAspect =
        FindRow(stream.payloadExtensions, &PayloadExtension::id, WM_SampleExtensionGUID_PixelAspectRatio);
    // The pixel aspect ratio is all that a first sample can tell, so nothing is read if the stream
    // does not carry it.
    if (firstOnly && !hasPixelAspect) return {};

    const Clock::time_point deadline = thorough ? Clock::time_point::max() : Clock::now() + kTimeLimit;
    SampleReader samples = reader.ReadSamples(stream);
    const auto first = samples.GetNextSample(deadline);
    if (!first) return {};
    Measures measures{.pixelAspectRatio = PixelAspectRatioOf(samples, *first)};
    if (firstOnly) return measures;

    // The first sample only starts the clock.
    uint64_t intervals = 0;
    double bytes = 0;
    int64_t span = 0;
    // Every further sample adds one interval and its own length; the first one's length is left
    // out, so that bytes and time cover the same stretch. For 250 samples at 40 ms and 5000 bytes,
    // 249 intervals span 9.96 seconds, which gives 25 frames and 1,000,000 bits per second.
    while (thorough || intervals + 1 < kSampleLimit) {
        const auto sample = samples.GetNextSample(deadline);
        if (!sample) break;
        ++intervals;
        bytes += sample->length;
        span = sample->time - first->time;
    }
    // With a single sample, or times that do not advance, there is nothing to divide by; the pixel
    // aspect ratio is still returned.
    if (span <= 0) return measures;
    measures.frameRate = double(intervals) * kTicksPerSecond / double(span);
    measures.bitRate = Truncate<int32_t>(bytes * 8 * kTicksPerSecond / double(span) + 0.5).value_or(0);
    // Only a thorough run has no limits, so only its span can stand for the length of the stream.
    if (thorough) measures.seconds = double(span) / kTicksPerSecond;
    return measures;
}

Properties AddStream(const Description& file, const StreamConfig& config, std::u16string_view type,
                     const char16_t* format, PlayTime duration) {
    const Properties stream = file.AddStream(type, format);
    stream.Set(Property::OriginalStreamNumber, config.number);
    duration.StoreIfKnown(stream);
    // A larger bit rate is left out.
    if (config.bitRate && *config.bitRate <= INT32_MAX) stream.Set(Property::BitRate, *config.bitRate);
    return stream;
}

void DescribeVideoCodec(const Properties& stream, const StreamConfig& config, FourCC compression,
                        StreamFindings& findings) {
    if (IsPlayReadyFourCc(compression)) {
        findings.hasPlayReadyMarker = true;
        // The marker hides the real code, which is in the last four bytes of the format block. The
        // block must be at least that long. FourCC below then shows the real code and not the
        // marker.
        compression = LoadBe<FourCC>(Bytes(config.format).last(sizeof(FourCC)));
        stream.Set(Property::StreamFormat, LookupFourCCName(compression));
    }
    stream.Set(Property::FourCC, FourCCToUpperString(compression));
}

void DescribeVideo(const SyncReader& reader, const Properties& stream, const StreamConfig& config, Effort effort,
                   StreamFindings& findings) {
    const auto format =
        config.formatType == FORMAT_VideoInfo2 ? std::nullopt : ParseVideoFormatBlock(config.formatType, config.format);
    const bool statesFrameRate = format && format->frameDuration != 0;
    // A fast run, or a normal one whose format states the frame rate, stops after the first
    // sample. A thorough run reads on in either case.
    const bool firstOnly = effort == Effort::Fast || (effort == Effort::Normal && statesFrameRate);
    const Measures measured = MeasureVideoSamples(reader, config, effort == Effort::Thorough, firstOnly);

    if (format) DescribeVideoCodec(stream, config, format->bitmap.compression, findings);
    if (format && format->HasResolution()) {
        // The ratio in the sample takes precedence over the attributes of the stream. If neither
        // gives one, AspectRatio receives an empty optional.
        const std::optional<double> pixelAspectRatio =
            measured.pixelAspectRatio > kSmallestRatio
                ? measured.pixelAspectRatio
                : ReadPixelAspectRatioAttributes(reader.Attributes(), config.number);
        stream.Set(Property::Resolution, format->Resolution());
        stream.Set(Property::AspectRatio, format->AspectRatio(pixelAspectRatio));
    }
    const double frameRate = statesFrameRate ? format->FrameRate() : measured.frameRate;
    if (frameRate > kSmallestRatio) stream.Set(Property::FrameRate, frameRate);
    // Replaces the bit rate that AddStream took from the configuration.
    if (measured.bitRate > 0) stream.Set(Property::BitRate, measured.bitRate);
    // Uses Store and not StoreIfKnown, so that a stream shorter than half a second does not keep
    // the file's duration.
    if (measured.seconds > 0) PlayTime::Of(measured.seconds).Store(stream);
}

void DescribeWave(const Properties& stream, const StreamConfig& config, const WaveFormat& wave,
                  StreamFindings& findings) {
    if (wave.formatTag == kPlayReadyFormatTag) {
        findings.hasPlayReadyMarker = true;
        // Here the real tag is the last two bytes of the format, in little-endian order, unlike
        // the big-endian code of a video.
        const auto realTag = LoadLe<uint16_t>(Bytes(config.format).last(sizeof(uint16_t)));
        stream.Set(Property::StreamFormat, LookupWaveFormatTagName(realTag, wave.samplingRate));
        stream.Set(Property::FormatTag, realTag);
    } else if (wave.formatTag != 0) {
        stream.Set(Property::FormatTag, wave.formatTag);
    }
    // Comes after the marker's branch, so for this format type the name set here is the one that
    // stays. A tag of 0 is named AC3.
    if (config.formatType == kRecordedWaveFormat) {
        stream.Set(Property::StreamFormat,
                   wave.formatTag != 0 ? LookupWaveFormatTagName(wave.formatTag, wave.samplingRate) : u"AC3");
    }
    if (wave.samplingRate != 0) stream.Set(Property::SamplingRate, wave.samplingRate);
    if (wave.channels != 0) stream.Set(Property::NumberOfChannels, wave.channels);
}

}  // namespace

void ReadAsfVideoStreams(const SyncReader& reader, const Description& file, PlayTime duration, Effort effort,
                         StreamFindings& findings) {
    for (const StreamConfig& config : reader.Streams()) {
        if (!config.IsVideo()) continue;
        ++findings.videoCount;
        const Properties stream = AddStream(file, config, u"VIDEO", LookupVideoSubtypeName(config.subtype), duration);
        DescribeVideo(reader, stream, config, effort, findings);
    }
}

void ReadAsfAudioStreams(const SyncReader& reader, const Description& file, PlayTime duration,
                         StreamFindings& findings) {
    for (const StreamConfig& config : reader.Streams()) {
        if (!config.IsAudio()) continue;
        // Without a wave format the default one stands in for the name lookup, and DescribeWave is
        // skipped.
        const WaveFormat wave = config.HasWaveFormat() ? ParseWaveFormat(config.format) : WaveFormat();
        const char16_t* format = LookupAudioFormatName(config.subtype, wave.samplingRate);
        const Properties stream = AddStream(file, config, u"AUDIO", format, duration);
        if (config.HasWaveFormat()) DescribeWave(stream, config, wave, findings);
    }
}

std::optional<double> ReadPixelAspectRatioAttributes(const HeaderInfo& view, uint16_t stream) {
    const auto x = ReadAsfNumber(view, stream, u"AspectRatioX", AttributeType::Dword);
    const auto y = ReadAsfNumber(view, stream, u"AspectRatioY", AttributeType::Dword);
    if (!x || !y) return std::nullopt;
    // A height of 0 gives 1, for square pixels, while a missing attribute gives no ratio at all.
    // For 10 and 11 the result is about 0.91.
    return *y == 0 ? 1 : double(*x) / double(*y);
}

}  // namespace KvMetaData::Asf

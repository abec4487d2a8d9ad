/*
 * Translates a TrackEntry into the properties of one stream, with a function each for video, audio
 * and subtitles. They share the step that sets type, format and track number, and audio and
 * subtitles also share the language. Elements that the file leaves out get their defaults here,
 * because an absent element and one stored as zero can mean different things. Values that are zero
 * or out of range are mostly left unpublished.
 */
#include "matroska/factory/TrackDescription.h"

#include "base/Numbers.h"
#include "base/Table.h"
#include "lib/CodecNames.h"
#include "lib/Iso639.h"
#include "matroska/factory/CodecNames.h"

namespace KvMetaData::Matroska {
namespace {

constexpr uint64_t kInterlaced = 1;  // 0 is undetermined, 2 progressive
constexpr size_t kLanguageCodeSize = 3;

// The defaults of the elements that the file may leave out.
constexpr uint64_t kDefaultFlagInterlaced = 0;
constexpr uint64_t kDisplayUnitPixels = 0;
constexpr double kDefaultSamplingFrequency = 8000;
constexpr uint64_t kDefaultChannels = 1;
constexpr std::string_view kDefaultLanguage = "eng";

// Only for these does a sample size say something about the stream.
constexpr std::u16string_view kLosslessFormats[] = {u"PCM",       u"LPCM", u"FLAC",   u"MONKEYSAUDIO",
                                                    u"MPEG4_ALS", u"ALAC", u"WMA_LL", u"HDA_HD_Lossless"};

void DescribeStream(const Properties& stream, const MkvTrackEntry& track, const char16_t* type,
                    std::u16string_view format) {
    stream.Set(Property::StreamType, type);
    stream.Set(Property::StreamFormat, format);
    // Streams are added grouped by kind, so the track number is what leads back to the entry in
    // the file.
    stream.Set(Property::OriginalStreamNumber, track.Number());
}

// Gives 0 when the crop takes up the whole size or when its sum wraps around, which shows as a sum
// below its first part. A width of 1920 with 8 cropped on both sides gives 1904.
uint64_t Cropped(const EbmlUIntElement& size, const EbmlUIntElement& first, const EbmlUIntElement& second) {
    const uint64_t crop = first.value + second.value;
    return crop < size.value && crop >= first.value ? size.value - crop : 0;
}

void DescribePictureSize(const Properties& stream, const MkvVideo& video) {
    const auto width = int32_t(video.pixelWidth.value);
    const auto height = int32_t(video.pixelHeight.value);
    if (width > 0 && height > 0) {
        stream.SetResolution(width, height);
        // A first value from the stored pixels, replaced below when a display size is known. A
        // picture of 720x576 starts at 1.25 and becomes 1.78 with a display size of 1024x576.
        stream.Set(Property::AspectRatio, double(width) / height);
    }
    // Measured in pixels, the display size is by default the picture's without its crop.
    const bool inPixels = EbmlValueOr(video.displayUnit, kDisplayUnitPixels) == kDisplayUnitPixels;
    const uint64_t croppedWidth = Cropped(video.pixelWidth, video.pixelCropLeft, video.pixelCropRight);
    const uint64_t croppedHeight = Cropped(video.pixelHeight, video.pixelCropTop, video.pixelCropBottom);
    // In other units a missing side has no default and stays 0, so the ratio never mixes
    // centimetres with pixels. With a crop of 140 rows at top and bottom, 1920x1080 defaults to
    // 1920x800, a ratio of 2.4.
    const auto displayWidth = uint32_t(EbmlValueOr(video.displayWidth, inPixels ? croppedWidth : 0));
    const auto displayHeight = uint32_t(EbmlValueOr(video.displayHeight, inPixels ? croppedHeight : 0));
    if (displayWidth != 0 && displayHeight != 0)
        stream.Set(Property::AspectRatio, double(displayWidth) / displayHeight);
}

void DescribeLanguage(const Properties& stream, const MkvTrackEntry& track) {
    const std::string_view language = EbmlValueOr(track.language, kDefaultLanguage);
    // The default applies to a missing element alone. A code that is present but too short gives
    // no language.
    if (language.size() < kLanguageCodeSize) return;
    stream.Set(Property::StreamLanguage, FromLatin1(NormalizeIso639Code(language)));
}

}  // namespace

void DescribeMatroskaVideoTrack(const Properties& stream, const MkvTrackEntry& track) {
    // The frequency is 0 because it matters just for telling versions of MPEG audio apart.
    const auto format = MatroskaCodecIdToStreamFormat(track.codecId.Text(), track.codecPrivate.value, 0);
    DescribeStream(stream, track, u"VIDEO", format.name);
    if (format.fourCc != 0) stream.Set(Property::FourCC, FourCCToUpperString(format.fourCc));

    const MkvVideo& video = track.video;
    // Undetermined scanning is published as not interlaced.
    stream.Set(Property::Interlaced, EbmlValueOr(video.flagInterlaced, kDefaultFlagInterlaced) == kInterlaced);
    DescribePictureSize(stream, video);
    // The duration is in nanoseconds per frame: 40,000,000 gives 25 frames per second. Zero means
    // that it is not stated.
    if (track.defaultDuration.value != 0) stream.Set(Property::FrameRate, 1e9 / double(track.defaultDuration.value));
}

void DescribeMatroskaAudioTrack(const Properties& stream, const MkvTrackEntry& track) {
    const MkvAudio& audio = track.audio;
    const auto frequency = float(EbmlValueOr(audio.samplingFrequency, kDefaultSamplingFrequency));
    // The codec is judged by the coded frequency, not by the output frequency that is published
    // below.
    const auto format = MatroskaCodecIdToStreamFormat(track.codecId.Text(), track.codecPrivate.value, frequency);
    DescribeStream(stream, track, u"AUDIO", format.name);
    if (format.formatTag != 0) stream.Set(Property::FormatTag, format.formatTag);

    const float outputFrequency = EbmlGetFloat(audio.outputSamplingFrequency);
    // With spectral band replication the output rate can be twice the coded one, such as 48000 for
    // 24000, and it is the rate that a listener gets.
    const double rate = outputFrequency > 0 ? outputFrequency : frequency;
    if (const auto rounded = Truncate<int32_t>(rate + 0.5); rounded && rate > 0) {
        stream.Set(Property::SamplingRate, *rounded);
    }
    // A missing element means one channel, while a stored 0 publishes nothing.
    if (const uint64_t channels = EbmlValueOr(audio.channels, kDefaultChannels); channels != 0) {
        stream.Set(Property::NumberOfChannels, channels);
    }
    if (audio.bitDepth.value != 0 && Contains(kLosslessFormats, format.name)) {
        stream.Set(Property::SampleSize, audio.bitDepth.value);
    }
    DescribeLanguage(stream, track);
}

void DescribeMatroskaSubtitleTrack(const Properties& stream, const MkvTrackEntry& track) {
    DescribeStream(stream, track, u"SUBPICTURE", MatroskaSubtitleFormat(track.codecId.Text()));
    DescribeLanguage(stream, track);
}

}  // namespace KvMetaData::Matroska

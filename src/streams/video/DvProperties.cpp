/*
 * Turns the packs of a DV frame into the properties of a video stream and its audio streams. Small
 * bit fields are cut out of the 32-bit payloads, and the audio modes of the two halves together
 * select a layout that gives the channels of each stream. The video stream is added first, as
 * number 0, but its properties are set last, because its bit rate is what the sound leaves of the
 * total.
 */
#include "streams/video/DvProperties.h"

#include "streams/ElementaryStream.h"

namespace KvMetaData {
namespace {

struct VideoSystem {
    int32_t height;
    double frameRate;
    int32_t bitRate;  // the sound included
};

constexpr int32_t kWidth = 720;
constexpr VideoSystem kLines525{480, 29.97, 28771200};
constexpr VideoSystem kLines625{576, 25.0, 28800000};

// Codes 3 to 7 have no entry and give a rate of 0.
constexpr uint32_t kSamplingRates[8] = {48000, 44100, 32000};
constexpr uint32_t kSampleSizes[4] = {16, 12, 20, 0};
constexpr uint32_t kFourChannelRate = 32000;

struct AudioLayout {
    uint32_t firstMode;  // of the two halves of the frame
    uint32_t secondMode;
    std::array<uint8_t, 4> channels;  // of each stream
};

// Unused places in `channels` are 0 and end the list: modes 0 and 2 give three streams, of 2, 1
// and 1 channels. A pair of modes that is not listed, such as 1 and 3, gives no audio stream.
constexpr AudioLayout kFourChannelLayouts[] = {
    {0, 0, {2, 2}},    {0, 1, {2, 1}},    {0, 2, {2, 1, 1}},    {0, 3, {4}},    {0, 4, {4}},       {0, 5, {3}},
    {0, 6, {3, 1}},    {0, 7, {2}},       {1, 0, {1, 2}},       {1, 1, {1, 1}}, {1, 2, {1, 1, 1}}, {1, 7, {1}},
    {2, 0, {1, 1, 2}}, {2, 1, {1, 1, 1}}, {2, 2, {1, 1, 1, 1}}, {2, 7, {1, 1}}};
constexpr AudioLayout kTwoChannelLayouts[] = {{0, 1, {2}}, {2, 2, {1, 1}}, {2, 7, {1}}};

// `width` must stay below 32 for the shift to be defined. Field(0x700, 8, 3) is 7.
constexpr uint32_t Field(uint32_t payload, unsigned lowestBit, unsigned width) {
    return payload >> lowestBit & ((1u << width) - 1);
}

bool IsFiftyFields(const DvPacks& video) {
    return Field(video.source, 21, 1);
}
uint32_t DisplayMode(const DvPacks& video) {
    return Field(video.control, 8, 3);
}
uint32_t BroadcastSystem(const DvPacks& video) {
    return Field(video.control, 16, 2);
}
uint32_t AudioMode(const DvPacks& audio) {
    return Field(audio.source, 8, 3);
}
bool HasTwoChannelsPerHalf(const DvPacks& audio) {
    return Field(audio.source, 13, 2) == 1;
}
uint32_t SampleSize(const DvPacks& audio) {
    return kSampleSizes[Field(audio.source, 24, 2)];
}
uint32_t SamplingRate(const DvPacks& audio) {
    return kSamplingRates[Field(audio.source, 27, 3)];
}

bool IsWide(const DvPacks& video) {
    return (BroadcastSystem(video) == 0 && DisplayMode(video) == 2) ||
           (BroadcastSystem(video) == 1 && DisplayMode(video) == 7);
}

std::array<uint8_t, 4> ChannelsOfStreams(const DvPacks& first, const DvPacks& second) {
    using Layouts = std::span<const AudioLayout>;
    // The first half alone selects the table. Two channels per half at another rate, such as
    // 48000, still use the two-channel layouts.
    const bool fourChannels = HasTwoChannelsPerHalf(first) && SamplingRate(first) == kFourChannelRate;
    for (const AudioLayout& layout : fourChannels ? Layouts(kFourChannelLayouts) : Layouts(kTwoChannelLayouts)) {
        if (layout.firstMode == AudioMode(first) && layout.secondMode == AudioMode(second)) return layout.channels;
    }
    return {};
}

Properties AddStream(const Description& file, std::u16string_view type, std::u16string_view format, int32_t number,
                     double seconds) {
    Properties stream = file.AddStream(type, format);
    stream.Set(Property::OriginalStreamNumber, number);
    // A duration that rounds to 0 is left out rather than stored as 0.
    if (Rounded(seconds) > 0) SetRoundedDuration(stream, seconds);
    return stream;
}

// Returns the sum of their bit rates.
uint32_t AddAudioStreams(const DvPacks& first, const DvPacks& second, double seconds, const Description& file) {
    uint32_t total = 0;
    int32_t number = 0;
    for (const uint32_t channels : ChannelsOfStreams(first, second)) {
        if (channels == 0) break;
        const Properties audio = AddStream(file, u"AUDIO", u"LPCM", ++number, seconds);
        SetSound(audio, SamplingRate(first), channels);
        // When the halves differ in sample size, no single size or bit rate holds for the stream.
        // It keeps its other properties and adds nothing to the sum.
        if (SampleSize(first) != SampleSize(second)) continue;
        // Two channels of 16 bits at 48000 Hz make 1,536,000 bit/s.
        const uint32_t bitRate = SamplingRate(first) * SampleSize(first) * channels;
        audio.Set(Property::SampleSize, SampleSize(first));
        audio.Set(Property::BitRate, bitRate);
        total += bitRate;
    }
    return total;
}

}  // namespace

void SetDvStreamProperties(const DvFrameInfo& info, bool videoOnly, double seconds, const Description& file,
                           DvSystem system) {
    std::optional<Properties> video;
    if (info.video.Available()) video = AddStream(file, u"VIDEO", u"DVSD", 0, seconds);
    // The layout depends on the modes of both halves, so one half without packs rules out all
    // audio streams.
    const bool withAudio = !videoOnly && info.audio[0].Available() && info.audio[1].Available();
    const uint32_t audioBitRate = withAudio ? AddAudioStreams(info.audio[0], info.audio[1], seconds, file) : 0;
    // Without a video pack the audio streams added above remain.
    if (!video) return;

    // A system named by the caller overrides the bit in the video pack.
    const bool is625 = system == DvSystem::FromPacks ? IsFiftyFields(info.video) : system == DvSystem::Lines625;
    const VideoSystem& lines = is625 ? kLines625 : kLines525;
    video->SetResolution(kWidth, lines.height);
    video->Set(Property::AspectRatio, IsWide(info.video) ? 16.0 / 9 : 4.0 / 3);
    video->Set(Property::FrameRate, lines.frameRate);
    // The subtraction is unsigned but cannot wrap: the sound takes at most 32000 * 20 * 4 =
    // 2,560,000 bit/s. With 1,536,000 of sound, 625 lines leave 27,264,000.
    video->Set(Property::BitRate, lines.bitRate - audioBitRate);
}

}  // namespace KvMetaData

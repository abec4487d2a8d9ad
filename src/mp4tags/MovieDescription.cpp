/*
 * Turns a movie's tracks into stream properties and sets the file's times, length, bit rate and
 * type. DescribeTracks goes through the tracks by handler type and counts what it describes as
 * video or audio; Classify reads those counts, so it must run afterwards. The length in seconds is
 * worked out once, in the constructor, and serves both the file and its streams. The container and
 * the description are held by reference and must outlive the describer.
 */
#include "mp4tags/MovieDescription.h"

#include <cmath>

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Table.h"
#include "base/Text.h"
#include "lib/BitRate.h"
#include "lib/Iso639.h"
#include "mp4tags/TrackFormat.h"
#include "mp4tags/VideoTrack.h"
#include "platform/Time.h"
#include "streams/video/DvProperties.h"
#include "streams/video/HevcParameterSets.h"

namespace KvMetaData {
namespace {

using Mp4::ContainerFileKind;
using Mp4::HandlerType;
using Mp4::TrackInfo;

constexpr uint8_t kDvdSubpictureObjectType = 0xE0;
constexpr uint32_t kLargestDvSample = 1 * MiB;  // no variant's frame is larger

struct BrandProfile {
    std::string_view brand;
    const char16_t* profile;
};

// Brands must be in lower case here, since ProfileOfBrands lowers the file's brand before the
// lookup.
constexpr BrandProfile kMp4BrandProfileTable[] = {
    {"vxam", u"mobile"},     {"vxas", u"standard"},     {"vxaa", u"audiophile"},   {"vxsm", u"mobile"},
    {"vxsp", u"portable"},   {"vxss", u"standard"},     {"vxsc", u"cinema"},       {"vxsh", u"hdtv"},
    {"vxxm", u"avc_mobile"}, {"vxxp", u"avc_portable"}, {"vxxs", u"avc_standard"}, {"vxxc", u"avc_cinema"},
    {"vxxh", u"avc_hdtv"},
};

constexpr std::u16string_view kMp4LosslessFormatList[] = {u"PCM",       u"LPCM", u"FLAC",   u"MONKEYSAUDIO",
                                                          u"MPEG4_ALS", u"ALAC", u"WMA_LL", u"HDA_HD_Lossless"};

// The file's order of brands decides, not the table's: "isom", "vxsp", "vxas" gives "portable".
// Null means no file type box or no known brand.
const char16_t* ProfileOfBrands(const Mp4::FileTypeBox* fileType) {
    if (!fileType) return nullptr;
    for (const FourCC brand : fileType->compatibleBrands) {
        const BrandProfile* row = FindRow(kMp4BrandProfileTable, &BrandProfile::brand, Lowered(FourCcText(brand)));
        if (row) return row->profile;
    }
    return nullptr;
}

bool IsDvTrack(const TrackInfo& track) {
    return LoweredFormat(track) == "dvsd"_4cc;
}

// Subtitles that pose as the video stream of an AVI file.
bool IsDxsbTrack(const TrackInfo& track, ContainerFileKind kind) {
    return kind == ContainerFileKind::Avi && LoweredFormat(track) == "dxsb"_4cc;
}

bool IsMultiLayerHevc(const TrackInfo& track) {
    const Mp4::HevcConfig* config = TrackGetSampleEntry(*track.track)->hvcC.get();
    return config && IsHevcMultiLayerProfile(config->profileIdc, config->compatibilityFlags);
}

// The tolerance admits 30000/1001, about 29.97003, as Lines525, while a rate of 30 gives
// FromPacks.
DvSystem DvSystemOfRate(double frameRate) {
    if (std::abs(frameRate - 25) < 0.01) return DvSystem::Lines625;
    return std::abs(frameRate - 29.97) < 0.01 ? DvSystem::Lines525 : DvSystem::FromPacks;
}

std::optional<DvFrameInfo> ReadFirstDvFrame(Mp4::ContainerFile& container, const TrackInfo& track) {
    // The sample size comes from the file's tables, so two further limits keep a false value from
    // claiming much memory.
    ByteVector buffer(std::min<uint64_t>({track.LargestSampleSize(), kLargestDvSample, container.io.FileSize()}));
    Mp4::SampleBuffer sample{.buffer = buffer};
    if (Failed(ContainerReadSample(container, track.trackId, sample))) return std::nullopt;

    const DvSystem system = DvSystemOfFrame(sample.Data());
    // A sample shorter than one frame of its system is not parsed; the caller then uses the header
    // record.
    if (sample.size < DvFrameSize(system)) return std::nullopt;
    const std::optional<DvFrameInfo> info = ParseDvFrameInfo(sample.Data(), system);
    return info && info->video.Available() ? info : std::nullopt;
}

// Rounds half up, so 59.5 gives 60 and 0.4 gives 0, and clamps to the 32-bit range.
int32_t WholeSeconds(double seconds) {
    return Saturate<int32_t>(seconds + 0.5);
}

}  // namespace

// A time of 0 is not treated as absent: it comes out as the start of 1904.
FILETIME Mp4TimeToFileTime(uint64_t seconds) {
    return FILETIME::FromTicks((seconds + Mp4::kSecondsFrom1601To1904) * kTicksPerSecond);
}

void SetMp4MovieTimes(const Properties& file, const Mp4::MovieInfo& movie) {
    const Mp4::MovieHeader* header = movie.movie ? Mp4::MovieGetBox<Mp4::BoxId::Mvhd>(*movie.movie) : nullptr;
    if (!header) return;
    file.Set(Property::MP4CreationTime, Mp4TimeToFileTime(header->creationTime));
    file.Set(Property::MP4ModificationTime, Mp4TimeToFileTime(header->modificationTime));
}

// A time scale of 0 gives a length of 0 instead of a division by zero; 90500 units at 1000 a
// second give 90.5.
MovieDescriber::MovieDescriber(Mp4::ContainerFile& container, const Mp4::MovieInfo& movie, const Description& file)
    : m_container(container),
      m_movie(movie),
      m_file(file),
      m_seconds(movie.timeScale == 0 ? 0 : double(movie.duration) / movie.timeScale) {}

void MovieDescriber::DescribeLength(int64_t fileSize) const {
    if (m_movie.timeScale == 0) return;
    SetDuration(m_file);
    ComputeBitRate(m_file, fileSize, m_seconds);
}

HRESULT MovieDescriber::DescribeTracks() {
    const std::vector<TrackInfo> videoTracks = ContainerGetTracks(m_container, HandlerType::Video);
    for (const TrackInfo& track : videoTracks) DescribeVideo(track);
    for (const TrackInfo& track : ContainerGetTracks(m_container, HandlerType::Sound)) DescribeAudio(track);
    // Still-image tracks are among the video tracks, where DescribeVideo passed over them; this
    // second pass puts their streams after the audio.
    for (const TrackInfo& track : videoTracks) {
        if (IsStillImageTrack(track)) DescribePictures(track, u"SLIDESHOW");
    }
    for (const TrackInfo& track : ContainerGetTracks(m_container, HandlerType::Interleaved)) {
        if (!IsDvTrack(track)) continue;
        // A record that is too short ends the work: streams added so far stay, and the subtitles
        // are not reached.
        if (track.decoderConfig.size() < kDvHeaderRecordSize) return E_FAIL;
        SetDvStreamProperties(ParseDvHeaderRecord(track.decoderConfig), false, m_seconds, m_file);
        // An interleaved DV track carries both picture and sound, so it counts as both.
        ++m_videoCount;
        ++m_audioCount;
    }
    DescribeSubtitles();
    return S_OK;
}

void MovieDescriber::Classify() const {
    const bool isVideo = m_videoCount > 0;
    const std::u16string prefix = isVideo ? u"video/" : u"audio/";
    // The UPnP class is rewritten only together with the type; if the prefix already fits, both
    // stay.
    if (const std::u16string type = m_file.Get(Property::MimeType); !type.starts_with(prefix)) {
        // "audio/mp4" becomes "video/mp4". Without a slash, find returns npos, npos + 1 wraps to
        // 0, and the whole type follows the prefix.
        m_file.Set(Property::MimeType, prefix + type.substr(type.find(u'/') + 1));
        m_file.Set(Property::UPnPMediaClass,
                   isVideo ? u"object.item.videoItem.movie" : u"object.item.audioItem.musicTrack");
    }
    const char16_t* profile = ProfileOfBrands(m_container.root.ftyp.get());
    // Without video the profile needs exactly one audio track; with two, none is set.
    if (profile && (isVideo || m_audioCount == 1)) {
        m_file.Set(isVideo ? Property::KelvraDigitalVideoProfile : Property::KelvraDigitalAudioProfile, profile);
    }
}

void MovieDescriber::DescribeVideo(const TrackInfo& track) {
    // These tracks do not raise m_videoCount, so a sound file with a slide show is still classed
    // as audio.
    if (IsStillImageTrack(track) || IsDxsbTrack(track, m_movie.kind) || IsMultiLayerHevc(track)) return;
    // A DV track whose record is too short is described like ordinary video.
    if (IsDvTrack(track) && track.decoderConfig.size() >= kDvHeaderRecordSize) {
        DescribeDvVideo(track);
    } else {
        DescribePictures(track, u"VIDEO");
    }
    ++m_videoCount;
}

// What a video stream has for a DV header is a bitmap header; only the frames know the picture's shape.
void MovieDescriber::DescribeDvVideo(const TrackInfo& track) {
    // The argument of value_or is evaluated even when a frame was read, so DescribeVideo must have
    // checked the record's length beforehand.
    const DvFrameInfo info = ReadFirstDvFrame(m_container, track).value_or(ParseDvHeaderRecord(track.decoderConfig));
    SetDvStreamProperties(info, true, m_seconds, m_file,
                          DvSystemOfRate(ComputeTrackFrameRate(track, m_movie.timeScale)));
}

void MovieDescriber::DescribeAudio(const TrackInfo& track) {
    // Must come first, because the test below reads the format that this call stores.
    const Properties stream = AddTimedStream(track, u"AUDIO");
    // A lossy coding has no fixed number of bits per sample, so the size is given for lossless
    // formats alone.
    if (track.sampleSize != 0 && Contains(kMp4LosslessFormatList, stream.Get(Property::StreamFormat))) {
        stream.Set(Property::SampleSize, track.sampleSize);
    }
    if (track.channels != 0) stream.Set(Property::NumberOfChannels, track.channels);
    if (track.samplingRate != 0) stream.Set(Property::SamplingRate, track.samplingRate);
    stream.Set(Property::StreamLanguage, FromAnsi(NormalizeIso639Code(track.language)));
    ++m_audioCount;
}

void MovieDescriber::DescribePictures(const TrackInfo& track, std::u16string_view type) const {
    SetMp4VideoTrackProperties(AddTimedStream(track, type), track, m_movie.timeScale);
}

void MovieDescriber::DescribeSubtitles() const {
    // These streams do not go through AddTimedStream, so they get no duration and do not mark the
    // file as protected.
    const auto add = [&](const TrackInfo& track, const char16_t* type, const char16_t* format,
                         std::string_view language) {
        const Properties stream = m_file.AddStream(type, format);
        stream.Set(Property::OriginalStreamNumber, track.trackId);
        stream.Set(Property::StreamLanguage, FromAnsi(language));
    };
    for (const TrackInfo& track : ContainerGetTracks(m_container, HandlerType::Subpicture)) {
        const char16_t* format = track.objectType == kDvdSubpictureObjectType ? u"DVD" : kUnknownFormat;
        add(track, u"SUBPICTURE", format, NormalizeIso639Code(track.language));
    }
    for (const TrackInfo& track : ContainerGetTracks(m_container, HandlerType::Subtitle)) {
        add(track, u"SUBTITLE", kUnknownFormat, track.language);
    }
    for (const TrackInfo& track : ContainerGetTracks(m_container, HandlerType::Text)) {
        add(track, u"SUBPICTURE", u"TIMED_TXT", track.language);
    }
}

// Every such stream has the duration of the movie.
Properties MovieDescriber::AddTimedStream(const TrackInfo& track, std::u16string_view type) const {
    const Properties stream = m_file.AddStream();
    stream.Set(Property::StreamType, type);
    // One protected track is enough to mark the whole file.
    if (SetMp4TrackFormatProperties(stream, track, m_movie.kind).isProtected) {
        m_file.Set(Property::ProtectedContent, true);
        m_file.Set(Property::ProtectionScheme, u"Apple");
    }
    // A movie of 0.4 seconds rounds to 0, so its streams get no duration, although DescribeLength
    // still sets the file's.
    if (WholeSeconds(m_seconds) > 0) SetDuration(stream);
    return stream;
}

void MovieDescriber::SetDuration(const Properties& target) const {
    target.Set(Property::Duration, WholeSeconds(m_seconds));
    target.Set(Property::DurationPrecise, m_seconds);
}

bool MovieDescriber::IsStillImageTrack(const TrackInfo& track) const {
    // In other kinds of container, AVI among them, these formats count as ordinary video.
    return m_movie.kind == ContainerFileKind::Iso && IsOneOf(LoweredFormat(track), "jpeg"_4cc, "gif "_4cc, "png "_4cc);
}

}  // namespace KvMetaData

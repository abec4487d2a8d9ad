/*
 * Collects chapters from the text and picture tracks that a movie's video and audio tracks refer
 * to. ChooseTracks starts from the streams in the file's description, so these must have been
 * added before. ForEachSample reads the text track and then the picture track into one map, where
 * a picture joins the text of the same whole second. Publish writes the map out in time order.
 */
#include "mp4tags/Mp4Chapters.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/Text.h"
#include "lib/CoverArt.h"

namespace KvMetaData {
namespace {

// Room for the two-byte length that TextOfSample reads and one byte of text.
constexpr uint32_t kSmallestUsableSample = 3;
constexpr uint32_t kMaxTextSampleSize = 16383;
constexpr uint32_t kMaxPictureSampleSize = 0x7FFFFFF;
constexpr size_t kFirstBufferSize = 16 * KiB;
// Thirty days in seconds, which also keeps the rounded start within an int32_t key.
constexpr double kLatestStart = 30 * 24 * 3600;

struct Mp4ChapterRecord {
    double start = 0;
    std::u16string description;
    std::u16string mimeType;
    ByteVector picture;
};

/// By the start in whole seconds, which is how a picture finds its text.
using Chapters = std::map<int32_t, Mp4ChapterRecord>;

struct ChapterTracks {
    std::optional<Mp4::TrackInfo> text;
    std::optional<Mp4::TrackInfo> pictures;
    HRESULT result = S_OK;  // of the last stream that the host's container would not hand out
};

std::optional<Mp4::TrackInfo> FindTrack(const Mp4::ContainerFile& container, uint32_t trackId) {
    Mp4::TrackInfo track;
    if (Mp4::Failed(Mp4::ContainerGetTrackInfo(container, trackId, track))) return std::nullopt;
    return track;
}

/// A chapter track is normally disabled, so the first disabled one wins.
void Offer(std::optional<Mp4::TrackInfo>& chosen, const Mp4::TrackInfo& candidate) {
    // A disabled track replaces an enabled one, and nothing replaces a disabled one, so the first
    // disabled track stays.
    if (!chosen || (chosen->IsEnabled() && !candidate.IsEnabled())) chosen = candidate;
}

// The span points into the container's tree and is valid only while the track's references stay
// unchanged.
std::span<const uint32_t> ChapterReferences(const Mp4::ContainerFile& container, const Properties& stream) {
    const auto trackId = stream.Find(Property::OriginalStreamNumber);
    const Mp4::Track* track = trackId ? Mp4::ContainerFindTrack(container.root, *trackId) : nullptr;
    if (!track || !track->tref || track->tref->type != Mp4::ReferenceType::Chapter) return {};

    const std::u16string type = stream.Get(Property::StreamType);
    const auto info = FindTrack(container, *trackId);
    if ((type != u"VIDEO" && type != u"AUDIO") || !info || !info->IsEnabled()) return {};
    return track->tref->trackIds;
}

ChapterTracks ChooseTracks(const Mp4::ContainerFile& container, const Description& file) {
    ChapterTracks chosen;
    std::set<uint32_t> offered;
    for (uint32_t i = 0; i < file.StreamCount(); ++i) {
        Ref<IPropertyContainer> stream;
        // A failure does not end the search; ReadMp4Chapters returns it after publishing the
        // chapters it found.
        if (const HRESULT result = file.MetaData().GetSubContainer(i, stream.Put()); FAILED(result))
            chosen.result = result;
        if (!stream) continue;
        for (const uint32_t trackId : ChapterReferences(container, Properties(*stream))) {
            // Several tracks may name the same chapter track, which is looked up only the first
            // time.
            const auto track = offered.insert(trackId).second ? FindTrack(container, trackId) : std::nullopt;
            if (track && track->handlerType == Mp4::HandlerType::Text) Offer(chosen.text, *track);
            if (track && track->handlerType == Mp4::HandlerType::Video) Offer(chosen.pictures, *track);
        }
    }
    return chosen;
}

// A time scale of 0 would make ForEachSample divide by zero. Since the largest size is tested, one
// oversized sample rules out the whole track.
bool IsUsable(const std::optional<Mp4::TrackInfo>& track, uint32_t maxSampleSize) {
    if (!track || track->timeScale == 0) return false;
    const uint32_t largest = track->LargestSampleSize();
    return largest >= kSmallestUsableSample && largest <= maxSampleSize;
}

/// Calls `visit(key, start, bytes)` for each sample with a plausible time, up to the first that cannot be read.
/// Samples do not overlap, so a track that claims more bytes than the file has is cut short.
template <class Visit>
void ForEachSample(Mp4::ContainerFile& container, const Mp4::TrackInfo& track, Visit visit) {
    uint64_t bytesLeft = container.io.FileSize();
    const uint32_t largest = track.LargestSampleSize();
    ByteVector buffer(std::min<size_t>(largest, kFirstBufferSize));
    for (uint32_t index = 0; index < track.sampleCount;) {
        Mp4::SampleBuffer sample{.buffer = buffer};
        const Mp4::Status status = Mp4::ContainerReadSample(container, track.trackId, sample);
        const uint64_t limit = std::min<uint64_t>(largest, bytesLeft);
        // Retries the same sample with a larger buffer, as index has not moved: for a largest size
        // of 100 KiB it goes 16, 32, 64, 100. This relies on the failed read not advancing the
        // track, and on IsUsable's lower bound, since doubling an empty buffer would never end.
        if (status == Mp4::Status::OutOfMemory && buffer.size() < limit) {
            buffer.resize(std::min(2 * buffer.size(), limit));
            continue;
        }
        if (Mp4::Failed(status) || sample.size > bytesLeft) return;
        bytesLeft -= sample.size;
        ++index;

        const int64_t offset = int64_t{uint32_t(sample.compositionOffset)} - track.initialPresentationOffset;
        const double start = (double(sample.decodeTime) + double(offset)) / track.timeScale;
        // A start out of range skips this sample but not the later ones. Starts of 59.6 and 60.4
        // both give key 60.
        if (start >= 0 && start < kLatestStart) visit(int32_t(start + 0.5), start, sample.Data());
    }
}

std::u16string TextOfSample(Bytes sample) {
    // The bytes 00 05 followed by "Intro" and more data give "Intro"; a NUL within the length ends
    // the text early.
    return FromUtf8(AsText(UntilNul(Slice(sample, sizeof(uint16_t), LoadBe<uint16_t>(sample)))));
}

void Publish(const Chapters& chapters, const Properties& file) {
    // Indices follow the map's order without gaps. A chapter made by a picture alone gets an empty
    // description.
    uint32_t count = 0;
    for (const auto& [second, chapter] : chapters) {
        file.Set(Property::ChapterStart[count], chapter.start);
        file.Set(Property::ChapterDescription[count], chapter.description);
        if (!chapter.mimeType.empty()) file.Set(Property::ChapterMimeType[count], chapter.mimeType);
        if (!chapter.picture.empty()) file.Set(Property::ChapterImage[count], Bytes(chapter.picture));
        ++count;
    }
    if (count > 0) file.Set(Property::ChapterCount, count);
}

}  // namespace

HRESULT ReadMp4Chapters(Mp4::ContainerFile& container, const Description& file, bool ignorePictures) {
    const ChapterTracks tracks = ChooseTracks(container, file);
    Chapters chapters;
    if (IsUsable(tracks.text, kMaxTextSampleSize)) {
        ForEachSample(container, *tracks.text, [&](int32_t key, double start, Bytes sample) {
            // The first text in a second wins, unlike pictures, where the last one does.
            if (!chapters.contains(key)) chapters[key] = {.start = start, .description = TextOfSample(sample)};
        });
    }
    if (IsUsable(tracks.pictures, kMaxPictureSampleSize)) {
        ForEachSample(container, *tracks.pictures, [&](int32_t key, double start, Bytes sample) {
            std::u16string mimeType = DetectMimeType(sample);
            if (mimeType.empty()) return;
            // Creates the chapter if no text has this key. The picture's start replaces the
            // text's: text at 60.2 and a picture at 59.9 share key 60 and end up at 59.9.
            Mp4ChapterRecord& chapter = chapters[key];
            chapter.start = start;
            chapter.mimeType = std::move(mimeType);
            // Even when pictures are ignored, the chapter keeps the picture's start and MIME type.
            if (!ignorePictures) chapter.picture = ToVector(sample);
        });
    }
    Publish(chapters, file);
    return tracks.result;
}

}  // namespace KvMetaData

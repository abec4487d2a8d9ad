/*
 * Turns movie fragments into further chunks and samples of the tracks' tables. ReadMovieExtendsBox
 * has to store the tracks' defaults first, because a track fragment without a record there is
 * refused. One FragmentState then goes through the boxes of a moof: the track fragment header sets
 * its track, base offset and defaults, and the runs after it use them and move the data position
 * on. The sample total in MovieExtends spans all fragments and bounds what they may add.
 */
#include "mp4container/boxes/Fragments.h"

#include <bit>

#include "mp4container/BoxWalk.h"

namespace KvMetaData::Mp4 {
namespace {

namespace Tfhd {
constexpr uint32_t kBaseDataOffset = 0x1, kDescriptionIndex = 0x2, kDuration = 0x8, kSize = 0x10, kFlags = 0x20;
constexpr uint32_t kBaseIsMoof = 0x020000;
}  // namespace Tfhd

namespace Trun {
constexpr uint32_t kDataOffset = 0x1, kFirstSampleFlags = 0x4;
constexpr uint32_t kDuration = 0x100, kSize = 0x200, kFlags = 0x400, kCompositionOffset = 0x800;
constexpr uint32_t kSampleFields = kDuration | kSize | kFlags | kCompositionOffset;
}  // namespace Trun

constexpr uint32_t kNonSyncSample = 0x10000;
constexpr uint64_t kMaxPrefetch = 4 * MiB;

// base is where the offsets of runs count from, and current is where the next run's data starts if
// it gives no offset. Both are initialised from moofStart, which must stay declared before them.
struct FragmentState {
    uint64_t moofStart = 0;
    uint64_t base = moofStart;
    uint64_t current = moofStart;
    uint32_t trackId = 0;
    SampleDefaults defaults;
};

// `count` samples that are all alike.
struct SampleRun {
    uint32_t count;
    uint32_t duration;
    uint32_t size;
    uint32_t flags;
    std::optional<int32_t> compositionOffset;
};

Status ReadTrackFragmentHeader(BoxReader& in, FragmentState& state) {
    const uint32_t flags = in.U32Be();
    state.trackId = in.U32Be();
    const TrackExtendsRecord* extends = FindTrackExtends(in.file.root, state.trackId);
    if (!extends) return Status::NotFound;

    // An explicit offset wins over the moof flag. With neither, base stays where
    // ReadMovieFragmentBox put it: at the moof for the first track fragment, then wherever the
    // previous one's data ended.
    if (flags & Tfhd::kBaseDataOffset) {
        state.base = state.current = in.U64Be();
    } else if (flags & Tfhd::kBaseIsMoof) {
        state.base = state.current = state.moofStart;
    }
    state.defaults = extends->defaults;
    if (flags & Tfhd::kDescriptionIndex) in(state.defaults.descriptionIndex);
    if (flags & Tfhd::kDuration) in(state.defaults.duration);
    if (flags & Tfhd::kSize) in(state.defaults.size);
    if (flags & Tfhd::kFlags) in(state.defaults.flags);
    return Status::Ok;
}

// Only the first sample of a video track can start a table of sync samples or of composition offsets.
void AddSamples(SampleTable& table, bool isVideo, const SampleRun& run) {
    const uint32_t before = table.stsz->sampleCount;
    const bool startsVideo = isVideo && before == 0;
    table.stts->Append(run.count, run.duration);
    table.stsz->AddSamples(run.size, run.count);
    // Sample numbers start at 1: with 100 samples before it, a run of 2 adds 101 and 102.
    if (!(run.flags & kNonSyncSample) && (table.stss || startsVideo)) {
        for (uint32_t i = 1; i <= run.count; ++i) Ensure(table.stss).entries.push_back(before + i);
    }
    // Once the table exists it must cover each new sample, so runs without an offset add 0.
    if (table.ctts || (startsVideo && run.compositionOffset)) {
        Ensure(table.ctts).Append(run.count, run.compositionOffset.value_or(0));
    }
}

// A run of default samples takes no room in its box, so only the file's size limits its count.
bool ClaimSamples(ContainerFile& file, Track& track, uint32_t count) {
    uint64_t& total = file.root.moov->mvex->sampleCount;
    // A track's earlier samples count once, at its first run: 100 samples and runs of 30 and 20
    // give 130, then 150. This relies on the call coming before the run is added to the tables.
    if (!std::exchange(track.hasFragments, true)) total += TrackGetSampleCount(track);
    total += count;
    return total <= std::min<uint64_t>(file.io.FileSize(), INT32_MAX);
}

Status ReadTrackRunBox(BoxReader& in, FragmentState& state) {
    Track* track = ContainerFindTrack(in.file.root, state.trackId);
    if (!track || !in.file.root.moov->mvex) return Status::NotFound;
    const uint32_t flags = in.U32Be();
    const uint32_t count = in.U32Be();
    if (count == 0) return Status::Ok;
    SampleTable* table = TrackGetBox<BoxId::Stbl>(*track);
    if (!table || !table->IsComplete()) return Status::NotFound;

    // The offset is signed. The cast extends its sign and the addition wraps, so base 1000 with
    // -200 gives 800.
    if (flags & Trun::kDataOffset) state.current = state.base + uint64_t(in.I32Be());
    const uint32_t firstFlags = flags & Trun::kFirstSampleFlags ? in.U32Be() : state.defaults.flags;
    const size_t sampleSize = sizeof(uint32_t) * size_t(std::popcount(flags & Trun::kSampleFields));
    // Fields past the end would read as 0, so without this check a false count would add samples
    // that the box does not hold.
    if (sampleSize > 0 && !in.HasRoomFor(count, sampleSize)) return Status::Malformed;
    if (!ClaimSamples(in.file, *track, count)) return Status::Malformed;

    // The run becomes one chunk. Its offset is added first, because the entry below takes the new
    // count as its chunk number, starting at 1.
    table->stco->Edit().push_back(state.current);
    table->stsc->entries.push_back({uint32_t(table->stco->Count()), count, state.defaults.descriptionIndex});
    const bool isVideo = TrackGetBox<BoxId::Vmhd>(*track) != nullptr;
    for (uint32_t done = 0; done < count;) {
        // Without fields for each sample, a run is added in at most two steps, since only the
        // first sample's flags may differ: 50 samples go in as 1 and 49. The initialisers are
        // evaluated in order, so duration is read before size, as stored.
        SampleRun run{.count = sampleSize > 0 || done == 0 ? 1 : count - done,
                      .duration = flags & Trun::kDuration ? in.U32Be() : state.defaults.duration,
                      .size = flags & Trun::kSize ? in.U32Be() : state.defaults.size,
                      .flags = done == 0 ? firstFlags : state.defaults.flags};
        if (flags & Trun::kFlags) run.flags = in.U32Be();
        if (flags & Trun::kCompositionOffset) run.compositionOffset = in.I32Be();
        AddSamples(*table, isVideo, run);
        // Widened first, as the product may exceed 32 bits. The next run starts here if it has no
        // offset.
        state.current += uint64_t(run.size) * run.count;
        done += run.count;
    }
    return Status::Ok;
}

Status ReadTrackFragmentBox(ContainerFile& file, const BoxHeader& header, FragmentState& state) {
    return ForEachChild(file, header, Overrun::IsCut, [&](const BoxHeader& child) {
        if (!IsOneOf(child.type, "tfhd"_4cc, "trun"_4cc)) return Status::Ok;
        const auto read = child.type == "tfhd"_4cc ? ReadTrackFragmentHeader : ReadTrackRunBox;
        return ParseBody(file, child, [&](BoxReader& in) { return read(in, state); });
    });
}

// Version 1 has an 8-byte duration, others a 4-byte one. The movie header must already be present,
// or the duration is dropped.
void ReadFragmentDurationBox(BoxReader in) {
    VersionAndFlags full;
    in(full);
    const uint64_t duration = in.UBe(full.version == 1 ? 8 : 4);
    if (MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(in.file.root)) movie->SetDuration(duration);
}

void ReadTrackExtendsBox(BoxReader in, MovieExtends& box) {
    TrackExtendsRecord record;
    in(record.full, record.trackId);
    in(record.defaults.descriptionIndex, record.defaults.duration, record.defaults.size, record.defaults.flags);
    box.tracks.emplace(record.trackId, record);
}

}  // namespace

const TrackExtendsRecord* FindTrackExtends(const RootBox& root, uint32_t trackId) {
    const MovieExtends* box = MovieGetBox<BoxId::Mvex>(root);
    if (!box) return nullptr;
    const auto found = box->tracks.find(trackId);
    return found == box->tracks.end() ? nullptr : &found->second;
}

Status ReadMovieExtendsBox(ContainerFile& file, const BoxHeader& header, MovieExtends& box) {
    return ForEachChild(file, header, Overrun::IsCut, [&](const BoxHeader& child) {
        if (child.type == "mehd"_4cc) ReadFragmentDurationBox(ReadStartOfBody(file, child, 12));
        if (child.type == "trex"_4cc) ReadTrackExtendsBox(ReadStartOfBody(file, child, 24), box);
        return Status::Ok;
    });
}

Status ReadMovieFragmentBox(ContainerFile& file, const BoxHeader& header, RootBox&) {
    if (file.mode == ContainerMode::ReadHeaders) return Status::Ok;
    // With the header of the media data that follows, so that one read serves a whole fragment.
    file.io.Prefetch(std::min(file.io.LeftBefore(header.End()), kMaxPrefetch) + kLargeBoxHeaderSize);

    FragmentState state{.moofStart = header.start};
    return ForEachChild(file, header, Overrun::IsCut, [&](const BoxHeader& child) {
        if (child.type != "traf"_4cc) return Status::Ok;
        // Must come before the fragment's own header is read, which may replace it.
        state.base = state.current;
        return ReadTrackFragmentBox(file, child, state);
    });
}

}  // namespace KvMetaData::Mp4

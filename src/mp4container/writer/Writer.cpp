/*
 * Enters samples in a movie's tables as their bytes go into the media data, and completes the
 * tables at the end. ContainerWriteSample checks a sample, writes its bytes, then updates the open
 * chunk, the track's timing state and the sample tables, in that order. The open chunk lives in
 * file.writer and is shared by all tracks, so a change of track closes it. Durations are entered
 * one sample late, so ContainerFinalize must still time each written track's last sample before it
 * works out durations and rates.
 */
#include "mp4container/writer/Writer.h"

#include "base/Numbers.h"
#include "mp4container/BoxList.h"
#include "mp4container/writer/FileLayout.h"

namespace KvMetaData::Mp4 {
namespace {

// Half the signed range, so that adding a 32-bit offset or subtracting two composition times
// cannot overflow an int64_t.
constexpr uint64_t kLatestDecodeTime = INT64_MAX / 2;
// Neither group is 0, which in a track header means no alternatives, and they differ so that sound
// never competes with subtitles.
constexpr uint16_t kAudioGroup = 1;
constexpr uint16_t kSubtitleGroup = 2;

int64_t CompositionTime(const SampleWriteInfo& sample) {
    return int64_t(sample.decodeTime) + sample.compositionOffset;
}

// Closes the open chunk. Its position is already the last in the chunk table, so the chunk count
// is its number, from 1. A run is added only when the samples per chunk change: chunks of 10, 10
// and 4 give {1, 10, 1} and {3, 4, 1}. The count is zeroed first, so a second call does nothing.
void FlushChunk(ContainerFile& file) {
    const uint32_t count = std::exchange(file.writer.chunkSamples, 0);
    const Track* track = ContainerFindTrack(file.root, file.writer.chunkTrackId);
    if (count == 0 || !track) return;
    auto& runs = TrackGetBox<BoxId::Stsc>(*track)->entries;
    if (runs.empty() || runs.back().samplesPerChunk != count || runs.back().descriptionIndex != 1) {
        runs.push_back({uint32_t(TrackGetChunkCount(*track)), count, 1});
    }
}

// The old chunk must be closed before the new position is pushed, or it would be numbered one too
// high. A PCM write of many frames can take a chunk past the maximum, which is tested before
// adding.
void AddToChunk(ContainerFile& file, const Track& track, uint64_t position, uint32_t count) {
    WriterState& writer = file.writer;
    if (writer.chunkTrackId != TrackGetId(track) || writer.chunkSamples >= writer.maxSamplesPerChunk) FlushChunk(file);
    // Readers find the chunk's later samples by adding up sizes, so they must lie back to back.
    if (writer.chunkSamples == 0) TrackGetBox<BoxId::Stco>(track)->Edit().push_back(position);
    writer.chunkTrackId = TrackGetId(track);
    writer.chunkSamples += count;
}

// The tables of a PCM track count single frames.
bool IsPcm(const Track& track) {
    const SampleEntry* entry = TrackGetSampleEntry(track);
    return entry && entry->format == "twos"_4cc;
}

// For PCM a duration of 1024 becomes 1024 frames of duration 1, and 0 adds nothing. Other tracks
// get one entry even for 0.
void AppendDuration(Track& track, uint32_t duration) {
    SampleTimeTable& times = *TrackGetBox<BoxId::Stts>(track);
    if (!track.writeState->isPcm) return times.Append(1, duration);
    if (duration > 0) times.Append(duration, 1);
}

// Must run before AddToTables counts the sample, or wasEmpty would be false for a new track. Equal
// largest and second largest times mean that no second is known yet.
void StartTrack(const ContainerFile& file, Track& track, const SampleWriteInfo& sample) {
    const int64_t composition = CompositionTime(sample);
    Ensure(track.writeState) = {.isPcm = IsPcm(track),
                                .wasEmpty = TrackGetSampleCount(track) == 0,
                                .firstDecodeTime = sample.decodeTime,
                                .lastDecodeTime = sample.decodeTime,
                                .smallestComposition = composition,
                                .secondLargestComposition = composition,
                                .largestComposition = composition,
                                .durationOfLargest = sample.duration};
    if (!track.writeState->wasEmpty) return;

    EditList& edits = Ensure(Ensure(track.edts).elst) = {};
    // The table of durations has no start time, so a late start becomes an empty edit in the
    // movie's time scale: decode time 180000 at 90000 a second, with a movie scale of 1000, gives
    // 2000.
    if (sample.decodeTime > 0) {
        const uint64_t delay = MulDiv(sample.decodeTime, file.root.moov->mvhd->timeScale, track.mdia->mdhd->timeScale);
        edits.AddEntry({.segmentDuration = delay, .mediaTime = Edit::kEmpty});
    }
    edits.AddEntry({});
}

// A sample's duration is known only when the next one comes.
void ContinueTrack(Track& track, const SampleWriteInfo& sample) {
    TrackWriteState& state = *track.writeState;
    // The cast loses nothing, because CheckDecodeTime has refused times that go back or jump
    // beyond 32 bits.
    AppendDuration(track, uint32_t(sample.decodeTime - std::exchange(state.lastDecodeTime, sample.decodeTime)));

    const int64_t composition = CompositionTime(sample);
    state.smallestComposition = std::min(state.smallestComposition, composition);
    // Times 0, 3000, 1000, 2000 end as largest 3000 and second 2000. The equality test below lets
    // a smaller time replace the starting value: after 3000 alone, 1000 becomes the second.
    if (composition > state.largestComposition) {
        state.secondLargestComposition = std::exchange(state.largestComposition, composition);
        state.durationOfLargest = sample.duration;
    } else if (composition > state.secondLargestComposition ||
               state.secondLargestComposition == state.largestComposition) {
        state.secondLargestComposition = composition;
    }
}

// The two optional tables are made when a sample first needs them, and then cover the samples before it too.
void AddToTables(Track& track, const SampleWriteInfo& sample, uint32_t size, uint32_t count) {
    SampleTable& table = *TrackGetBox<BoxId::Stbl>(track);
    const uint32_t before = table.stsz->sampleCount;
    table.stsz->AddSamples(size, count);

    // Without 'stss' all samples count as sync samples, so the first that is not one creates the
    // table. If samples 1 and 2 are sync and 3 is not, it starts as 1, 2; a sync fourth adds 4.
    if (!table.stss && !sample.isSync && IsVisual(TrackGetHandlerType(track))) {
        Ensure(table.stss);
        for (uint32_t number = 1; number <= before; ++number) table.stss->entries.push_back(number);
    }
    if (table.stss && sample.isSync) table.stss->entries.push_back(before + 1);

    // Three samples without an offset and a fourth with 2000 give the runs (3, 0) and (1, 2000).
    if (!table.ctts && sample.compositionOffset != 0 && before > 0) Ensure(table.ctts).Append(before, 0);
    if (table.ctts || sample.compositionOffset != 0) Ensure(table.ctts).Append(count, sample.compositionOffset);
    // Offsets are unsigned in version 0 of 'ctts' and signed in version 1.
    if (sample.compositionOffset < 0) table.ctts->full.version = 1;
}

// Before the first write, the lower limit is the end of the track's existing samples. The gap is
// limited once there is a state, as ContinueTrack then stores it as a 32-bit duration.
Status CheckDecodeTime(const Track& track, uint64_t time) {
    const TrackWriteState* state = track.writeState.get();
    const uint64_t last =
        state ? state->lastDecodeTime : TrackGetBox<BoxId::Stts>(track)->GetDecodeTime(TrackGetSampleCount(track));
    if (time < last) return Status::WrongState;
    return time > kLatestDecodeTime || (state && time - last > UINT32_MAX) ? Status::BadArgument : Status::Ok;
}

// As long as it takes to make the decode times span as much as the composition times do.
uint32_t LastSampleDuration(const TrackWriteState& state) {
    const int64_t gap = state.largestComposition - state.secondLargestComposition;
    const int64_t shownLast =
        state.durationOfLargest != 0 ? state.durationOfLargest : Saturate<uint32_t>(std::max<int64_t>(gap, 1));
    const int64_t duration = state.largestComposition - state.smallestComposition + shownLast -
                             int64_t(state.lastDecodeTime - state.firstDecodeTime);
    // A result one unit short of the caller's duration yields to it: 1000 becomes 1001 when the
    // caller gave 1001.
    return Saturate<uint32_t>(duration <= 0 || duration + 1 == state.durationOfLargest ? shownLast : duration);
}

void FinishTrack(Track& track) {
    const TrackWriteState& state = *track.writeState;
    StssDropIfAllSync(track);
    if (state.wasEmpty) {
        // Comes before the test for 'ctts', which it may remove. If offsets remain, the edit skips
        // to the first shown time: decode time 0 and smallest composition 2000 give a media time
        // of 2000. StartTrack made the edit list, as the track was empty.
        CttsDropIfSingle(track);
        const int64_t delay = state.smallestComposition - int64_t(state.firstDecodeTime);
        if (delay > 0 && TrackGetBox<BoxId::Ctts>(track)) track.edts->elst->SetMediaTime(delay);
    }
    AppendDuration(track, LastSampleDuration(state));
    track.tkhd->MarkModified();
    track.mdia->mdhd->MarkModified();
}

void StoreProfileRates(const Track& track, TrackProfile& row) {
    row.attributes |= TrackProfile::kRatesFilledIn;
    row.avgKbps = TrackGetBitRate(track) / 1000;
    row.maxKbps = TrackGetPeakBitRate(track) / 1000;
}

void StoreProfileRates(const RootBox& root, ProfileBox& profile) {
    for (AudioProfile& row : profile.audio) {
        if (const Track* track = ContainerFindTrack(root, row.trackId)) StoreProfileRates(*track, row);
    }
    for (VideoProfile& row : profile.video) {
        const Track* track = ContainerFindTrack(root, row.trackId);
        const SampleTimeTable* times = track ? TrackGetBox<BoxId::Stts>(*track) : nullptr;
        if (!times) continue;
        StoreProfileRates(*track, row);
        const MediaHeader& media = *track->mdia->mdhd;
        // 250 samples over 250000 units at 25000 a second give 25 * kFixedOne. The highest rate
        // comes from the shortest duration.
        const uint64_t fixedScale = uint64_t(media.timeScale) * kFixedOne;
        row.avgFrameRate = Saturate<uint32_t>(MulDiv(TrackGetSampleCount(*track), fixedScale, media.duration));
        row.maxFrameRate = Saturate<uint32_t>(MulDiv(1, fixedScale, times->MinDelta()));
    }
}

// A player plays one of several tracks of a kind: the first independent one, with those that build on it.
void GroupAlternatives(const RootBox& root, std::initializer_list<HandlerType> types, uint16_t group) {
    const auto isDependent = [](const Track* track) {
        return track->tref && track->tref->type == ReferenceType::Depends;
    };
    std::vector<Track*> tracks;
    for (const auto& track : ContainerTracks(root)) {
        if (Contains(types, TrackGetHandlerType(*track))) tracks.push_back(track.get());
    }
    if (std::ssize(tracks) - std::ranges::count_if(tracks, isDependent) < 2) return;

    const Track* chosen = *std::ranges::find_if_not(tracks, isDependent);
    for (Track* track : tracks) {
        track->tkhd->alternateGroup = group;
        const bool plays =
            track == chosen || (isDependent(track) && Contains(track->tref->trackIds, TrackGetId(*chosen)));
        if (!plays) track->tkhd->full.flags &= ~TrackHeader::kEnabled;
    }
}

}  // namespace

// Refused once there are samples, because their times are counted in the old time scale. All
// checks precede the first change.
Status ContainerSetTrackDecoderConfig(ContainerFile& file, uint32_t trackId, uint32_t timeScale, Bytes config) {
    if (trackId == 0 || timeScale == 0 || config.empty()) return Status::BadArgument;
    const Track* track = ContainerFindTrack(file.root, trackId);
    if (!track || !TrackGetBox<BoxId::Mdhd>(*track)) return Status::NotFound;
    if (TrackGetSampleCount(*track) > 0) return Status::WrongState;
    EsDescriptor* descriptor = Below(TrackGetSampleEntry(*track), &SampleEntry::esds);
    if (!descriptor) return Status::NotFound;
    descriptor->decoderSpecificInfo = ToVector(config);
    track->mdia->mdhd->timeScale = timeScale;
    return Status::Ok;
}

// All argument and state checks come before WriteMediaData, so a refused sample adds no bytes, and
// a failed write leaves the tables untouched.
Status ContainerWriteSample(ContainerFile& file, uint32_t trackId, const SampleWriteInfo& sample) {
    if (!file.AcceptsWrites()) return Status::WrongState;
    Track* track = ContainerFindTrack(file.root, trackId);
    const SampleTable* table = track ? TrackGetBox<BoxId::Stbl>(*track) : nullptr;
    if (!table || !table->IsComplete()) return Status::NotFound;
    if (const Status status = CheckDecodeTime(*track, sample.decodeTime); Failed(status)) return status;

    const bool isPcm = IsPcm(*track);
    // A PCM write's duration is its number of frames, so it must not be 0; other tracks may pass
    // 0.
    const uint32_t count = isPcm ? sample.duration : 1;
    if (!sample.data.data() || sample.data.size() > UINT32_MAX || count == 0) return Status::BadArgument;
    uint64_t position = 0;
    if (const Status status = WriteMediaData(file, sample.data, position); Failed(status)) return status;

    AddToChunk(file, *track, position, count);
    if (track->writeState) {
        ContinueTrack(*track, sample);
    } else {
        StartTrack(file, *track, sample);
    }
    AddToTables(*track, sample, isPcm ? 1 : uint32_t(sample.data.size()), count);
    return Status::Ok;
}

Status ContainerFinalize(ContainerFile& file) {
    if (!file.AcceptsWrites()) return Status::WrongState;
    FlushChunk(file);
    for (const auto& track : ContainerTracks(file.root)) {
        if (track->writeState) FinishTrack(*track);
    }
    // The profile's frame rates divide by the media duration, so durations are updated first.
    if (const Status status = ContainerUpdateDurations(file); Failed(status)) return status;

    for (const auto& track : ContainerTracks(file.root)) TrackStoreRates(*track);
    if (file.root.profile) StoreProfileRates(file.root, *file.root.profile);
    if (file.writer.movieChanged) file.root.moov->mvhd->MarkModified();
    GroupAlternatives(file.root, {HandlerType::Sound}, kAudioGroup);
    GroupAlternatives(file.root, {HandlerType::Subpicture, HandlerType::Subtitle, HandlerType::Text}, kSubtitleGroup);
    file.writer.finalised = true;
    return Status::Ok;
}

SizeEstimate ContainerEstimateSizes(const ContainerFile& file) {
    BoxWriter fileType(file);
    if (file.root.ftyp) fileType.Box("ftyp"_4cc, [&] { return WriteFileTypeBox(fileType, *file.root.ftyp); });
    SizeEstimate sizes{.fileTypeSize = fileType.Size(),
                       .headersSize = fileType.Size() + BoxChildrenSize(file, file.root, ChildrenOf<RootBox>())};
    for (const auto& track : ContainerTracks(file.root)) sizes.mediaSize += TrackGetTotalBytes(*track);
    return sizes;
}

uint64_t TrackEstimateTimeTableSize(const Track& track) {
    // The worst case is a run for each sample, with a 32-bit count and a 32-bit duration. Widening
    // first keeps the product from wrapping.
    return uint64_t(TrackGetSampleCount(track)) * 8;
}

// Runs (3, 100) and (2, 50) become (2, 100) and (3, 50), so the fourth sample starts at 250
// instead of 300.
void ContainerShiftSubpictureTimes(ContainerFile& file) {
    for (const auto& track : ContainerTracks(file.root)) {
        SampleTimeTable* times = TrackGetBox<BoxId::Stts>(*track);
        if (times && TrackGetHandlerType(*track) == HandlerType::Subpicture) times->MoveFirstToLast();
    }
}

}  // namespace KvMetaData::Mp4

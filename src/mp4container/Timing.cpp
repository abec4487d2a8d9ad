/*
 * Works out durations and bit rates and stores them in the headers. ContainerUpdateDurations goes
 * from the inside out: first a track's media duration, then that time in the movie's scale,
 * corrected by the edit list, and last the longest track as the movie's length. TrackGetBitRate
 * divides by the stored media duration, so the durations have to be up to date before
 * TrackStoreRates.
 */
#include "mp4container/Timing.h"

#include "base/Numbers.h"

namespace KvMetaData::Mp4 {
namespace {

// More than 536870911 bytes would not fit in 32 bits once turned into bits.
uint32_t BitsOrZero(uint64_t bytes) {
    return bytes > UINT32_MAX / 8 ? 0 : uint32_t(bytes * 8);
}

uint64_t MediaDuration(const SampleTimeTable& times, const CompositionOffsetTable* offsets) {
    int64_t smallest = INT64_MAX, largest = INT64_MIN;
    uint64_t count = 0;
    const int64_t decodeEnd = ForEachTimeRun(times, offsets, [&](const TimeRun& run) {
        smallest = std::min(smallest, run.first);
        largest = std::max(largest, run.Last());
        count += run.count;
    });
    if (!offsets) return uint64_t(decodeEnd);
    // One sample would make the division below one by zero, and with none smallest and largest
    // still hold their starting limits.
    if (count < 2) return 0;

    // The sample shown last is taken to stay for the mean distance between two samples.
    const auto span = uint64_t(largest - smallest);
    const uint64_t duration = span + span / (count - 1);
    // With one constant distance the result is rounded to a multiple of it. Three samples 1000
    // apart, shown from 0 to 2001, give 2001 + 1000 = 3001 and so 3000.
    const uint64_t delta = times.HasSeveralEntries() ? 0 : times.entries.front().value;
    return delta == 0 ? duration : (duration + delta / 2) / delta * delta;
}

// An edit of duration 0 plays the media to its end, as in a file that was still being written.
uint64_t EditedDuration(const EditList& list, uint64_t mediaDuration) {
    uint64_t total = 0;
    for (const Edit& edit : list.entries) {
        total += edit.segmentDuration == 0 && !edit.IsEmpty() ? mediaDuration : edit.segmentDuration;
    }
    return total != 0 ? total : mediaDuration;
}

// Walks the decode times of a table one sample at a time.
class SampleClock {
public:
    explicit SampleClock(const SampleTimeTable& table) : m_runs(table.entries) {}

    uint32_t Index() const { return m_index; }
    uint64_t Time() const { return m_time; }

    void Advance() {
        // Entries with a count of 0 are passed over. Once the entries are used up, m_run keeps the
        // last value, so later samples go on at that distance.
        for (; m_run.count == 0 && !m_runs.empty(); m_runs = m_runs.subspan(1)) m_run = m_runs.front();
        if (m_run.count > 0) --m_run.count;
        m_time += m_run.value;
        ++m_index;
    }

private:
    std::span<const SampleTimeTable::Run> m_runs;
    SampleTimeTable::Run m_run;
    uint32_t m_index = 0;
    uint64_t m_time = 0;
};

}  // namespace

void TrackComputeMediaDuration(Track& track) {
    const SampleTimeTable* times = TrackGetBox<BoxId::Stts>(track);
    MediaHeader* media = TrackGetBox<BoxId::Mdhd>(track);
    if (times && media) media->SetDuration(MediaDuration(*times, TrackGetBox<BoxId::Ctts>(track)));
}

Status ContainerUpdateDurations(ContainerFile& file) {
    MovieHeader* movie = MovieGetBox<BoxId::Mvhd>(file.root);
    if (!movie) return Status::NotFound;

    uint64_t longest = 0;
    for (const auto& track : ContainerTracks(file.root)) {
        const MediaHeader* media = TrackGetBox<BoxId::Mdhd>(*track);
        if (!track->tkhd || !media) return Status::NotFound;
        // Opening just the headers brings no sample tables, so the stored media duration is kept.
        if (file.mode != ContainerMode::ReadHeaders) TrackComputeMediaDuration(*track);

        uint64_t duration = MulDiv(media->duration, movie->timeScale, media->timeScale);
        if (EditList* edits = TrackGetBox<BoxId::Elst>(*track)) {
            // The edit of a track being written, or of an AVI file, follows the media; other edit
            // lists stay as they are. EditedDuration has to see the new value, so this comes
            // first.
            if (track->writeState || file.kind == ContainerFileKind::Avi) edits->SetSegmentDuration(duration);
            duration = EditedDuration(*edits, duration);
        }
        track->tkhd->SetDuration(duration);
        longest = std::max(longest, duration);
    }
    movie->SetDuration(longest);
    return Status::Ok;
}

uint32_t TrackGetBitRate(const Track& track) {
    const MediaHeader* media = TrackGetBox<BoxId::Mdhd>(track);
    return media ? BitsOrZero(MulDiv(TrackGetTotalBytes(track), media->timeScale, media->duration)) : 0;
}

uint32_t TrackGetPeakBitRate(const Track& track) {
    const MediaHeader* media = TrackGetBox<BoxId::Mdhd>(track);
    const SampleTimeTable* times = TrackGetBox<BoxId::Stts>(track);
    const SampleSizeTable* sizes = TrackGetBox<BoxId::Stsz>(track);
    // A time scale above 0 makes the inner loop add a sample before its size is taken off again.
    // With 0, bytes could wrap and the walk might not end.
    if (!media || !times || !sizes || media->timeScale == 0) return 0;

    const uint32_t count = std::min(sizes->sampleCount, sizes->walkLimit);
    SampleClock first(*times), next(*times);
    uint64_t bytes = 0, peak = 0;
    // Once the last sample is in, later windows can only lose bytes, so the peak is known.
    while (next.Index() < count) {
        const uint32_t firstSize = sizes->GetSize(first.Index());
        first.Advance();
        for (; next.Index() < count && next.Time() < first.Time() + media->timeScale; next.Advance()) {
            bytes += sizes->GetSize(next.Index());
        }
        peak = std::max(peak, bytes);
        bytes -= firstSize;
    }
    return BitsOrZero(peak);
}

void TrackStoreRates(Track& track) {
    constexpr uint32_t kLargestEsdsBuffer = 0xFFFFFF;
    SampleEntry* entry = TrackGetSampleEntry(track);
    if (!entry || (!entry->esds && !entry->btrt)) return;
    const BitRateBox rates{TrackGetLargestSampleSize(track), TrackGetPeakBitRate(track), TrackGetBitRate(track)};
    if (entry->btrt) *entry->btrt = rates;
    if (entry->esds) {
        // The buffer size in 'esds' has 24 bits, while 'btrt' above gets the full number.
        entry->esds->bufferSize = std::min(rates.bufferSize, kLargestEsdsBuffer);
        entry->esds->maxBitRate = rates.maxBitRate;
        entry->esds->avgBitRate = rates.avgBitRate;
    }
}

}  // namespace KvMetaData::Mp4

// Durations and bit rates, worked out from the sample tables rather than taken from the headers.
#pragma once

#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {

/// Samples that follow each other at one distance, in composition time.
struct TimeRun {
    int64_t first = 0;
    uint32_t delta = 0;
    uint32_t count = 0;  // never 0

    int64_t Last() const { return first + int64_t(count - 1) * delta; }
};

/// Visits all samples in decode order, a run at a time; gives the decode time after the last one.
int64_t ForEachTimeRun(const SampleTimeTable& times, const CompositionOffsetTable* offsets, const auto& visit) {
    constexpr uint64_t kLatestTime = INT64_MAX / 2;  // a table that goes beyond it is nonsense, and ends there
    using OffsetRun = CompositionOffsetTable::Run;
    std::span<const OffsetRun> offsetRuns;
    if (offsets) offsetRuns = offsets->entries;

    OffsetRun offset;
    uint64_t time = 0;
    for (auto [left, delta] : times.entries) {
        if (uint64_t(left) * delta > kLatestTime - time) break;
        while (left > 0) {
            for (; offset.count == 0 && !offsetRuns.empty(); offsetRuns = offsetRuns.subspan(1)) offset = offsetRuns[0];
            if (offset.count == 0) offset = {.count = UINT32_MAX};
            const uint32_t count = std::min(left, offset.count);
            visit(TimeRun{int64_t(time) + offset.value, delta, count});
            time += uint64_t(count) * delta;
            left -= count;
            offset.count -= count;
        }
    }
    return int64_t(time);
}

/// Stores the result in 'mdhd'.
void TrackComputeMediaDuration(Track& track);
/// Of every track and of the movie, which is as long as its longest track.
Status ContainerUpdateDurations(ContainerFile& file);

/// Bits per second; 0 when the rate is unknown or does not fit.
uint32_t TrackGetBitRate(const Track& track);
/// Of the fullest second.
uint32_t TrackGetPeakBitRate(const Track& track);
/// Stores the largest sample size and both rates in the 'esds' and 'btrt' boxes that the first sample entry has.
void TrackStoreRates(Track& track);

}  // namespace KvMetaData::Mp4

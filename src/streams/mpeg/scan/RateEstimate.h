// The byte rate of a whole multiplex, from measurements of its beginning and its end.
#pragma once

#include "streams/mpeg/scan/TimingProbes.h"

namespace KvMetaData::Mpeg {

struct MpegEdgeTimings {
    MpegTimingAccumulator begin;
    std::optional<MpegTimingAccumulator> end;
};

/// Rates are in bytes per second, 0 when unknown.
struct MpegRateEstimate {
    uint64_t beginRate = 0;
    uint64_t endRate = 0;
    bool trusted = false;  // the time stamps span the whole data
    uint64_t rate = 0;
    uint32_t beginDeviation = 0;  // from `rate`, in percent up to 100
    uint32_t endDeviation = 0;
};

/// Whether a multiplex of this kind could run at this rate.
bool MpegIsPlausibleByteRate(const MpegContainerInfo& container, uint64_t bytes, uint64_t ticks);

MpegRateEstimate MpegEstimateRate(const MpegEdgeTimings& edges, uint64_t size, const MpegContainerInfo& container);

/// Whether the time stamps are missing or do not run with the clock.
bool MpegTimingDisagrees(const MpegEdgeTimings& pts, const MpegEdgeTimings& clock);

/// The most bytes worth reading for one sample of the rate.
uint64_t MpegSampleBudget(const MpegRateEstimate& estimate, uint64_t size);

// In these a rate of 0 is no entry, and dropping one sets it to 0.
void MpegDropSmallestRate(std::span<uint64_t> rates);
void MpegDropLargestRate(std::span<uint64_t> rates);
uint64_t MpegMeanOfRates(std::span<const uint64_t> rates);

}  // namespace KvMetaData::Mpeg

/*
 * Estimates bytes per second from how far time moved over a known number of bytes.
 * MpegEstimateRate divides the whole size by the time between the first and last stamps when that
 * gives a believable rate, and otherwise falls back on the rates measured at the edges. Its
 * deviations then guide MpegSampleBudget, while the drop and mean functions average a set of
 * rates. MpegTimingDisagrees compares time stamps with clock references at both edges. Throughout,
 * a rate of 0 means unknown.
 */
#include "streams/mpeg/scan/RateEstimate.h"

#include "base/Table.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr uint64_t kMinByteRate = 8000;
constexpr uint64_t kMaxByteRate = 6'750'000;
constexpr uint64_t kMaxPvaByteRate = 1'000'000;

struct ProfileLimit {
    MpegProfile profile;
    uint64_t byteRate;
};

constexpr ProfileLimit kProfileLimits[] = {{MpegProfile::Vcd, 194'300},
                                           {MpegProfile::Svcd, 347'250},
                                           {MpegProfile::XVcd, 582'900},
                                           {MpegProfile::XSvcd, 1'041'750}};

struct MuxRateLimit {
    uint32_t muxBitRate;
    uint64_t byteRate;
};

// The limit is not simply an eighth of the mux rate: 10'080'000 / 8 is 1'260'000, but 30'240'000 /
// 8 would be 3'780'000.
constexpr MuxRateLimit kMuxRateLimits[] = {{10'080'000, 1'260'000}, {30'240'000, 4'568'750}};  // DVD, HD DVD

uint64_t ByteRateLimit(const MpegContainerInfo& container) {
    if (container.kind == MpegContainerKind::Pva) return kMaxPvaByteRate;
    if (container.kind != MpegContainerKind::Program) return kMaxByteRate;
    // A matching profile wins over the mux rate.
    if (const auto* row = FindRow(kProfileLimits, &ProfileLimit::profile, container.profile)) return row->byteRate;
    if (const auto* row = FindRow(kMuxRateLimits, &MuxRateLimit::muxBitRate, container.bitRate)) return row->byteRate;
    return kMaxByteRate;
}

/// A duration of 1 stands for a single time stamp, which measures nothing.
uint64_t RateOf(const MpegTimingAccumulator& measured) {
    return measured.duration < 2 ? 0 : ByteRate(measured.bytes, measured.duration);
}

uint64_t PlausibleRate(const MpegContainerInfo& container, uint64_t size, uint64_t span) {
    return MpegIsPlausibleByteRate(container, size, span) ? ByteRate(size, span) : 0;
}

uint64_t RateOverSpan(const MpegContainerInfo& container, uint64_t size, uint64_t first, uint64_t last) {
    return first < last && last != kUnset ? PlausibleRate(container, size, last - first) : 0;
}

uint64_t RateOverWrappedSpan(const MpegContainerInfo& container, uint64_t size, uint64_t first, uint64_t last) {
    if (container.kind != MpegContainerKind::Transport || !HasWrapped(first, last)) return 0;
    // Adding before subtracting keeps the unsigned value from going below zero: a stretch from 100
    // ticks before the wrap to 50 after it gives 150.
    return PlausibleRate(container, size, last + kWrapTicks - first);
}

uint32_t Deviation(uint64_t rate, uint64_t edgeRate) {
    // Relative to `rate` and cut to whole percent: 1000 against 800 gives 20, against 996 gives 0,
    // and against 3000 the cap of 100.
    return rate == 0 ? 0 : uint32_t(std::min(100.0, double(Distance(rate, edgeRate)) * 100 / double(rate)));
}

bool AreFarApart(const MpegTimingAccumulator& a, const MpegTimingAccumulator& b) {
    constexpr uint64_t kMaxDistance = 2 * kSecond;
    return a.bytes != 0 && b.bytes != 0 &&
           (Distance(a.range.firstTime, b.range.firstTime) > kMaxDistance ||
            Distance(a.range.lastTime, b.range.lastTime) > kMaxDistance);
}

bool LacksTimes(const MpegTimingAccumulator& measured) {
    return measured.range.firstTime == kUnset || measured.range.lastTime == kUnset;
}

/// Whether the distance between time stamps and clock has changed from the beginning to the end.
bool Drifts(const MpegEdgeTimings& pts, const MpegEdgeTimings& clock, uint64_t MpegTimeRange::*time) {
    if (clock.begin.range.*time == kUnset || clock.end->range.*time == kUnset) return false;
    // A constant offset is no drift. Offsets of 0.5 s at the beginning and 1.2 s at the end differ
    // by 0.7 s and pass; with 2 s at the end the difference is 1.5 s. The caller has checked that
    // both ends are set.
    const uint64_t atBegin = Distance(pts.begin.range.*time, clock.begin.range.*time);
    const uint64_t atEnd = Distance(pts.end->range.*time, clock.end->range.*time);
    return Distance(atBegin, atEnd) > kSecond;
}

uint64_t BytesOf(const MpegEdgeTimings& edges) {
    return edges.begin.bytes + (edges.end ? edges.end->bytes : 0);
}

}  // namespace

bool MpegIsPlausibleByteRate(const MpegContainerInfo& container, uint64_t bytes, uint64_t ticks) {
    const uint64_t rate = ByteRate(bytes, ticks);
    return rate >= kMinByteRate && rate <= ByteRateLimit(container);
}

MpegRateEstimate MpegEstimateRate(const MpegEdgeTimings& edges, uint64_t size, const MpegContainerInfo& container) {
    const MpegTimingAccumulator& begin = edges.begin;
    MpegRateEstimate estimate{.beginRate = RateOf(begin)};
    // Without a usable end the beginning stands for both, so the two deviations come out equal.
    estimate.endRate = edges.end && edges.end->duration >= 2 ? RateOf(*edges.end) : estimate.beginRate;

    const uint64_t first = begin.range.firstTime;
    const uint64_t last = edges.end.value_or(begin).range.lastTime;
    const uint64_t overSpan = RateOverSpan(container, size, first, last);
    const uint64_t overWrap = RateOverWrappedSpan(container, size, first, last);
    if (overWrap != 0 || (overSpan != 0 && edges.end)) {
        estimate.rate = std::max(overSpan, overWrap);
        estimate.trusted = true;
    } else {
        // The beginning alone can be trusted if it holds at least nine tenths of the data, such as
        // 900 bytes of 1000, or if its range begins and ends at the same position.
        const bool coversData =
            begin.range.firstPosition == begin.range.lastPosition || begin.bytes >= MulDiv(size, 9, 10);
        estimate.rate = std::max(estimate.beginRate, estimate.endRate);
        estimate.trusted = overSpan != 0 && coversData;
    }
    estimate.beginDeviation = Deviation(estimate.rate, estimate.beginRate);
    estimate.endDeviation = Deviation(estimate.rate, estimate.endRate);
    return estimate;
}

bool MpegTimingDisagrees(const MpegEdgeTimings& pts, const MpegEdgeTimings& clock) {
    if (LacksTimes(pts.begin) || AreFarApart(pts.begin, clock.begin)) return true;
    if (BytesOf(pts) == 0 && BytesOf(clock) != 0) return true;
    // Without both ends nothing can drift, so agreement at the beginning is enough.
    if (!pts.end || !clock.end) return false;
    return LacksTimes(*pts.end) || AreFarApart(*pts.end, *clock.end) || Drifts(pts, clock, &MpegTimeRange::firstTime) ||
           Drifts(pts, clock, &MpegTimeRange::lastTime);
}

uint64_t MpegSampleBudget(const MpegRateEstimate& estimate, uint64_t size) {
    constexpr uint64_t kBlindBudget = 512 * KiB;

    // The edge closer to the estimate sets the base rate, but a beginning with deviation 0 leaves
    // the choice to the end.
    const bool beginIsTypical = estimate.beginDeviation != 0 && estimate.beginDeviation <= estimate.endDeviation;
    const uint64_t baseRate = beginIsTypical ? estimate.beginRate : estimate.endRate;
    // Ten times the base rate, but no more than the estimate: with 20'000 and 500'000 the budget
    // is 200'000. A 0 falls through to the line below.
    if (const uint64_t budget = std::min(MulDiv(baseRate, 10, 1), estimate.rate)) return budget;
    return estimate.rate != 0 ? estimate.rate : std::min(kBlindBudget, size);
}

void MpegDropSmallestRate(std::span<uint64_t> rates) {
    // Entries of 0 rank last, so that dropping twice takes two different entries. If nothing but
    // zeros is left, setting one to 0 changes nothing.
    const auto smallest = std::ranges::min_element(rates, {}, [](uint64_t rate) { return rate != 0 ? rate : kUnset; });
    if (smallest != rates.end()) *smallest = 0;
}

void MpegDropLargestRate(std::span<uint64_t> rates) {
    if (!rates.empty()) *std::ranges::max_element(rates) = 0;
}

uint64_t MpegMeanOfRates(std::span<const uint64_t> rates) {
    // 128 bits wide, because a sum of 64-bit rates can overflow 64 bits.
    __uint128_t sum = 0;
    size_t count = 0;
    for (const uint64_t rate : rates) {
        sum += rate;
        count += rate != 0;
    }
    return count == 0 ? 0 : uint64_t(sum / count);
}

}  // namespace KvMetaData::Mpeg

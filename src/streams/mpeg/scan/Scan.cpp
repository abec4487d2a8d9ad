/*
 * Runs the whole scan of a multiplex and writes the programs' times and positions and the bit rate
 * into the parser context. Discovery reads the beginning; the timing probes then measure that
 * stretch, one near the end and, at greater depth, samples between them. Time stamps and clock
 * references are measured side by side until ChooseTiming settles on one. Measurements and the
 * context's programs share their indexes, so the program list must not change once measuring has
 * begun. Depth 0 measures only the beginning, 1 adds the end, and from 2 on samples may follow.
 */
#include "streams/mpeg/scan/Scan.h"

#include <numeric>

#include "streams/mpeg/Programs.h"
#include "streams/mpeg/demux/ContainerProbe.h"
#include "streams/mpeg/scan/Discovery.h"
#include "streams/mpeg/scan/RateEstimate.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr uint64_t kMinTailBitRate = 512 * KiB;
// Also bounds the shift in EstimateByteRate: a depth of 16 gives 2^15 = 32'768 samples.
constexpr uint32_t kMaxDepth = 16;

/// What one kind of timing probe has measured: time stamps, or clock references.
struct Measurement {
    MpegProbeKind kind;
    MpegEdgeTimings edges;
    std::vector<MpegProgramInfo> programs;  // copies, in the order of the parser's
    size_t reference = 0;                   // the program that the edges are from
    uint64_t largestBitRate = kMinTailBitRate;
};

/// The mean of the middle third.
uint64_t TrimmedMean(std::vector<uint64_t> rates) {
    // The drop functions take 0 for no entry, so a rate of 0 must become 1 to count. {0, 300, 320,
    // 900} then loses the 1 and the 900, which leaves a mean of 310.
    for (uint64_t& rate : rates) rate = std::max<uint64_t>(rate, 1);
    for (size_t i = 0; i < rates.size() / 3; ++i) MpegDropSmallestRate(rates);
    for (size_t i = 0; i < rates.size() / 3; ++i) MpegDropLargestRate(rates);
    return MpegMeanOfRates(rates);
}

class Scan {
public:
    Scan(MpegParserContext& context, uint32_t depth)
        : m_context(context),
          m_probes(context),
          m_depth(std::min(depth, kMaxDepth)),
          m_size(MpegInputGetSize(context.input)),
          m_isPva(context.container.kind == MpegContainerKind::Pva) {}

    MpegResult Run(uint64_t discoverySpan) {
        if (const MpegResult result = Discover(discoverySpan)) return result;
        MeasureBeginning();
        // Discovery that read up to the end leaves nothing more to measure.
        if (m_depth >= 1 && m_discoveryEnd < m_size) MeasureEnd();

        const Measurement& chosen = ChooseTiming();
        TakeProgramTimings(chosen);
        uint64_t byteRate = 0;
        if (const MpegResult result = EstimateByteRate(chosen, byteRate)) return result;
        // TrimmedMean turns 0 into 1, so a byte rate of 1 also counts as unknown.
        m_context.container.bitRate = m_context.estimatedBitRate =
            byteRate < 2 ? 0 : BitRateOrZero(MulDiv(byteRate, 8, 1));
        for (const auto& program : m_context.programs) TakeFirstStamps(*program);
        return MpegOk;
    }

private:
    MpegResult Discover(uint64_t span) {
        // Findings go to this program until a PMT replaces it. MpegParsePmt adds its own program
        // before it removes this one, so the list is not left empty.
        MpegAddProgram(m_context, kProvisionalProgram, kNullPid).position = MpegInputGetPosition(m_context.input);
        if (const MpegResult result = MpegRunLoop(m_probes, {.discover = true, .span = span})) return result;
        // What is read from now on lies further in, so its stamps are not the first ones.
        m_probes.collectFirstStamps = false;
        m_discoveryEnd = MpegInputGetPosition(m_context.input);

        // The section readers go with the rest, so their PMTs can add no program once measuring
        // has begun.
        MpegProbeListPrune(m_probes, MpegPruneMode::KeepTiming);
        for (const auto& program : m_context.programs) MpegPruneDuplicateStreams(m_context, *program);
        MpegReorderPrograms(m_context, m_probes.programNumbers);
        return MpegOk;
    }

    bool SharesPtsReferenceClock(const MpegProgramInfo& program) const {
        return program.clockKey == m_context.programs[m_pts.reference]->clockKey;
    }

    /// The reference is the program with the longest stretch among those that `mayBeReference` admits.
    template <class Test>
    void MeasureBeginning(Measurement& measurement, Test mayBeReference) {
        MpegTimingAccumulator running;
        MpegTimingAccumulator& best = measurement.edges.begin;
        for (const auto& program : m_context.programs) {
            MpegProgramInfo& copy = measurement.programs.emplace_back(*program);
            copy.timingSet = false;
            MpegCollectProgramTiming(m_probes, copy.number, measurement.kind, &copy,
                                     mayBeReference(copy) ? &running : nullptr);
            measurement.largestBitRate = std::max<uint64_t>(measurement.largestBitRate, copy.bitRate);
            // A program that is not admitted leaves `running` as it was. The strict comparison
            // then keeps it from becoming the reference, and on equal durations the earlier
            // program stays.
            if (running.bytes >= best.bytes && running.duration > best.duration) {
                best = running;
                measurement.reference = measurement.programs.size() - 1;
            }
        }
    }

    void MeasureBeginning() {
        if (!m_isPva) {
            MeasureBeginning(m_pts, [](const MpegProgramInfo&) { return true; });
            SkipLateVideoStart();
        }
        MeasureBeginning(
            m_clock, [this](const MpegProgramInfo& program) { return m_isPva || SharesPtsReferenceClock(program); });
        for (size_t i = 0; i < m_context.programs.size(); ++i) {
            m_context.programs[i]->hasClock = m_clock.programs[i].hasTiming;
        }

        // A program known from a PMT counts even without time stamps. For PVA the list is empty
        // and the answer is false, so the clock is used.
        m_wantsPts = std::ranges::any_of(m_pts.programs, [](const MpegProgramInfo& program) {
            return program.hasTiming || program.pmtPid != kNullPid;
        });
        if (!UsesPts()) MpegProbeListPrune(m_probes, MpegPruneMode::KeepClockTiming);
    }

    bool UsesPts() const { return m_wantsPts && MpegTimingAccumulatorIsSet(m_pts.edges.begin); }

    /// When the video starts behind the first sector, the program starts at the measured time stamps instead.
    void SkipLateVideoStart() {
        constexpr uint64_t kFirstSectorEnd = 2048;

        MpegProgram& program = *m_context.programs.front();
        if (m_context.programs.size() != 1 || !program.startsFromVideo || program.position <= kFirstSectorEnd) return;
        const MpegTimeRange& measured = m_pts.programs.front().range;
        program.range.firstTime = measured.firstTime;
        program.position = program.range.firstPosition = measured.firstPosition;
    }

    /// One second before the end, but not within what has been measured.
    uint64_t TailOffset() const {
        const Measurement& guide = UsesPts() ? m_pts : m_clock;
        // `largestBitRate` starts at 512 KiB, so a second is at least 65'536 bytes. Data of no
        // more than two such seconds is cut in half instead: 100'000 bytes give an offset of
        // 50'000.
        const uint64_t oneSecond = guide.largestBitRate / 8;
        const uint64_t tail = m_size > 2 * oneSecond ? m_size - oneSecond : m_size / 2;
        const uint64_t measuredEnd = guide.edges.begin.range.lastPosition;
        return measuredEnd == kUnset ? tail : std::max(tail, measuredEnd);
    }

    /// When this fails, the beginning has to do.
    void MeasureEnd() {
        // Returning here leaves both ends unset, and EstimateByteRate then takes no samples.
        if (MpegSeekAndResync(m_probes, TailOffset()) != MpegOk || MpegRunLoop(m_probes, {}) != MpegOk) return;
        MpegTimingAccumulator& ptsEnd = m_pts.edges.end.emplace();
        MpegTimingAccumulator& clockEnd = m_clock.edges.end.emplace();
        for (MpegProgramInfo& copy : m_pts.programs) {
            MpegCollectProgramTiming(m_probes, copy.number, m_pts.kind, &copy,
                                     SharesPtsReferenceClock(copy) ? &ptsEnd : nullptr);
        }
        for (MpegProgramInfo& copy : m_clock.programs) {
            // Time stamps of all programs on the reference clock go to one accumulator, but the
            // clock itself is measured on a single program.
            const bool isReference = &copy == &m_clock.programs[m_clock.reference];
            MpegCollectProgramTiming(m_probes, copy.number, m_clock.kind, &copy, isReference ? &clockEnd : nullptr);
        }
    }

    MpegRateEstimate Estimate(const Measurement& measurement) const {
        return MpegEstimateRate(measurement.edges, m_size, m_context.container);
    }

    const Measurement& ChooseTiming() {
        // Wanted time stamps give way only if they disagree with the clock and the clock's own
        // estimate is trusted. Disagreement with an untrusted clock proves nothing against them.
        const bool takesPts =
            m_wantsPts && !(MpegTimingDisagrees(m_pts.edges, m_clock.edges) && Estimate(m_clock).trusted);
        MpegProbeListPrune(m_probes, takesPts ? MpegPruneMode::KeepPtsTiming : MpegPruneMode::KeepClockTiming);
        return takesPts ? m_pts : m_clock;
    }

    void TakeProgramTimings(const Measurement& chosen) {
        for (size_t i = 0; i < m_context.programs.size(); ++i) {
            MpegProgram& program = *m_context.programs[i];
            const MpegProgramInfo& copy = chosen.programs[i];
            MpegTimeRange range = copy.range;
            // A program that starts from its video keeps the first time found there; its first
            // position may still move to an earlier one.
            if (program.startsFromVideo) {
                range.firstTime = program.range.firstTime;
                range.firstPosition = std::min(program.range.firstPosition, copy.position);
            }
            program.range = range;
            program.bitRate = copy.bitRate;
            // False for the clock, which makes TakeFirstStamps stop after the time stamps.
            program.hasTiming = chosen.kind == MpegProbeKind::PtsTiming;
            program.timingSet = true;
        }
        MpegProgram& first = *m_context.programs.front();
        // TakeFirstStamps never raises a position, so this 0 stays.
        if (m_probes.singleProgram && !first.startsFromVideo) first.position = 0;
    }

    MpegResult EstimateByteRate(const Measurement& chosen, uint64_t& byteRate) {
        const MpegRateEstimate estimate = Estimate(chosen);
        byteRate = estimate.rate;
        if (m_depth < 2 || estimate.trusted || !chosen.edges.end) return MpegOk;

        const size_t samples = size_t(1) << (m_depth - 1);
        const uint64_t measuredBytes = chosen.edges.begin.bytes + chosen.edges.end->bytes;
        // The samples divide the unmeasured bytes: of 100 MB with 10 MB measured, two samples are
        // 30 MB apart. With half or more measured, the step is 0.
        const uint64_t step = measuredBytes < m_size / 2 ? (m_size - measuredBytes) / (samples + 1) : 0;
        if (step < MpegResyncWindow(m_context.container.kind)) return MpegOk;

        std::vector<uint64_t> rates{estimate.beginRate, estimate.endRate};
        // Limited to the step, so that the budget does not reach beyond the start of the next
        // sample.
        const uint64_t budget = std::min(MpegSampleBudget(estimate, m_size), step);
        const uint64_t measuredEnd = chosen.edges.begin.range.lastPosition;
        uint64_t reached = m_discoveryEnd;
        for (size_t i = 1; i <= samples; ++i) {
            // Discovery or the last sample may have read past the planned point, and the same
            // stretch should not be measured twice.
            const uint64_t offset = std::max((measuredEnd == kUnset ? 0 : measuredEnd) + i * step, reached);
            const MpegResult found = MpegSeekAndResync(m_probes, offset);
            // A place where no unit is found or reading fails costs just its own sample; any other
            // failure ends the scan.
            if (found == MpegNoUnit || found == MpegReadFailed) continue;
            if (found != MpegOk) return found;
            if (const MpegResult result = SampleRate(chosen.kind, budget, rates)) return result;
            reached = MpegInputGetPosition(m_context.input);
        }
        const bool hasAllSamples = rates.size() == samples + 2;
        // With samples lacking, the plain mean is taken, edge rates included. `rates` never holds
        // fewer than those two, so the division is defined.
        byteRate = hasAllSamples ? TrimmedMean(rates) : std::reduce(rates.begin(), rates.end()) / rates.size();
        return MpegOk;
    }

    /// Reads a second from the position, and adds its rate if it has one.
    MpegResult SampleRate(MpegProbeKind kind, uint64_t budget, std::vector<uint64_t>& rates) {
        if (const MpegResult result = MpegRunLoop(m_probes, {.bytes = budget, .span = kSecond})) return result;
        MpegTimingAccumulator sample;
        for (const auto& program : m_context.programs) {
            if (kind == MpegProbeKind::PtsTiming && !SharesPtsReferenceClock(*program)) continue;
            MpegCollectProgramTiming(m_probes, program->number, kind, nullptr, &sample);
        }
        if (sample.duration > 1 && sample.bytes > 1) rates.push_back(ByteRate(sample.bytes, sample.duration));
        return MpegOk;
    }

    void TakeFirstStamps(MpegProgram& program) const {
        for (const MpegStreamInfo& stream : program.streams) {
            const auto row = m_probes.firstPts.find(m_context.container.Canonical(stream.key));
            if (!stream.IsVideoOrAudio() || row == m_probes.firstPts.end()) continue;
            // On equal times the later stream takes the key.
            if (row->second.time <= program.firstPts) {
                program.firstPts = row->second.time;
                program.firstPtsKey = stream.key;
            }
            program.position = std::min(program.position, row->second.position);
        }
        if (!program.hasTiming) return;

        if (const auto row = m_probes.firstClocks.find(program.clockKey); row != m_probes.firstClocks.end()) {
            program.position = std::min(program.position, row->second.position);
            // Position and time move together, so that the range begins with a matching pair.
            if (row->second.position < program.range.firstPosition) {
                program.range.firstPosition = row->second.position;
                program.range.firstTime = row->second.time;
            }
        }
        if (program.position == kUnset) program.position = 0;
    }

    MpegParserContext& m_context;
    MpegProbeList m_probes;
    const uint32_t m_depth;
    const uint64_t m_size;
    const bool m_isPva;
    uint64_t m_discoveryEnd = 0;
    bool m_wantsPts = false;
    Measurement m_pts{MpegProbeKind::PtsTiming};
    Measurement m_clock{MpegProbeKind::ClockTiming};
};

}  // namespace

MpegResult MpegScan(MpegParserContext& context, uint32_t depth, uint64_t discoverySpan) {
    const uint64_t start = MpegInputGetPosition(context.input);
    // The temporary Scan is destroyed within this condition and takes its handlers out of the
    // parser before the input is moved back. After a failure the position is not restored.
    if (const MpegResult result = Scan(context, depth).Run(discoverySpan)) return result;
    return MpegInputSeek(context.input, start);
}

}  // namespace KvMetaData::Mpeg

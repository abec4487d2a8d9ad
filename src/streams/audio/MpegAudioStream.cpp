/*
 * Finds the first run of frames behind the leading tags, then obtains frame and byte totals in one
 * of two ways: from a Xing or VBRI header in the first frame, or by walking the frames within a
 * budget. Either way the result is a FrameTotals, which Summarise turns into bit rate, duration
 * and range. The reader serves one analysis: Analyse sets the audio start, the first frame's
 * position and its header before the other methods rely on them. The end of the audio is sought at
 * most once and then remembered.
 */
#include "streams/audio/MpegAudioStream.h"

#include "streams/StreamWindow.h"
#include "streams/audio/TagBounds.h"
#include "streams/audio/VbrHeaders.h"

namespace KvMetaData {
namespace {

using namespace std::chrono_literals;

constexpr size_t kBlockSize = 16 * KiB;
constexpr size_t kThoroughBlockSize = 128 * KiB;
constexpr size_t kFirstSyncReach = 16 * KiB;
constexpr size_t kResyncReach = 64 * KiB;
// A stream with fewer frames than this is not reported as MPEG audio, whatever its source of
// totals.
constexpr uint64_t kFewestFrames = 3;
constexpr double kStepsPerStream = 100;

// With `exact` set, the duration follows from `frames` and `end` is ignored; otherwise it follows
// from `end` and the bit rate. `range` and `steps` exclude each other: a count fills the first, a
// header the second.
struct FrameTotals {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    bool exact = false;
    bool variable = false;
    uint64_t end = 0;                   // of the bytes that an estimate spreads the bit rate over
    std::optional<BitRateRange> range;  // as counted
    SeekStepRange steps;                // as a header tells
};

class MpegAudioReader {
public:
    MpegAudioReader(CStream& stream, uint64_t size, MpegAudioEffort effort)
        : m_stream(stream),
          m_window(stream, effort == MpegAudioEffort::Thorough ? kThoroughBlockSize : kBlockSize),
          m_size(size),
          m_effort(effort) {}

    std::optional<MpegAudioStream> Analyse(const ScanBudget& budget) {
        const auto audioStart = FindEndOfLeadingTags(m_stream, m_size);
        const auto start = audioStart ? FindFrames(*audioStart, kFirstSyncReach) : std::nullopt;
        const auto first = start ? HeaderAt(*start) : std::nullopt;
        if (!first) return std::nullopt;
        // Needed before the totals are sought, since AudioEnd, IsTrusted and NextFrame read these
        // members.
        m_audioStart = *audioStart;
        m_start = *start;
        m_first = *first;

        auto totals = ReadVbrHeader(m_window.At(m_start, m_first.frameLength));
        // A missing or distrusted header leads to the count, which starts over from the first
        // frame.
        if (!totals || !IsTrusted(*totals)) totals = CountFrames(budget);
        if (totals->frames < kFewestFrames) return std::nullopt;
        return Summarise(*totals);
    }

private:
    std::optional<MpegAudioFrameHeader> HeaderAt(uint64_t position) {
        return DecodeMpegAudioHeader(m_window.From(position, kMpegAudioHeaderSize));
    }

    std::optional<uint64_t> FindFrames(uint64_t from, size_t reach) {
        // The run length covers two of the longest frames and a third header. The longest is Layer
        // II at 160 kbit/s and 8000 Hz: 144 * 160000 / 8000 = 2880 bytes, plus one of padding.
        return m_window.Find(from, from + reach, kMpegAudioSyncByte, kLongestMpegAudioRun, StartsMpegAudioRun);
    }

    // Looked for only when needed, which spares most files a visit to their end.
    std::optional<uint64_t> AudioEnd() {
        if (!m_soughtAudioEnd && m_effort != MpegAudioEffort::Fast)
            m_audioEnd = FindStartOfTrailingTags(m_stream, m_audioStart, m_size);
        // Set even if nothing was found, so that a failed search is not repeated. Callers must
        // cope with an empty result, which is also what Fast always gets.
        m_soughtAudioEnd = true;
        return m_audioEnd;
    }

    std::optional<FrameTotals> ReadVbrHeader(Bytes frame) const {
        const auto totalsOf = [&](const auto& header) -> std::optional<FrameTotals> {
            // Fields that a Xing header leaves out are 0, so it must carry both counts to be used.
            // The announced bytes include the frame that holds the header; that frame is taken off
            // below.
            if (!header || int32_t(header->frameCount) <= 0 || int64_t{header->byteCount} < m_first.frameLength) {
                return std::nullopt;
            }
            return FrameTotals{.frames = uint64_t(header->frameCount),
                               .bytes = uint64_t(header->byteCount) - m_first.frameLength,
                               .exact = true,
                               .variable = true,
                               .steps = StepRangeOf(*header)};
        };
        const auto xing = totalsOf(ReadXingHeader(frame));
        return xing ? xing : totalsOf(ReadVbriHeader(frame));
    }

    bool IsTrusted(const FrameTotals& announced) {
        // The cheap tests come first, so the trailing tags are sought only for Thorough. An
        // unknown end equals no number and sends the caller to counting. With a start of 0 and
        // 1000000 announced bytes, the audio must end at 1000000.
        return m_effort != MpegAudioEffort::Thorough || announced.bytes == 0 ||
               AudioEnd() == m_start + m_first.frameLength + announced.bytes;
    }

    // The next frame at or behind `position`, which is moved to it. Without one, `totals` learns why.
    std::optional<MpegAudioFrameHeader> NextFrame(uint64_t& position, FrameTotals& totals) {
        const auto header = HeaderAt(position);
        if (header && IsSameMpegAudioStream(*header, m_first)) return header;
        // No room for another header, or the tags have begun: the walk saw all the audio. If the
        // end is unknown, the stream's size stands in for it.
        if (position + kMpegAudioHeaderSize > m_size || position >= AudioEnd().value_or(m_size)) {
            totals.exact = true;
            return std::nullopt;
        }
        // One byte on, or the search could stop at the same place again. Skipped bytes move the
        // position but are not added to the totals.
        const auto regained = FindFrames(position + 1, kResyncReach);
        if (!regained) {
            // Frames that cease for good bound the estimate here. After a read error nothing is
            // known about the rest, so `end` keeps the stream's size.
            if (SUCCEEDED(m_window.Error())) totals.end = position;
            return std::nullopt;
        }
        position = *regained;
        return HeaderAt(position);
    }

    FrameTotals CountFrames(const ScanBudget& budget) {
        // The first frame is counted beforehand, so the walk starts behind it.
        FrameTotals totals{.frames = 1, .bytes = m_first.frameLength, .end = m_size};
        uint16_t lowest = m_first.bitRate;
        uint16_t highest = m_first.bitRate;
        const ScanMeter meter(budget);
        uint64_t position = m_start + m_first.frameLength;
        uint32_t lastLength = m_first.frameLength;
        // Leaving the loop here keeps `exact` false, and the duration becomes an estimate.
        while (!meter.IsSpent(totals.frames, totals.bytes)) {
            const auto header = NextFrame(position, totals);
            if (!header) break;
            position += header->frameLength;
            totals.exact = position > m_size;  // a last frame that is cut short does not count
            if (totals.exact) break;
            ++totals.frames;
            totals.bytes += header->frameLength;
            lastLength = header->frameLength;
            lowest = std::min(lowest, header->bitRate);
            highest = std::max(highest, header->bitRate);
        }
        // A download that stopped in the middle of a frame, and then got its tags: the cut frame runs into them. (A
        // frame that runs past the end of the stream was not counted.)
        const bool endedInTags = totals.exact && position <= m_size && position > AudioEnd().value_or(m_size);
        if (endedInTags && totals.frames > 1) {
            --totals.frames;
            totals.bytes -= lastLength;
        }
        totals.variable = lowest != highest;
        if (totals.variable) totals.range = BitRateRange{.lowest = lowest * 1000.0, .highest = highest * 1000.0};
        return totals;
    }

    MpegAudioStream Summarise(const FrameTotals& totals) const {
        const auto frames = double(totals.frames);
        MpegAudioStream result{.first = m_first, .exact = totals.exact, .range = totals.range};
        // 1000 frames with 500000 bytes at 38.28125 frames per second give 500 * 8 * 38.28125 =
        // 153125 bit/s. A header may announce no bytes beyond its own frame, which gives 0; its
        // totals are exact, so the duration is not divided by that.
        result.bitRate =
            totals.variable ? double(totals.bytes) / frames * 8 * m_first.FramesPerSecond() : m_first.bitRate * 1000.0;
        result.seconds =
            totals.exact ? frames / m_first.FramesPerSecond() : double(totals.end - m_start) * 8 / result.bitRate;
        // A missing seek table yields steps of 0 and one that runs backwards a negative step;
        // neither gives a range. A step of 40000 bytes in a stream of 250 seconds is 40000 * 8 *
        // 100 / 250 = 128000 bit/s.
        if (totals.steps.smallest > 0) {
            const auto rateOf = [&](int64_t step) { return double(step) * 8 * kStepsPerStream / result.seconds; };
            result.range =
                BitRateRange{.lowest = rateOf(totals.steps.smallest), .highest = rateOf(totals.steps.largest)};
        }
        return result;
    }

    CStream& m_stream;
    StreamWindow m_window;
    uint64_t m_size;
    MpegAudioEffort m_effort;
    uint64_t m_audioStart = 0;  // behind the tags at the start
    uint64_t m_start = 0;       // of the first frame
    MpegAudioFrameHeader m_first;
    bool m_soughtAudioEnd = false;
    std::optional<uint64_t> m_audioEnd;
};

}  // namespace

ScanBudget MpegAudioBudget(MpegAudioEffort effort) {
    if (effort == MpegAudioEffort::Fast) return {.frames = 10, .time = 50ms};
    if (effort == MpegAudioEffort::Normal) return {.frames = 382, .time = 500ms};
    return {};
}

std::optional<MpegAudioStream> AnalyseMpegAudio(CStream& stream, MpegAudioEffort effort, const ScanBudget& budget) {
    const int64_t size = stream.GetSize();
    // Also keeps a negative size from turning into a huge unsigned one.
    if (size <= 0) return std::nullopt;
    return MpegAudioReader(stream, uint64_t(size), effort).Analyse(budget);
}

}  // namespace KvMetaData

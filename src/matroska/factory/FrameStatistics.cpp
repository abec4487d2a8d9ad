/*
 * Measures tracks by walking the parser's clusters and adding up the sizes and times of their
 * frames. The scan keeps a FrameCounter for each track number, feeds it cluster by cluster, and at
 * the end asks it for the rates and duration. Counters hold running totals alone, so memory does
 * not grow with the length of the file.
 */
#include "matroska/factory/FrameStatistics.h"

#include <algorithm>
#include <map>

#include "base/Numbers.h"

namespace KvMetaData::Matroska {
namespace {

constexpr int kSampledClusters = 20;

class FrameCounter {
public:
    void Add(const MkvFrame& frame, int64_t time) {
        // Frames may be stored out of time order, so the last time is a maximum and not the time
        // of the latest frame.
        if (m_frames == 0) m_firstTime = m_lastTime = time;
        m_lastTime = std::max(m_lastTime, time);
        m_lastBlockFrames = frame.startsBlock ? 1 : m_lastBlockFrames + 1;
        ++m_frames;
        m_bytes += frame.size;
    }

    MatroskaTrackStatistics Result(const MkvTrackEntry& track, const MkvInfo& info) const {
        const double trackScale = track.trackTimecodeScale.value != 0 ? track.trackTimecodeScale.value : 1;
        const double seconds = double(Span()) / (trackScale * 1000) * (double(info.NanosecondsPerTick()) / 1e6);
        // This drops zero, negative and NaN spans, as well as those too long for an int32_t. A
        // track without frames ends here with a span of 0.
        if (!(seconds > 0) || !Truncate<int32_t>(seconds + 0.5)) return {};
        // Between n frames lie n - 1 distances: 51 frames over 2000 ticks of 1 ms give 50 / 2 = 25
        // per second.
        const double frameRate = double(m_frames - 1) / seconds;
        return {.bitRate = Truncate<int32_t>(double(m_bytes) * 8 / seconds).value_or(0),
                .frameRate = Truncate<int32_t>(frameRate) ? frameRate : 0,
                .duration = seconds};
    }

private:
    // In ticks; counted from 0 when all frames share one time.
    int64_t Span() const {
        // Only the first frame of a laced block has a time, so the others of the last block get the average distance.
        const int64_t earlierFrames = m_frames - m_lastBlockFrames;
        // Two blocks of four frames at ticks 0 and 80 give a distance of 80 / 4 = 20, so the last
        // frame is put at 80 + 3 * 20 = 140.
        const int64_t distance = earlierFrames > 0 ? (m_lastTime - m_firstTime) / earlierFrames : 0;
        const int64_t end = m_lastTime + (m_lastBlockFrames - 1) * distance;
        return end == m_firstTime ? end : end - m_firstTime;
    }

    int64_t m_frames = 0;
    int64_t m_lastBlockFrames = 0;
    int64_t m_firstTime = 0;
    int64_t m_lastTime = 0;
    uint64_t m_bytes = 0;
};

}  // namespace

std::optional<MatroskaFrameStatistics> ScanMatroskaFrameStatistics(CMatroskaParser& parser, bool thorough) {
    MkvFrameList frames;
    MkvClusterFrames cluster(frames);
    if (!parser.MatroskaReadFrameAt(0, cluster)) return std::nullopt;

    std::map<uint32_t, FrameCounter> counters;
    // Frames whose track number has no entry here are skipped below. Entries with the same number
    // share a counter.
    for (const MkvTrackEntry& track : parser.Tracks()) counters.try_emplace(track.Number());
    int clustersLeft = kSampledClusters;
    // The first cluster was read above, so it counts as one of the sampled ones: the body runs at
    // most 20 times unless the scan is thorough.
    do {
        for (const MkvFrame& frame : frames) {
            const auto counter = counters.find(frame.track);
            if (counter != counters.end()) counter->second.Add(frame, cluster.TimeOf(frame));
        }
        frames.clear();
    } while ((thorough || --clustersLeft > 0) && parser.MatroskaReadNextCluster(cluster));

    MatroskaFrameStatistics statistics;
    for (const MkvTrackEntry& track : parser.Tracks()) {
        // Results keep the order of Tracks(), because callers find a track's result by its index.
        statistics.tracks.push_back(counters[track.Number()].Result(track, parser.Segment().info));
        statistics.largestDuration = std::max(statistics.largestDuration, statistics.tracks.back().duration);
    }
    return statistics;
}

}  // namespace KvMetaData::Matroska

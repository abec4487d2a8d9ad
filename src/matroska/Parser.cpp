/*
 * Opens a Matroska or WebM file and finds the cluster from which playing has to start to reach a
 * given time. MatroskaOpen has to succeed first: it loads the segment, notes where the clusters
 * begin and picks a default track. MatroskaReadFrameAt then follows a cue point, or else
 * interpolates a file position, scans for a cluster there and walks to a fitting one, and last
 * trims the frames. The methods share one reader and move it, so they set its position before they
 * read. Cues and clusters count in ticks, while callers pass nanoseconds.
 */
#include "matroska/Parser.h"

#include <algorithm>

#include "base/Numbers.h"

namespace KvMetaData::Matroska {
namespace {

constexpr EbmlRawId kClusterId = EbmlSetId(MkvCluster::kId);
constexpr uint64_t kEstimateMargin = 64000;        // bytes by which the first estimate aims early
constexpr uint64_t kCloseEnough = 10'000'000'000;  // nanoseconds from which a seek walks cluster by cluster
constexpr uint64_t kMaxPassesOverFile = 2;

// The frames directly before a key frame that do not play earlier belong with it. Gives the first of them.
MkvFrameList::iterator StartOfRun(MkvFrameList& frames, MkvFrameList::iterator key) {
    // A frame with timecode 0 does not count as earlier, so it never ends the run.
    const auto playsEarlier = [&](const MkvFrame& frame) {
        return frame.timecode != 0 && frame.timecode < key->timecode;
    };
    // The search runs backward from the key frame, and base() turns the earlier frame it finds
    // into the one after it. With timecodes 10, 40, 40 and a key frame at 40, it stops at 10 and
    // gives the first 40. When nothing plays earlier, the run starts at the first frame.
    return std::find_if(std::make_reverse_iterator(key), frames.rend(), playsEarlier).base();
}

}  // namespace

bool CMatroskaParser::MatroskaOpen(iFile& file) {
    MatroskaClose();
    if (!OpenHeader(file)) return false;
    if (DocType() != kMatroskaDocType && DocType() != kWebmDocType) return false;
    if (!ReadHeadOf(m_segment)) return false;
    if (!m_segment.Load(m_reader)) {
        MatroskaClose();
        return false;
    }
    if (m_segment.tracks.empty()) return false;
    LocateFirstCluster();
    if (!HasFrames()) return false;

    // The first video track is the default, or the first audio track when there is no video. With
    // neither, the number stays 0, as MatroskaClose left it.
    auto track = std::ranges::find(Tracks(), MkvTrackType::Video, &MkvTrackEntry::Type);
    if (track == Tracks().end()) track = std::ranges::find(Tracks(), MkvTrackType::Audio, &MkvTrackEntry::Type);
    if (track != Tracks().end()) m_defaultTrack = track->Number();
    return true;
}

void CMatroskaParser::MatroskaClose() {
    ResetHeader();
    m_segment = {};
    // The links are keyed by file position, so they would be wrong for the next file.
    m_previousCluster.clear();
    m_firstCluster = 0;
    m_defaultTrack = 0;
}

// Knowing it keeps the scans out of the attachments, which are large and may be Matroska files themselves.
void CMatroskaParser::LocateFirstCluster() {
    m_reader.SetPosition(EbmlDataStart(m_segment));
    for (EbmlElementHead head; EbmlReadElementHeader(head, m_reader); EbmlSkipElement(head, m_reader)) {
        if (head.id == MkvCluster::kId) {
            m_firstCluster = head.position;
            return;
        }
    }
}

bool CMatroskaParser::HasFrames() {
    MkvFrameList frames;
    MkvClusterFrames cluster(frames);
    m_reader.SetPosition(m_firstCluster);
    // The search for the duration runs only when the first cluster cannot be read. It also counts
    // as a success when the duration is already known.
    return (ReadHeadOf(cluster) && cluster.Parse(m_reader, 1)) || MatroskaEnsureDuration();
}

bool CMatroskaParser::MatroskaEnsureDuration() {
    if (m_segment.duration != 0) return true;
    MkvFrameList frames;
    MkvClusterFrames cluster(frames);
    if (!ReadLastClusterViaCues(cluster) && !MatroskaFindLastCluster(cluster)) return false;

    MkvFrame last;
    uint64_t frameDuration = 0;
    // The last frame with a timecode other than 0 marks the end. Without one, a default frame
    // stands in and no frame duration is added.
    const auto timed = std::find_if(frames.rbegin(), frames.rend(), [](const MkvFrame& f) { return f.timecode != 0; });
    if (timed != frames.rend()) {
        last = *timed;
        const auto track = std::ranges::find(Tracks(), last.track, &MkvTrackEntry::Number);
        if (track != Tracks().end()) frameDuration = track->defaultDuration.value;
    }
    // A frame's time can be negative, and the cast would turn that into a huge duration, so it is
    // raised to 0 first.
    const auto ticks = uint64_t(std::max<int64_t>(cluster.TimeOf(last), 0));
    // The result is kept, so later calls return at once. At 1,000,000 ns per tick, a last frame at
    // tick 5,000 that lasts 40,000,000 ns gives 5,040,000,000 ns.
    m_segment.duration = ticks * m_segment.info.NanosecondsPerTick() + frameDuration;
    return true;
}

bool CMatroskaParser::ReadLastClusterViaCues(MkvClusterFrames& cluster) {
    const std::vector<MkvCues>& cues = m_segment.cues;
    if (cues.empty() || cues.front().points.empty() || cues.back().points.empty()) return false;
    const std::optional<uint64_t> cued = cues.back().points.back().clusterPosition;
    if (!cued || !MatroskaReadClusterAt(MatroskaSegmentToFile(m_segment, *cued), cluster, Trim::No)) return false;

    uint64_t last = 0;
    // The last cue need not point to the last cluster, so this reads on until no further cluster
    // follows, noting the position of each one that was read.
    do {
        last = cluster.position;
        cluster.frames.clear();
    } while (MatroskaReadNextCluster(cluster));
    cluster.frames.clear();
    // The read that ended the loop may have changed the cluster, so the last good one is read
    // again.
    return MatroskaReadClusterAt(last, cluster, Trim::No);
}

uint64_t CMatroskaParser::MatroskaGetDurationNs() const {
    // A duration held in nanoseconds comes first. Otherwise the one in the segment's info is
    // converted from ticks.
    if (m_segment.duration != 0) return m_segment.duration;
    return Saturate<uint64_t>(EbmlGetDouble(m_segment.info.duration) * double(m_segment.info.NanosecondsPerTick()));
}

uint64_t CMatroskaParser::TimeOf(const MkvCluster& cluster) const {
    return MulDiv(cluster.timecode.value, m_segment.info.NanosecondsPerTick(), 1);
}

bool CMatroskaParser::MatroskaReadFrameAt(uint64_t time, MkvClusterFrames& cluster) {
    // The estimate is used only when there is no usable cue. A cue whose cluster cannot be read
    // makes the call fail.
    if (!(FindCue(time) ? MatroskaSeekViaCues(time, cluster) : MatroskaSeekToTime(time, cluster))) return false;
    MatroskaTrimFramesToTime(cluster, time);
    return true;
}

// The last cue point at or before `time`, else the first; null when that one leads nowhere.
const MkvCue* CMatroskaParser::FindCue(uint64_t time) const {
    if (m_segment.cues.empty() || m_segment.cues.front().points.empty()) return nullptr;
    const std::vector<MkvCue>& points = m_segment.cues.front().points;
    // This needs the points in order of time. With cues at ticks 0, 5000 and 10000, tick 7000
    // finds 10000 and steps back to 5000.
    auto cue = std::ranges::upper_bound(points, time / m_segment.info.NanosecondsPerTick(), {}, &MkvCue::time);
    if (cue != points.begin()) --cue;
    return cue->clusterPosition ? &*cue : nullptr;
}

bool CMatroskaParser::MatroskaSeekViaCues(uint64_t time, MkvClusterFrames& cluster) {
    const MkvCue* cue = FindCue(time);
    return cue && MatroskaReadClusterAt(MatroskaSegmentToFile(m_segment, *cue->clusterPosition), cluster, Trim::Yes);
}

bool CMatroskaParser::MatroskaSeekToTime(uint64_t time, MkvClusterFrames& cluster) {
    // Time 0 is estimated at position 0 whatever the duration, as long as there is one.
    const bool needsMeasuring = time != 0 || MatroskaGetDurationNs() == 0;
    if (needsMeasuring && !MatroskaEnsureDuration()) return false;
    const uint64_t duration = MatroskaGetDurationNs();

    MkvCluster near;
    if (duration == 0 || !FindClusterNear(time, duration, near)) return false;
    if (TimeOf(near) == time) return MatroskaReadClusterAt(near.position, cluster, Trim::Yes);
    return TimeOf(near) > time ? WalkBackTo(time, near, cluster) : WalkForwardTo(time, near, cluster);
}

// Interpolates between two ends that close in on `time`.
bool CMatroskaParser::FindClusterNear(uint64_t time, uint64_t duration, MkvCluster& cluster) {
    struct End {
        uint64_t time;
        uint64_t position;
    };
    // The lower end is never later than the wanted time, which keeps the unsigned subtraction in
    // the interpolation from wrapping.
    End lower{0, 0};
    End upper{duration, m_reader.GetFileSize()};
    const auto interpolate = [&] {
        const uint64_t width = upper.position - lower.position;
        const double offset = double(width) * double(time - lower.time) / double(upper.time - lower.time);
        return lower.position + std::min(Saturate<uint64_t>(offset), width);
    };

    uint64_t estimate = interpolate();
    // Only the first estimate is moved forward in the file. For 40 s of 100 s in a file of
    // 1,000,000 bytes it is 400,000, less the margin 336,000.
    if (estimate > kEstimateMargin) estimate -= kEstimateMargin;
    do {
        if (!MatroskaScanForwardForCluster(estimate, upper.position, cluster) &&
            !MatroskaScanBackwardForCluster(estimate, upper.position - estimate, cluster)) {
            return false;
        }
        const End found{TimeOf(cluster), cluster.position};
        // A cluster at or outside the ends cannot bring them closer, so it is taken as the nearest
        // one there is.
        const bool narrows = found.position > lower.position && found.position < upper.position;
        if (!narrows || std::max(found.time, time) - std::min(found.time, time) <= kCloseEnough) return true;

        (found.time > time ? upper : lower) = found;
        // Timecodes out of order can make the ends meet or cross, and the interpolation divides by
        // the time between them.
        if (upper.time <= lower.time) return false;
        estimate = interpolate();
    } while (estimate < upper.position);
    return false;
}

bool CMatroskaParser::WalkBackTo(uint64_t time, MkvCluster current, MkvClusterFrames& cluster) {
    // Only headers are read until a cluster starts before the wanted time. One left empty by
    // trimming has no key frame, so the walk goes on to an earlier one.
    for (MkvCluster previous; MatroskaPreviousClusterHeader(current, previous); current = previous) {
        if (TimeOf(previous) >= time) continue;
        if (!MatroskaReadClusterAt(previous.position, cluster, Trim::Yes)) return false;
        if (!cluster.frames.empty()) return true;
    }
    // No cluster starts before time 0, so there the walk ends at the earliest cluster it can
    // reach, and that one is used.
    return time == 0 && MatroskaReadClusterAt(current.position, cluster, Trim::Yes);
}

bool CMatroskaParser::WalkForwardTo(uint64_t time, MkvCluster current, MkvClusterFrames& cluster) {
    // Stops at the last cluster that starts at or before the wanted time: with clusters at 0, 5
    // and 10 s, 7 s stops at 5 s. The links noted on the way spare the walk back below a scan.
    for (MkvCluster next;; current = next) {
        if (!MatroskaNextClusterHeader(current, next)) return false;
        if (TimeOf(next) > time) break;
    }
    // A cluster without a key frame comes back empty, and playing has to start from an earlier one.
    for (MkvCluster previous;; current = previous) {
        if (!MatroskaReadClusterAt(current.position, cluster, Trim::Yes)) return false;
        if (!cluster.frames.empty()) return true;
        if (!MatroskaPreviousClusterHeader(current, previous)) return false;
    }
}

void CMatroskaParser::MatroskaTrimFramesToTime(MkvClusterFrames& cluster, uint64_t time) const {
    MkvFrameList& frames = cluster.frames;
    const auto ticks = Saturate<int64_t>(time / m_segment.info.NanosecondsPerTick());
    auto key = frames.begin();
    for (auto frame = frames.begin(); frame != frames.end(); ++frame) {
        if (!IsKeyFrame(*frame)) continue;
        // Key frames are expected in order of time, so the first one past the wanted tick ends the
        // search. If that is the first key frame of all, the run is sought from the first frame.
        if (cluster.TimeOf(*frame) > ticks) break;
        key = frame;
    }
    const auto start = StartOfRun(frames, key);
    // When only one frame would remain, nothing is erased.
    if (frames.end() - start > 1) frames.erase(frames.begin(), start);
}

bool CMatroskaParser::MatroskaReadClusterHeaderAt(uint64_t position, MkvCluster& cluster) {
    // Scans offer the same object for one candidate after another, so what a rejected one left is
    // wiped first.
    cluster = {};
    m_reader.SetPosition(position);
    return ReadHeadOf(cluster) && cluster.ParseHeader(m_reader);
}

// The frame list is not cleared here, so a caller that reuses it clears it first. With trimming, a
// cluster without a key frame still gives true but has no frames, which tells the walks to look
// further back.
bool CMatroskaParser::MatroskaReadClusterAt(uint64_t position, MkvClusterFrames& cluster, Trim trim) {
    m_reader.SetPosition(position);
    if (!ReadHeadOf(cluster) || !cluster.Parse(m_reader)) return false;
    if (trim == Trim::Yes) {
        MkvFrameList& frames = cluster.frames;
        const auto key = std::ranges::find_if(frames, [this](const MkvFrame& frame) { return IsKeyFrame(frame); });
        frames.erase(frames.begin(), key == frames.end() ? key : StartOfRun(frames, key));
    }
    return true;
}

bool CMatroskaParser::MatroskaReadNextCluster(MkvClusterFrames& cluster) {
    // Other elements between clusters are skipped here, while MatroskaNextClusterHeader accepts
    // only a cluster that begins right where the current one ends.
    m_reader.SetPosition(EbmlElementEnd(cluster));
    for (EbmlElementHead head; EbmlReadElementHeader(head, m_reader); EbmlSkipElement(head, m_reader)) {
        if (head.id == MkvCluster::kId) return ReadField(cluster, head, m_reader);
    }
    return false;
}

bool CMatroskaParser::MatroskaNextClusterHeader(const MkvCluster& current, MkvCluster& next) {
    // The next header is filled in before the current position is used, so the two arguments must
    // be different objects.
    if (!MatroskaReadClusterHeaderAt(EbmlElementEnd(current), next)) return false;
    m_previousCluster[next.position] = current.position;
    return true;
}

bool CMatroskaParser::MatroskaPreviousClusterHeader(const MkvCluster& current, MkvCluster& previous) {
    if (const auto known = m_previousCluster.find(current.position); known != m_previousCluster.end()) {
        return MatroskaReadClusterHeaderAt(known->second, previous);
    }
    // Without a remembered link the file is scanned backward, and the result is remembered for the
    // next time.
    if (!MatroskaScanBackwardForCluster(current.position, current.position, previous)) return false;
    m_previousCluster[current.position] = previous.position;
    return true;
}

// Offers `read` each Cluster ID that starts in [begin, end) until it accepts one.
template <class Read>
bool CMatroskaParser::ScanForCluster(Direction direction, uint64_t begin, uint64_t end, Read read) {
    begin = std::max(begin, m_firstCluster);
    // False candidates that each lead on to the end of the file would make the scan quadratic.
    for (uint64_t wasted = 0; wasted / kMaxPassesOverFile <= m_reader.GetFileSize();) {
        const auto candidate = direction == Direction::Forward ? m_reader.FindFirst(kClusterId, begin, end)
                                                               : m_reader.FindLast(kClusterId, begin, end);
        if (!candidate) return false;
        if (read(*candidate)) return true;
        // The reader stands where the rejected read gave up, so the difference is what that
        // candidate cost. A damaged size may put it past the end, hence the limit. In a file of
        // 1,000 bytes, the scan gives up once 2,002 bytes are wasted.
        wasted += std::min(m_reader.GetPosition(), m_reader.GetFileSize()) - *candidate;
        if (direction == Direction::Forward) {
            begin = *candidate + 1;
        } else {
            end = *candidate;
        }
    }
    return false;
}

bool CMatroskaParser::MatroskaScanForwardForCluster(uint64_t from, uint64_t limit, MkvCluster& cluster) {
    return ScanForCluster(Direction::Forward, from, limit,
                          [&](uint64_t position) { return MatroskaReadClusterHeaderAt(position, cluster); });
}

bool CMatroskaParser::MatroskaScanBackwardForCluster(uint64_t from, uint64_t distance, MkvCluster& cluster) {
    constexpr uint64_t kIdSize = kClusterId.size();
    if (from < kIdSize || distance > from + kIdSize) return false;
    // A cluster that starts at `from` itself stays out of the range. With an ID of four bytes,
    // from 1000 and distance 300, starts from 702 up to but not including 998 are tried.
    const uint64_t end = from + 2 - kIdSize;
    return ScanForCluster(Direction::Backward, from + 2 - std::min(distance, from + 2), end,
                          [&](uint64_t position) { return MatroskaReadClusterHeaderAt(position, cluster); });
}

bool CMatroskaParser::MatroskaFindLastCluster(MkvClusterFrames& cluster) {
    // Each candidate is read in full and not just by its header, so an ID that turns up inside
    // other data, or a last cluster that does not parse, gives way to an earlier one. Frames of a
    // rejected candidate are dropped first.
    return ScanForCluster(Direction::Backward, 0, m_reader.GetFileSize(), [&](uint64_t position) {
        cluster.frames.clear();
        return MatroskaReadClusterAt(position, cluster, Trim::No);
    });
}

}  // namespace KvMetaData::Matroska

// The read side of the Matroska library: opens a file, seeks by time and steps from cluster to cluster.
#pragma once

#include <map>

#include "matroska/FileBase.h"
#include "matroska/records/Cluster.h"
#include "matroska/records/Segment.h"

namespace KvMetaData::Matroska {

/// Times are in nanoseconds. Reading a cluster appends to the frame list of the record.
class CMatroskaParser : public CMatroskaFileBase {
public:
    /// Trimming drops the frames before the first key frame of the default track, and all when there is none.
    enum class Trim { No, Yes };

    /// Needs a Matroska or WebM file with a Tracks element and at least one frame.
    bool MatroskaOpen(iFile& file);
    void MatroskaClose();

    const MkvSegment& Segment() const { return m_segment; }
    /// The entries of the first Tracks element of an open file.
    const std::vector<MkvTrackEntry>& Tracks() const { return m_segment.tracks.front().entries; }
    /// The first video track, else the first audio track, else 0.
    uint32_t DefaultTrack() const { return m_defaultTrack; }

    /// Measures the duration from the last frame, once. It takes reads at the far end, so opening leaves it undone.
    bool MatroskaEnsureDuration();
    /// The measured duration, else the one that the file states.
    uint64_t MatroskaGetDurationNs() const;

    /// Reads the cluster that plays at `time`, from the key frame at or before it.
    bool MatroskaReadFrameAt(uint64_t time, MkvClusterFrames& cluster);
    bool MatroskaReadNextCluster(MkvClusterFrames& cluster);
    bool MatroskaSeekViaCues(uint64_t time, MkvClusterFrames& cluster);
    /// Seeks without Cues, by estimating positions from times.
    bool MatroskaSeekToTime(uint64_t time, MkvClusterFrames& cluster);
    void MatroskaTrimFramesToTime(MkvClusterFrames& cluster, uint64_t time) const;

    bool MatroskaReadClusterHeaderAt(uint64_t position, MkvCluster& cluster);
    bool MatroskaReadClusterAt(uint64_t position, MkvClusterFrames& cluster, Trim trim);
    bool MatroskaNextClusterHeader(const MkvCluster& current, MkvCluster& next);
    bool MatroskaPreviousClusterHeader(const MkvCluster& current, MkvCluster& previous);

    /// The first cluster that starts in [from, limit).
    bool MatroskaScanForwardForCluster(uint64_t from, uint64_t limit, MkvCluster& cluster);
    /// The last cluster whose ID ends at or before `from` and starts less than `distance` before it.
    bool MatroskaScanBackwardForCluster(uint64_t from, uint64_t distance, MkvCluster& cluster);
    bool MatroskaFindLastCluster(MkvClusterFrames& cluster);

private:
    enum class Direction { Forward, Backward };

    template <class Read>
    bool ScanForCluster(Direction direction, uint64_t begin, uint64_t end, Read read);
    void LocateFirstCluster();
    bool HasFrames();
    bool ReadLastClusterViaCues(MkvClusterFrames& cluster);
    const MkvCue* FindCue(uint64_t time) const;
    bool FindClusterNear(uint64_t time, uint64_t duration, MkvCluster& cluster);
    bool WalkBackTo(uint64_t time, MkvCluster current, MkvClusterFrames& cluster);
    bool WalkForwardTo(uint64_t time, MkvCluster current, MkvClusterFrames& cluster);
    uint64_t TimeOf(const MkvCluster& cluster) const;
    bool IsKeyFrame(const MkvFrame& frame) const { return frame.track == m_defaultTrack && frame.IsKeyFrame(); }

    MkvSegment m_segment;
    std::map<uint64_t, uint64_t> m_previousCluster;  // by position, for the clusters stepped over so far
    uint64_t m_firstCluster = 0;                     // where scans begin; 0 when damage hides it
    uint32_t m_defaultTrack = 0;
};

}  // namespace KvMetaData::Matroska

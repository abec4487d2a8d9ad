// The Segment: everything but the clusters, found through the SeekHead or by walking up to the first Cluster.
#pragma once

#include <set>
#include <vector>

#include "matroska/records/Attachments.h"
#include "matroska/records/Chapters.h"
#include "matroska/records/Cues.h"
#include "matroska/records/Headers.h"
#include "matroska/records/Tags.h"
#include "matroska/records/Tracks.h"

namespace KvMetaData::Matroska {

struct MkvSegment : EbmlMaster<0x18538067> {
    bool Load(EbmlReader& reader);
    /// Loads the elements from the reader's position up to the first Cluster.
    bool ParseSequential(EbmlReader& reader);
    /// Loads the elements that `seekHead` lists, then those that further SeekHeads list. False when one of its own
    /// entries is wrong.
    bool LoadFromSeekHead(const MkvSeekHead& seekHead, EbmlReader& reader);

    MkvInfo info;
    std::vector<MkvTracks> tracks;
    std::vector<MkvSeekHead> seekHeads;
    std::vector<MkvCues> cues;
    std::vector<MkvAttachments> attachments;
    std::vector<MkvTags> tags;
    std::vector<MkvChapters> chapters;
    uint64_t duration = 0;  // in nanoseconds, once the parser has measured it

private:
    bool LoadElement(const EbmlElementHead& head, EbmlReader& reader);
    bool LoadEntry(const MkvSeek& seek, EbmlReader& reader);

    std::set<uint64_t> m_loadedPositions;
    uint64_t m_loadedBytes = 0;
};

/// The file position of a position in a SeekHead or Cues. One too large for any file stays beyond its end.
inline uint64_t MatroskaSegmentToFile(const EbmlElementHead& segment, uint64_t position) {
    return EbmlDataStart(segment) + std::min<uint64_t>(position, INT64_MAX);
}

/// Reads the head of the element that `seek` points to, and fails when it is not the one announced.
bool ReadSeekTarget(const EbmlElementHead& segment, const MkvSeek& seek, EbmlElementHead& head, EbmlReader& reader);

}  // namespace KvMetaData::Matroska

#include "matroska/records/Segment.h"

#include "matroska/records/Cluster.h"

namespace KvMetaData::Matroska {
namespace {

// An element that fails to parse may be met by both routes, so sound files stay below this.
constexpr uint64_t kMaxPassesOverFile = 2;

}  // namespace

bool ReadSeekTarget(const EbmlElementHead& segment, const MkvSeek& seek, EbmlElementHead& head, EbmlReader& reader) {
    reader.SetPosition(MatroskaSegmentToFile(segment, seek.seekPosition.value));
    return EbmlReadElementHeader(head, reader) && head.id == seek.seekId.value;
}

bool MkvSegment::Load(EbmlReader& reader) {
    EbmlElementHead head;
    while (true) {
        if (!EbmlReadElementHeader(head, reader)) return false;
        if (head.id == MkvSeekHead::kId || head.id == MkvCluster::kId) break;
        EbmlSkipElement(head, reader);
    }

    uint64_t walkStart = EbmlDataStart(*this);
    if (head.id == MkvSeekHead::kId) {
        MkvSeekHead seekHead;
        if (!ReadField(seekHead, head, reader)) return false;
        if (LoadFromSeekHead(seekHead, reader)) {
            if (!tracks.empty()) return true;
            walkStart = seekHead.seeks.empty() ? EbmlElementEnd(seekHead) : EbmlElementEnd(seekHead.seeks.back());
        }
    }
    reader.SetPosition(walkStart);
    // A walk that breaks off may still have loaded all that the parser needs.
    return !ParseSequential(reader) || !tracks.empty();
}

bool MkvSegment::ParseSequential(EbmlReader& reader) {
    ChildWalk walk(*this, reader);
    for (EbmlElementHead child; walk.Next(child) && child.id != MkvCluster::kId;) {
        if (!LoadElement(child, reader)) return false;
    }
    return true;
}

bool MkvSegment::LoadFromSeekHead(const MkvSeekHead& seekHead, EbmlReader& reader) {
    size_t further = seekHeads.size();
    // A wrong entry must not hide the Tags listed behind it: the next write would remove their values.
    bool allLoaded = true;
    for (const MkvSeek& seek : seekHead.seeks) allLoaded &= LoadEntry(seek, reader);

    // Editors keep only the first SeekHead up to date, so wrong entries are expected in the others.
    for (; further < seekHeads.size(); ++further) {
        for (const MkvSeek& seek : std::vector(seekHeads[further].seeks)) {  // a copy, as loading adds to the list
            if (seek.seekId.value != MkvCluster::kId) LoadEntry(seek, reader);
        }
    }
    return allLoaded;
}

bool MkvSegment::LoadEntry(const MkvSeek& seek, EbmlReader& reader) {
    EbmlElementHead head;
    return ReadSeekTarget(*this, seek, head, reader) && LoadElement(head, reader);
}

bool MkvSegment::LoadElement(const EbmlElementHead& head, EbmlReader& reader) {
    if (head.id == EbmlVoidElement::kId || m_loadedPositions.contains(head.position)) {
        return EbmlSkipElement(head, reader);
    }
    // Entries that point to elements inside one another would have the file read over and over.
    if (m_loadedBytes / kMaxPassesOverFile > reader.GetFileSize()) return false;

    const bool loaded = ReadChild(head, reader, info, tracks, seekHeads, cues, attachments, tags, chapters);
    if (head.id != MkvCluster::kId) {
        m_loadedBytes += std::min(reader.GetPosition(), reader.GetFileSize()) - head.position;
    }
    if (loaded) m_loadedPositions.insert(head.position);
    return loaded;
}

}  // namespace KvMetaData::Matroska

/*
 * Reads a cluster's children in file order, either up to the first block or with the frames of its
 * blocks. Blocks go through ReadBlock, which also sets what only the enclosing element tells about
 * a frame; the other children fill the fields of MkvCluster.
 */
#include "matroska/records/Cluster.h"

namespace KvMetaData::Matroska {
namespace {

bool IsBlock(const EbmlElementHead& head) {
    return head.id == MkvBlock::kSimpleBlockId || head.id == MkvBlockGroup::kId;
}

bool ReadBlock(const EbmlElementHead& head, EbmlReader& reader, MkvFrameList& frames) {
    if (head.id == MkvBlock::kSimpleBlockId) {
        MkvBlock block(frames, head.id);
        if (!ReadField(block, head, reader)) return false;
        frames.back().hasReference = true;  // so that its key flag alone decides
        return true;
    }
    MkvBlockGroup group(frames);
    if (!ReadField(group, head, reader)) return false;
    // A group may come without a Block. It has then added no frame, and back() would be a frame of
    // an earlier block or, in an empty list, none at all.
    if (group.block.IsPresent()) {
        frames.back().hasReference = group.referenceBlock.value != 0;
        frames.back().duration = group.blockDuration.value;
    }
    return true;
}

}  // namespace

bool MkvCluster::ParseHeader(EbmlReader& reader) {
    ChildWalk walk(*this, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        if (IsBlock(child)) return true;
        if (!ReadChild(child, reader, crc32, timecode, prevSize, segmentPosition)) return false;
    }
    return false;
}

// `enough` counts the frames already in the list too. The test comes before walk.Next, so no
// further head is read once it is met, but a laced last block can carry the list beyond it.
bool MkvClusterFrames::Parse(EbmlReader& reader, size_t enough) {
    bool blockRead = false;
    ChildWalk walk(dataSize, reader);  // here the unknown size counts as the number that it spells
    for (EbmlElementHead child; frames.size() < enough && walk.Next(child);) {
        if (IsBlock(child)) {
            if (!ReadBlock(child, reader, frames)) return false;
            blockRead = !frames.empty();
        } else if (!ReadChild(child, reader, timecode, prevSize, segmentPosition)) {
            return false;
        }
    }
    return blockRead;
}

}  // namespace KvMetaData::Matroska

// Blocks and their lacing: where each frame lies, how large it is and when it plays. Frame data are never read here.
#pragma once

#include <vector>

#include "matroska/ebml/Walk.h"

namespace KvMetaData::Matroska {

struct MkvFrame {
    bool IsKeyFrame() const { return keyFlag || !hasReference; }

    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t duration = 0;  // on the last frame of a BlockGroup
    uint32_t track = 0;
    int16_t timecode = 0;  // from the cluster's; on the first frame of a block
    bool startsBlock : 1 = false;
    bool keyFlag : 1 = false;       // on the first frame of a block
    bool hasReference : 1 = false;  // on the last frame of a SimpleBlock, or of a BlockGroup with a ReferenceBlock
};

using MkvFrameList = std::vector<MkvFrame>;

/// A SimpleBlock or the Block of a BlockGroup.
struct MkvBlock : EbmlElementHead {
    static constexpr uint32_t kSimpleBlockId = 0xA3;
    static constexpr uint32_t kBlockId = 0xA1;

    MkvBlock(MkvFrameList& frames, uint32_t blockId) : EbmlElementHead(blockId), m_frames(frames) {}

    /// Appends the block's frames, or none when it is malformed, and leaves the reader at its end.
    bool Parse(EbmlReader& reader);

    uint64_t trackNumber = 0;
    int16_t timecode = 0;
    uint8_t flags = 0;

private:
    bool ReadHeader(EbmlReader& reader);
    bool AddUnlacedFrame(EbmlReader& reader);
    bool AddXiphLacedFrames(EbmlReader& reader);
    bool AddFixedLacedFrames(EbmlReader& reader);
    bool AddEbmlLacedFrames(EbmlReader& reader);
    bool AddFrame(uint64_t size);
    bool AddLastFrame(const EbmlReader& reader);
    void LocateFrames(size_t first, uint64_t offset);

    MkvFrameList& m_frames;
    uint64_t m_frameBytes = 0;
};

struct MkvBlockGroup : EbmlMaster<0xA0> {
    explicit MkvBlockGroup(MkvFrameList& frames) : block(frames, MkvBlock::kBlockId) {}

    bool Parse(EbmlReader& reader) { return ParseChildren(*this, reader, block, referenceBlock, blockDuration); }

    MkvBlock block;
    EbmlIntElement referenceBlock{0xFB};
    EbmlUIntElement blockDuration{0x9B};
};

}  // namespace KvMetaData::Matroska

/*
 * Parses one block of a cluster into entries of a frame list that the block shares with its
 * caller. ReadHeader reads the track number, timecode and flags, then hands over to one routine
 * per lacing type, which appends a size for each frame. Only when all sizes fit does LocateFrames
 * turn them into file positions. Each lacing routine reads its frame count and any sizes from the
 * reader, so their reads have to stay in file order.
 */
#include "matroska/records/Block.h"

namespace KvMetaData::Matroska {
namespace {

constexpr uint8_t kKeyFlag = 0x80;
constexpr uint8_t kLacingMask = 0x06;
constexpr uint8_t kXiphLacing = 0x02;
constexpr uint8_t kFixedLacing = 0x04;
constexpr uint8_t kEbmlLacing = 0x06;

}  // namespace

// `first` marks where this block's frames begin, since the list may already hold those of earlier
// blocks. On failure the list shrinks back to it, which removes frames that a lacing routine added
// before it gave up.
bool MkvBlock::Parse(EbmlReader& reader) {
    const size_t first = m_frames.size();
    m_frameBytes = 0;
    const bool valid = ReadHeader(reader);
    if (valid) {
        LocateFrames(first, reader.GetPosition());
    } else {
        m_frames.resize(first);
        trackNumber = 0;
        timecode = 0;
        flags = 0;
    }
    reader.SetPosition(EbmlElementEnd(*this));
    return valid;
}

bool MkvBlock::ReadHeader(EbmlReader& reader) {
    EbmlRawSize rawTrack;
    if (!EbmlReadRawSize(rawTrack, reader)) return false;
    trackNumber = EbmlReadSize(rawTrack);
    // The high byte gets a statement of its own because C++ does not fix the order in which the
    // operands of | are evaluated. The cast makes the result signed: bytes FF FE give -2.
    const uint8_t high = reader.ReadByte();
    timecode = int16_t(high << 8 | reader.ReadByte());
    flags = reader.ReadByte();

    switch (flags & kLacingMask) {
        case kXiphLacing: return AddXiphLacedFrames(reader);
        case kFixedLacing: return AddFixedLacedFrames(reader);
        case kEbmlLacing: return AddEbmlLacedFrames(reader);
        default: return AddUnlacedFrame(reader);
    }
}

bool MkvBlock::AddUnlacedFrame(EbmlReader& reader) {
    return AddLastFrame(reader);
}

bool MkvBlock::AddXiphLacedFrames(EbmlReader& reader) {
    // The stored count is one less than the number of frames, as the last one has no size of its
    // own.
    const unsigned sizedFrames = reader.ReadByte();
    for (unsigned i = 0; i < sizedFrames; ++i) {
        uint64_t size = 0;
        uint8_t byte;
        // A byte of 255 means that the size goes on: 255, 45 gives 300, and 255, 0 gives 255. The
        // bound on `size` ends a run of 255s that outgrows the block.
        do {
            byte = reader.ReadByte();
            size += byte;
        } while (byte == 0xFF && size <= dataSize);
        if (!AddFrame(size)) return false;
    }
    return sizedFrames != 0 && AddLastFrame(reader);
}

bool MkvBlock::AddFixedLacedFrames(EbmlReader& reader) {
    const unsigned count = reader.ReadByte() + 1u;
    const uint64_t end = EbmlElementEnd(*this);
    // Demands at least one byte per frame. The division below rounds down, so 3 frames in 10 bytes
    // get 3 each and the last byte belongs to none.
    if (count == 1 || reader.GetPosition() + count > end) return false;
    m_frames.insert(m_frames.end(), count, MkvFrame{.size = (end - reader.GetPosition()) / count});
    return true;
}

bool MkvBlock::AddEbmlLacedFrames(EbmlReader& reader) {
    const unsigned sizedFrames = reader.ReadByte();
    int64_t size = 0;
    for (unsigned i = 0; i < sizedFrames; ++i) {
        EbmlRawSize raw;
        if (!EbmlReadRawSize(raw, reader)) return false;
        // The first size stands as it is, each further one as a signed difference.
        size += int64_t(EbmlReadSize(raw)) - (i == 0 ? 0 : EbmlSignedVintBias(EbmlVintLength(raw[0])));
        // The sign is tested before the cast, which would turn a negative size into a huge one.
        if (size < 0 || !AddFrame(uint64_t(size))) return false;
    }
    return sizedFrames != 0 && AddLastFrame(reader);
}

// Adds the frame before checking the running total, so a false result leaves it in the list for
// Parse to remove.
bool MkvBlock::AddFrame(uint64_t size) {
    m_frames.push_back({.size = size});
    m_frameBytes += size;
    return m_frameBytes <= dataSize;
}

// The last frame is whatever the others leave of the block.
bool MkvBlock::AddLastFrame(const EbmlReader& reader) {
    // The reader stands behind the lacing sizes, where the first frame begins. At 110 with 300
    // bytes of sized frames in a block ending at 1000, the last frame starts at 410 and has 590
    // bytes.
    const uint64_t start = reader.GetPosition() + m_frameBytes;
    return start <= EbmlElementEnd(*this) && AddFrame(EbmlElementEnd(*this) - start);
}

void MkvBlock::LocateFrames(size_t first, uint64_t offset) {
    for (MkvFrame& frame : std::span(m_frames).subspan(first)) {
        frame.offset = offset;
        frame.track = uint32_t(trackNumber);
        offset += frame.size;
    }
    // This index exists because a header that reads as valid has added at least one frame.
    m_frames[first].timecode = timecode;
    m_frames[first].startsBlock = true;
    m_frames[first].keyFlag = (flags & kKeyFlag) != 0;
}

}  // namespace KvMetaData::Matroska

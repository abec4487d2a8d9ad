// An ID3v2 tag as a whole: finding it in a stream, reading it and turning it back into bytes.
#pragma once

#include "audio/id3/FrameList.h"
#include "lib/Stream.h"

namespace KvMetaData::Id3 {

/// Where the first tag header stands within the 4096 bytes at `from`.
std::optional<uint64_t> LocateId3v2Tag(CStream& stream, uint64_t from = 0);
/// Where the version 2.4 tag begins whose footer ends the stream or stands before an ID3v1 tag.
std::optional<uint64_t> LocateId3v2FooterTag(CStream& stream);

/// Where the bytes of the tag at `position` end: behind its footer when one stands where its header says it ends.
/// The footer flag alone does not vouch for one.
uint64_t FindId3v2TagEnd(CStream& stream, uint64_t position, const ID3v2Header& header);
/// A tag that begins right where the one at `position` ends. Taggers that put a new tag in front of the old one
/// leave such chains.
std::optional<uint64_t> LocateChainedId3v2Tag(CStream& stream, uint64_t position, const ID3v2Header& header);

struct UnsyncOptions {
    bool undoOnRead = true;
    bool applyOnWrite = true;
};

class ID3v2Tag {
public:
    /// An empty tag of version 2.3.
    explicit ID3v2Tag(UnsyncOptions options);
    ID3v2Tag(const ID3v2Tag&) = delete;
    ID3v2Tag& operator=(const ID3v2Tag&) = delete;

    /// Once, at a position that was located. After a failure the tag is still fit for writing: it has the version
    /// and the frames that came before the fault.
    bool Read(CStream& stream, uint64_t position);
    /// Whether the header and the whole frame area could be read, even if a frame in it is broken.
    bool HasFrameArea() const { return m_hasFrameArea; }

    const ID3v2Header& Header() const { return m_state.header; }
    /// Once the frame area is read: the bytes from the header on that belong to the tag, without a footer. That is
    /// less than the header says when something other than padding follows the frames.
    uint64_t GetStoredSize() const { return kHeaderSize + m_extendedHeaderSize + m_frames.GetStoredSize(); }
    ID3v2FrameList& Frames() { return m_frames; }

    /// The least size that `Write` takes; nothing when the frames cannot be serialised.
    std::optional<uint64_t> GetTotalSize();
    /// Exactly `size` bytes, padding included, with neither extended header nor footer; the header's size also
    /// counts `claimedBehind` bytes that follow in the stream as the tag's own. Nothing when that is too little for
    /// the frames or too much for the size field.
    std::optional<ByteVector> Write(uint64_t size, uint64_t claimedBehind = 0);

private:
    bool ReadParts(CStream& stream, uint64_t position);

    ID3v2TagState m_state;
    ID3v2FrameList m_frames{m_state};
    uint32_t m_extendedHeaderSize = 0;
    bool m_undoUnsyncOnRead;
    bool m_hasFrameArea = false;
};

}  // namespace KvMetaData::Id3

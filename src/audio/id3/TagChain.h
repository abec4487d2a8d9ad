// The ID3v2 tags of a stream as a write makes them one: the tag at the start, with the tags chained behind it and the
// tag at the end folded in where they can be, and those that stay where they are. Reading takes them the same way, so
// that the host sees what a write keeps, and the pictures of every tag with the numbers that they keep.
#pragma once

#include "audio/id3/Tag.h"

namespace KvMetaData::Id3 {

struct Extent {
    uint64_t start = 0;
    uint64_t size = 0;

    uint64_t End() const { return start + size; }
};

/// A tag, and the bytes that it takes up in the stream: none unless its frames could be read, at least up to a
/// broken one.
struct PlacedTag {
    ID3v2Tag tag;
    Extent extent;
    /// Bytes behind the extent that the header claims as well, and that stay the tag's.
    uint64_t claimedBehind = 0;
    /// Where the header, and a footer, say that the tag ends.
    uint64_t end = 0;
    bool whole = false;

    bool WasRead() const { return extent.size > 0; }
    /// Whole, and nothing in its space but the frames and padding: its bytes can all go.
    bool IsExact() const { return whole && extent.End() == end; }

    /// False when not even the tag's frame area can be read.
    bool Read(CStream& stream, uint64_t position);
};

struct TagLayout {
    explicit TagLayout(UnsyncOptions unsync) : unsync(unsync), front{ID3v2Tag(unsync)}, back{ID3v2Tag(unsync)} {}

    /// The tag that a write changes, with the others folded into it.
    ID3v2Tag& Folded() { return !hasFront && back.WasRead() ? back.tag : front.tag; }
    /// Whether the tag at the end stands apart from the folded one, which it does where it is damaged or holds a frame
    /// that has no place there.
    bool IsBackApart() const { return backPosition && !backFolded && (hasFront || !back.WasRead()); }

    UnsyncOptions unsync;
    PlacedTag front;
    bool hasFront = false;
    /// The first of the tags chained behind the front one that is not folded into it.
    std::optional<uint64_t> unfolded;
    PlacedTag back;  // its extent is empty where it stays where it is
    std::optional<uint64_t> backPosition;
    bool backFolded = false;
};

/// ZEL_E_CANNOT_SEEK, or E_FAIL when the stream fails or when the frames of the tag at the start cannot be read; the
/// tag at the end is read all the same.
HRESULT LayOutTags(CStream& stream, TagLayout& layout);

}  // namespace KvMetaData::Id3

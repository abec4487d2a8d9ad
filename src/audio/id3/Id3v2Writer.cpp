#include "audio/id3/Id3v2Writer.h"

#include "audio/id3/FrameUpdater.h"
#include "audio/id3/Id3v2Reader.h"

namespace KvMetaData::Id3 {
namespace {

struct Extent {
    uint64_t start = 0;
    uint64_t size = 0;

    uint64_t End() const { return start + size; }
};

// Whether bytes begin as MPEG audio and ADTS frames do.
bool StartsWithFrameSync(Bytes bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// A tag, and the bytes that it takes up in the stream: none unless its frames could be read, at least up to a broken
// one.
struct PlacedTag {
    ID3v2Tag tag;
    Extent extent;
    // Bytes behind the extent that the header claims as well, and that stay the tag's.
    uint64_t claimedBehind = 0;
    // Where the header, and a footer, say that the tag ends.
    uint64_t end = 0;
    bool whole = false;

    bool WasRead() const { return extent.size > 0; }
    /// Whole, and nothing in its space but the frames and padding: its bytes can all go.
    bool IsExact() const { return whole && extent.End() == end; }

    /// False when not even the tag's frame area can be read.
    bool Read(CStream& stream, uint64_t position) {
        whole = tag.Read(stream, position);
        if (!tag.HasFrameArea()) return false;
        // A footer vouches for the tag's size. Without one, the tag's own bytes are its frames and padding. What the
        // header claims beyond them is left in place: audio (in damaged files) comes out from under the tag, so that
        // it can be heard, and anything else, such as the rest of a broken frame, stays under it, where readers skip
        // it, as they did before.
        end = FindId3v2TagEnd(stream, position, tag.Header());
        const bool footer = end != position + kHeaderSize + tag.Header().size;
        if (whole && footer) {
            extent = {position, end - position};
            return true;
        }
        extent = {position, tag.GetStoredSize()};
        const int64_t streamSize = stream.GetSize();
        if (end > extent.End() && streamSize >= 0 && end <= uint64_t(streamSize) &&
            !StartsWithFrameSync(stream.ReadAt<2>(extent.End()))) {
            claimedBehind = end - extent.End();
        }
        return true;
    }
};

// The whole tags that follow the front one directly give it, in its own version, the frames of the kinds that it
// lacks, and their bytes become its space. A damaged one stays where it is, and so do those behind it, as does one
// with a frame that has no place in the front tag's version.
void FoldChainedTags(CStream& stream, PlacedTag& front, const Extent& back, UnsyncOptions unsync) {
    if (!front.IsExact()) return;
    auto next = LocateChainedId3v2Tag(stream, front.extent.start, front.tag.Header());
    while (next && (back.size == 0 || *next < back.start)) {
        PlacedTag chained{ID3v2Tag(unsync)};
        if (!chained.Read(stream, *next) || !chained.IsExact() ||
            !front.tag.Frames().AddMissingFrames(chained.tag.Frames())) {
            return;
        }
        front.extent.size = chained.extent.End() - front.extent.start;
        next = LocateChainedId3v2Tag(stream, *next, chained.tag.Header());
    }
}

constexpr uint64_t PaddedTagSize(uint64_t size) {
    return (size + KiB - 1) / KiB * KiB;
}

// No bytes at all for a tag without frames, unless it keeps bytes behind it.
std::optional<ByteVector> BuildTag(ID3v2Tag& tag, uint64_t oldSize, uint64_t claimedBehind) {
    if (tag.Frames().IsEmpty() && claimedBehind == 0) return ByteVector();
    const auto size = tag.GetTotalSize();
    if (!size) return std::nullopt;
    return tag.Write(*size <= oldSize ? oldSize : PaddedTagSize(*size), claimedBehind);
}

// The end tag goes last: until the new tag stands, it is the only copy of its frames.
HRESULT ReplaceTags(CStream& stream, Extent front, Extent back, Bytes tag) {
    if (!stream.MoveData(front.End(), front.start + tag.size(), 0)) return E_FAIL;
    if (!stream.WriteAt(front.start, tag)) return FAILED(stream.LastResult()) ? stream.LastResult() : E_FAIL;
    if (back.size == 0) return S_OK;
    return stream.ReplaceRange(back.start + tag.size() - front.size, back.size, {}) ? S_OK : E_FAIL;
}

}  // namespace

HRESULT WriteId3v2Tag(CStream& stream, const Properties& source, UnsyncOptions unsync, bool ignoreCoverArt) {
    PlacedTag front{ID3v2Tag(unsync)};
    PlacedTag back{ID3v2Tag(unsync)};
    if (const auto position = LocateId3v2FooterTag(stream)) {
        back.Read(stream, *position);
        if (!back.whole) back.extent = {};  // it stays at the end: moving it would lose what follows a broken frame
    }
    if (!stream.SeekTo(0)) return ZEL_E_CANNOT_SEEK;
    const auto frontPosition = LocateId3v2Tag(stream);
    // In a short stream the search from the start comes upon the end tag.
    const bool hasFront = frontPosition && (!back.WasRead() || *frontPosition < back.extent.start);
    // A new tag in front of one that cannot be read would leave two, and readers that take the second.
    if (hasFront && !front.Read(stream, *frontPosition)) return E_FAIL;
    if (hasFront) FoldChainedTags(stream, front, back.extent, unsync);
    if (stream.HasFailed()) return E_FAIL;

    if (back.extent.start < front.extent.End()) back.extent = {};  // it is only the content of a frame
    // An end tag whose frames have no place in the front one stays where it is.
    if (hasFront && back.WasRead() && !front.tag.Frames().AddMissingFrames(back.tag.Frames())) back.extent = {};
    ID3v2Tag& tag = !hasFront && back.WasRead() ? back.tag : front.tag;

    const Properties stored = Properties::Create();
    ReadId3v2Values(tag.Frames(), stored);  // also those frames that came before a damaged one
    const HRESULT updated = UpdateFrames(tag, stored, source, ignoreCoverArt);
    if (FAILED(updated)) return updated;

    const auto bytes = BuildTag(tag, front.extent.size, front.claimedBehind);
    if (!bytes) return E_FAIL;
    const HRESULT result = ReplaceTags(stream, front.extent, back.extent, *bytes);
    return SUCCEEDED(result) && bytes->empty() ? updated : result;
}

}  // namespace KvMetaData::Id3

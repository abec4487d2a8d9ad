#include "audio/id3/TagChain.h"

#include "lib/FormatFactory.h"

namespace KvMetaData::Id3 {
namespace {

// Whether bytes begin as MPEG audio and ADTS frames do.
bool StartsWithFrameSync(Bytes bytes) {
    return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0;
}

// The whole tags that follow the front one directly give it, in its own version, the frames of the kinds that it
// lacks, and their bytes become its space. A damaged one stays where it is, and so do those behind it, as does one
// with a frame that has no place in the front tag's version. Gives the first that stays; none follows a damaged tag.
std::optional<uint64_t> FoldChainedTags(CStream& stream, PlacedTag& front, const Extent& back, UnsyncOptions unsync) {
    if (!front.whole) return std::nullopt;
    auto next = LocateChainedId3v2Tag(stream, front.extent.start, front.tag.Header());
    if (!front.IsExact()) return next;
    while (next && (back.size == 0 || *next < back.start)) {
        PlacedTag chained{ID3v2Tag(unsync)};
        if (!chained.Read(stream, *next) || !chained.IsExact() ||
            !front.tag.Frames().AddMissingFrames(chained.tag.Frames())) {
            return next;
        }
        front.extent.size = chained.extent.End() - front.extent.start;
        next = LocateChainedId3v2Tag(stream, *next, chained.tag.Header());
    }
    return std::nullopt;
}

}  // namespace

bool PlacedTag::Read(CStream& stream, uint64_t position) {
    whole = tag.Read(stream, position);
    if (!tag.HasFrameArea()) return false;
    // A footer vouches for the tag's size. Without one, the tag's own bytes are its frames and padding. What the
    // header claims beyond them is left in place: audio (in damaged files) comes out from under the tag, so that it
    // can be heard, and anything else, such as the rest of a broken frame, stays under it, where readers skip it, as
    // they did before.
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

HRESULT LayOutTags(CStream& stream, TagLayout& layout) {
    PlacedTag& front = layout.front;
    PlacedTag& back = layout.back;
    layout.backPosition = LocateId3v2FooterTag(stream);
    if (layout.backPosition) {
        back.Read(stream, *layout.backPosition);
        if (!back.whole) back.extent = {};  // it stays at the end: moving it would lose what follows a broken frame
    }
    if (!stream.SeekTo(0)) return ZEL_E_CANNOT_SEEK;
    const auto frontPosition = LocateId3v2Tag(stream);
    // In a short stream the search from the start comes upon the end tag.
    layout.hasFront = frontPosition && (!back.WasRead() || *frontPosition < back.extent.start);
    // A new tag in front of one that cannot be read would leave two, and readers that take the second.
    if (layout.hasFront && !front.Read(stream, *frontPosition)) return DamagedUnlessRefused(stream);
    if (layout.hasFront) layout.unfolded = FoldChainedTags(stream, front, back.extent, layout.unsync);
    if (stream.HasFailed()) return E_FAIL;

    if (back.extent.start < front.extent.End()) back.extent = {};  // it is only the content of a frame
    // An end tag whose frames have no place in the front one stays where it is.
    if (layout.hasFront && back.WasRead() && !front.tag.Frames().AddMissingFrames(back.tag.Frames())) back.extent = {};
    layout.backFolded = layout.hasFront && back.WasRead();
    return S_OK;
}

}  // namespace KvMetaData::Id3

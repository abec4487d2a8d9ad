#include "audio/id3/Id3v2Writer.h"

#include "audio/id3/FrameUpdater.h"
#include "audio/id3/Id3v2Reader.h"
#include "audio/id3/TagChain.h"

namespace KvMetaData::Id3 {
namespace {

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
    TagLayout layout(unsync);
    if (const HRESULT laid = LayOutTags(stream, layout); FAILED(laid)) return laid;
    const PlacedTag& front = layout.front;
    ID3v2Tag& tag = layout.Folded();

    const Properties stored = Properties::Create();
    ReadId3v2Values(tag.Frames(), stored);  // also those frames that came before a damaged one
    const HRESULT updated = UpdateFrames(tag, stored, source, ignoreCoverArt);
    if (FAILED(updated)) return updated;

    const auto bytes = BuildTag(tag, front.extent.size, front.claimedBehind);
    if (!bytes) return E_FAIL;
    const HRESULT result = ReplaceTags(stream, front.extent, layout.back.extent, *bytes);
    return SUCCEEDED(result) && bytes->empty() ? updated : result;
}

}  // namespace KvMetaData::Id3

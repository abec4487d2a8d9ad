/*
 * Turns the comment packet of an Ogg stream into properties and builds a new packet from
 * properties. Parsing strips the signature and hands on a list; reading and rebuilding both start
 * from that list and check whether it is complete. Both recognise pictures through the same
 * decoder, so a picture comment that reading skips as bad is one that rebuilding leaves among the
 * ordinary comments.
 */
#include "audio/ogg/CommentPacket.h"

#include <deque>
#include <map>

#include "audio/vorbis/CommentTags.h"
#include "audio/vorbis/PictureBlock.h"
#include "base/Ascii.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "foundation/Base64.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/Nested.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kVorbisSignature = "vorbis";
constexpr std::string_view kTheoraSignature = "theora";
constexpr std::string_view kPictureBlockKey = "METADATA_BLOCK_PICTURE";
constexpr std::string_view kBareImageKey = "COVERART";

// The comment holds nothing but the image, so its type is found by extracting the bytes into a
// scratch description. Anything that does not come out as exactly one stream is taken for no
// picture.
std::optional<PictureBlock> DescribeBareImage(Bytes image, IMetaDataHandler* handler) {
    const Description file = Description::Create();
    if (ExtractFromMemory(image, &file.MetaData(), handler) != S_OK || file.StreamCount() != 1) return std::nullopt;
    return PictureBlock{.kind = &kOtherCover, .mimeType = file.Get(Property::MimeType), .data = image};
}

// The picture that a comment holds, if any. It refers to `storage`.
std::optional<PictureBlock> DecodePicture(std::string_view comment, ByteVector& storage, IMetaDataHandler* handler) {
    const bool isBlock = EqualsNoCase(VorbisCommentKey(comment), kPictureBlockKey);
    if (!isBlock && !EqualsNoCase(VorbisCommentKey(comment), kBareImageKey)) return std::nullopt;
    auto decoded = Base64Decode(VorbisCommentValue(comment));
    if (!decoded) return std::nullopt;
    // The bytes move to the caller's storage before they are parsed, because the block refers to
    // them and a local buffer would be gone on return.
    storage = std::move(*decoded);
    return isBlock ? ParsePictureBlock(storage, EmptyImage::Accept) : DescribeBareImage(storage, handler);
}

// The blocks refer to the bytes in `storage`, so the two have to live together. A deque leaves its
// elements in place when it grows or shrinks at the end, which the loop that fills it does for
// each comment.
struct OldPictures {
    std::deque<ByteVector> storage;
    std::vector<PictureBlock> blocks;
};

// Takes out the pictures that reading reports.
OldPictures TakePictureComments(std::vector<std::string_view>& comments, IMetaDataHandler* handler) {
    OldPictures pictures;
    std::vector<std::string_view> others;
    for (const std::string_view comment : comments) {
        // The slot is made first so that the block can refer to it, and is dropped again when
        // there is no picture. A title, a good picture and a broken one leave one slot, one block
        // and two comments in their old order.
        if (auto block = DecodePicture(comment, pictures.storage.emplace_back(), handler)) {
            pictures.blocks.push_back(std::move(*block));
        } else {
            pictures.storage.pop_back();
            others.push_back(comment);
        }
    }
    comments = std::move(others);
    return pictures;
}

void AppendPictureComments(std::vector<std::string>& comments, const Properties& source, const OldPictures& old,
                           IMetaDataHandler* handler) {
    std::map<PictureKey, ByteVector> sorted;
    for (BuiltPictureBlock& block : BuildPictureBlocks(source, old.blocks, handler)) {
        // Two blocks with the same key leave one comment, that of the later block. The comments
        // come out in the order of the keys.
        sorted[block.key] = std::move(block.bytes);
    }
    for (const auto& [key, block] : sorted)
        comments.push_back(std::string(kPictureBlockKey) + '=' + Base64Encode(block));
}

}  // namespace

VorbisCommentList ParseCommentPacket(Bytes packet) {
    ByteReader in(packet);
    if (!in.Accept(kVorbisSignature) && !in.Accept(kTheoraSignature)) return {};
    return ParseVorbisCommentList(in.Rest());
}

HRESULT ReadCommentPacket(const VorbisCommentList& list, const Properties& target, IMetaDataHandler* handler,
                          bool ignoreCoverArt) {
    ReadVorbisTags(list.comments, VorbisDialect::Ogg, target);
    PictureCounter counter;
    if (!ignoreCoverArt) {
        // The buffer is reused, so a block is good only until the next comment is decoded and has
        // to be stored before that.
        ByteVector storage;
        for (const std::string_view comment : list.comments) {
            if (const auto block = DecodePicture(comment, storage, handler)) StorePictureBlock(*block, counter, target);
        }
    }
    if (!list.complete) return E_FAIL;

    counter.StoreCounts(target);
    return FAILED(ExtractEmbeddedXmp(FindVorbisXmpPacket(list.comments, VorbisDialect::Ogg), target)) ? E_FAIL : S_OK;
}

std::optional<ByteVector> RebuildCommentPacket(const VorbisCommentList& old, const Properties& source,
                                               IMetaDataHandler* handler, bool ignoreCoverArt) {
    // What a damaged list has lost would be missing from the new packet too.
    if (!old.complete) return std::nullopt;
    std::vector<std::string_view> kept = old.comments;
    // When cover art is ignored, picture comments are not taken out but stay in `kept` with the
    // rest.
    const OldPictures oldPictures = ignoreCoverArt ? OldPictures() : TakePictureComments(kept, handler);

    std::vector<std::string> comments = UpdateVorbisTags(kept, VorbisDialect::Ogg, source);
    if (!ignoreCoverArt) AppendPictureComments(comments, source, oldPictures, handler);
    if (!AppendVorbisXmpComment(comments, kept, VorbisDialect::Ogg, source)) return std::nullopt;
    return ByteWriter().Text(kVorbisSignature).Put(BuildVorbisCommentList(old.vendor, comments)).Take();
}

}  // namespace KvMetaData

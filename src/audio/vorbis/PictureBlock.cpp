/*
 * Turns picture blocks into properties and back. Reading and writing both number the blocks of
 * each kind with a PictureCounter, so a key names the same picture on both sides as long as the
 * blocks come in file order. On writing, that key finds the old block, whose bytes are copied if
 * the picture is the same; otherwise a new block is built and its image measured.
 */
#include "audio/vorbis/PictureBlock.h"

#include <map>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Text.h"
#include "lib/Nested.h"

namespace KvMetaData {
namespace {

// Four 32-bit fields. Both branches of PutMeasures have to fill exactly these 16 bytes, because
// the image's length follows directly.
constexpr size_t kMeasuresSize = 16;  // width, height, colour depth and number of indexed colours

void PutSized(ByteWriter& out, Bytes bytes) {
    out.U32Be(bytes.size()).Put(bytes);
}

// Zeros for a link, and for whatever the library does not see as exactly one image.
void PutMeasures(ByteWriter& out, const TCoverArt& picture, IMetaDataHandler* handler) {
    const Description file = Description::Create();
    if (picture.mimeType == kLinkedPicture || ExtractFromMemory(picture.image, &file.MetaData(), handler) != S_OK ||
        file.StreamCount() != 1) {
        out.Zeros(kMeasuresSize);
        return;
    }
    const Properties image = file.Stream(0);
    const auto [width, height] = image.Get(Property::Resolution);
    out.U32Be(width).U32Be(height);
    out.U32Be(image.Get(Property::ColorDepth)).U32Be(image.Get(Property::NumberOfIndexedColorsUsed));
}

ByteVector BuildPictureBlock(const PictureToWrite& picture, IMetaDataHandler* handler) {
    ByteWriter out;
    out.U32Be(picture.key.kind->pictureType);
    PutSized(out, AsBytes(ToUtf8(picture.mimeType)));
    PutSized(out, AsBytes(ToUtf8(picture.description)));
    PutMeasures(out, picture, handler);
    PutSized(out, picture.image);
    return out.Take();
}

// The kind is not compared, because the caller has already matched it through the key.
bool HoldsPicture(const PictureBlock& block, const TCoverArt& picture) {
    return block.mimeType == picture.mimeType && block.description == picture.description &&
           Equal(block.data, picture.image);
}

}  // namespace

std::optional<PictureBlock> ParsePictureBlock(Bytes bytes, EmptyImage emptyImage) {
    ByteReader in(bytes);
    // Members in a braced list are initialised in order, so these reads follow the layout of the
    // block. Reordering them would mix up the fields.
    PictureBlock block{.kind = FindCoverArtKind(uint8_t(in.U32Be())),
                       .mimeType = FromUtf8(in.Text(in.U32Be())),
                       .description = FromUtf8(in.Text(in.U32Be())),
                       .whole = bytes};
    in.Skip(kMeasuresSize);
    block.data = in.Take(in.U32Be());
    // One check is enough for all the reads above, since a failed reader stays failed.
    if (!in.Ok() || !block.kind || (block.data.empty() && emptyImage == EmptyImage::Refuse)) return std::nullopt;
    return block;
}

void StorePictureBlock(const PictureBlock& block, PictureCounter& counter, const Properties& target) {
    // Next() moves the count on, so all blocks of a file need the same counter.
    StorePicture(target, *block.kind, counter.Next(*block.kind).index, block.mimeType, block.data, block.description);
}

std::vector<BuiltPictureBlock> BuildPictureBlocks(const Properties& source, std::span<const PictureBlock> old,
                                                  IMetaDataHandler* handler) {
    PictureCounter counter;
    std::map<PictureKey, const PictureBlock*> oldByKey;
    for (const PictureBlock& block : old) oldByKey[counter.Next(*block.kind)] = &block;

    std::vector<BuiltPictureBlock> blocks;
    for (const PictureToWrite& picture : CollectPictures(source)) {
        // For a picture without an old block, operator[] adds a null entry, hence the test of
        // `same` below.
        const PictureBlock* same = oldByKey[picture.key];
        // A picture that the file holds without a block has no bytes to copy, so it is built even
        // when unchanged.
        const bool unchanged = same && !same->whole.empty() && HoldsPicture(*same, picture);
        blocks.push_back({picture.key, unchanged ? ToVector(same->whole) : BuildPictureBlock(picture, handler)});
        picture.MarkHandled(source);
    }
    return blocks;
}

}  // namespace KvMetaData

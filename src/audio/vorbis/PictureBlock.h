// The picture block, which FLAC keeps as a metadata block and Ogg, in Base64, as a comment.
#pragma once

#include "KvMetaData/Handler.h"
#include "audio/TagPictures.h"

namespace KvMetaData {

/// Refers to the bytes that it was parsed from.
struct PictureBlock {
    const CoverArtKind* kind;
    std::u16string mimeType;
    std::u16string description;
    Bytes data;   // the image, or the text of a link
    Bytes whole;  // empty for a picture that the file holds without a block
};

enum class EmptyImage { Refuse, Accept };

/// Nothing for a block that is damaged, has no image, or has a picture type without a kind. Such a block is not
/// reported, so a writer has to carry it along.
std::optional<PictureBlock> ParsePictureBlock(Bytes bytes, EmptyImage emptyImage = EmptyImage::Refuse);

void StorePictureBlock(const PictureBlock& block, PictureCounter& counter, const Properties& target);

struct BuiltPictureBlock {
    PictureKey key;
    ByteVector bytes;
};

/// A block for each of the container's pictures, in the order of their names; all count as handled. `old` has the
/// file's blocks in their order, and one whose picture is unchanged is used again. `handler` measures the new images.
std::vector<BuiltPictureBlock> BuildPictureBlocks(const Properties& source, std::span<const PictureBlock> old,
                                                  IMetaDataHandler* handler);

}  // namespace KvMetaData

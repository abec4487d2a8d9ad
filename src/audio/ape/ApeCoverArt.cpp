/*
 * Carries pictures between the binary items of an APE tag and the picture properties of a
 * container. Reading numbers the covers within their kind and tells the MIME type from the
 * extension of the stored file name. Writing goes kind by kind: the last picture of a storable
 * type goes to `WriteCover`, and without one `KeepCovers` decides which old items stay. Both mark
 * the pictures that they stored or kept as handled.
 */
#include "audio/ape/ApeCoverArt.h"

#include <set>

#include "audio/TagPictures.h"
#include "base/Ascii.h"
#include "base/Text.h"
#include "foundation/Paths.h"

namespace KvMetaData {
namespace {

struct ImageType {
    std::u16string_view extension;
    std::u16string_view mimeType;
};

// A MIME type is written with its first extension.
constexpr ImageType kImageTypes[] = {
    {u".jpg", u"image/jpeg"}, {u".jpeg", u"image/jpeg"}, {u".jpe", u"image/jpeg"},
    {u".png", u"image/png"},  {u".bmp", u"image/bmp"},
};

std::u16string_view MimeTypeOf(std::u16string_view fileName) {
    for (const ImageType& type : kImageTypes) {
        if (EndsWithNoCase(fileName, type.extension)) return type.mimeType;
    }
    return {};
}

std::u16string_view ExtensionOf(std::u16string_view mimeType) {
    for (const ImageType& type : kImageTypes) {
        if (EqualsNoCase(mimeType, type.mimeType)) return type.extension;
    }
    return {};
}

struct Cover {
    std::u16string fileName;
    Bytes image;
};

std::optional<Cover> ParseCover(const CApeTagItem& item, const CoverArtKind& kind) {
    if (!item.IsBinary() || !EqualsNoCase(item.key, kind.apeItemName)) return std::nullopt;
    const Bytes fileName = UntilNul(item.value);
    // A name as long as the whole value means that there is no zero byte, so the item is no cover
    // and the `subspan` below would start beyond its end.
    if (fileName.size() == item.value.size()) return std::nullopt;
    return Cover{FromAnsi(AsText(fileName)), item.value.subspan(fileName.size() + 1)};
}

void WriteCover(CApeTag& tag, const PictureToWrite& picture, const Properties& source) {
    const CoverArtKind& kind = *picture.key.kind;
    const CApeTagItem* oldItem = tag.FindItem(kind.apeItemName);
    const auto old = oldItem ? ParseCover(*oldItem, kind) : std::nullopt;
    // Reading gives the whole file name as the description, so a cover that was read and not
    // edited passes this test and keeps its bytes.
    const bool unchanged = old && old->fileName == picture.description &&
                           MimeTypeOf(old->fileName) == picture.mimeType && Equal(old->image, picture.image);
    picture.MarkHandled(source);
    if (unchanged) {
        // Setting the same value again drops the twins that the key has in another letter case.
        tag.SetItem(kind.apeItemName, oldItem->value, oldItem->flags);
        return;
    }

    const bool described = source.Has(picture.slot.DescriptionName().c_str());
    std::u16string fileName(described ? GetFileNameWithoutExtension(picture.description) : u"CoverArt");
    // The extension has to follow the MIME type, because reading knows the type by nothing else:
    // "Front.png" with an image/jpeg picture is stored as "Front.jpg".
    fileName += ExtensionOf(picture.mimeType);
    tag.DeleteItem(kind.apeItemName);
    tag.SetItem(kind.apeItemName, ByteWriter().Text(ToAnsi(fileName)).U8(0).Put(picture.image).View(),
                CApeTagItem::kBinary);
}

// For a kind of which no picture can be written: an old one stays for as long as the container has its image.
void KeepCovers(CApeTag& tag, const CoverArtKind& kind, std::span<const PictureToWrite> pictures,
                const Properties& source) {
    std::set<std::string_view> wanted;
    for (const PictureToWrite& picture : pictures) {
        if (picture.key.kind == &kind) wanted.insert(AsText(picture.image));
    }
    std::set<std::string_view> kept;
    tag.DeleteItems([&](const CApeTagItem& item) {
        const auto cover = ParseCover(item, kind);
        if (!cover) return false;
        // Without any picture of this kind in the container `wanted` is empty, and all covers of
        // the kind go.
        if (!wanted.contains(AsText(cover->image))) return true;
        kept.insert(AsText(cover->image));
        return false;
    });
    for (const PictureToWrite& picture : pictures) {
        // A picture that cannot be written, such as a GIF, still counts as handled when the tag
        // already holds the same image.
        if (picture.key.kind == &kind && kept.contains(AsText(picture.image))) picture.MarkHandled(source);
    }
}

}  // namespace

void ReadApeCoverArt(const CApeTag& tag, const Properties& target) {
    PictureCounter counter;
    for (const CApeTagItem& item : tag.Items()) {
        for (const CoverArtKind& kind : CoverArtNameTable) {
            const auto cover = ParseCover(item, kind);
            if (!cover) continue;
            const uint32_t index = counter.Next(kind).index;
            target.Set(kind.mimeType[index], MimeTypeOf(cover->fileName));
            target.Set(kind.image[index], cover->image);
            target.Set(kind.description[index], cover->fileName);
        }
    }
    counter.StoreCounts(target);
}

void UpdateApeCoverItems(CApeTag& tag, const Properties& source) {
    const std::vector<PictureToWrite> pictures = CollectPictures(source);
    for (const CoverArtKind& kind : CoverArtNameTable) {
        // The search runs from the back: of a JPEG, a PNG and a GIF in this order, the GIF has no
        // extension here and the PNG is taken.
        const auto last = std::find_if(pictures.rbegin(), pictures.rend(), [&](const PictureToWrite& picture) {
            return picture.key.kind == &kind && !ExtensionOf(picture.mimeType).empty();
        });
        if (last != pictures.rend()) {
            WriteCover(tag, *last, source);
        } else {
            KeepCovers(tag, kind, pictures, source);
        }
    }
}

}  // namespace KvMetaData

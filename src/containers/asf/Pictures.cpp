/*
 * Turns picture attributes into cover art properties and back. Stored pictures are grouped by
 * kind, and the position within a group is the picture's number in the property names. Reading
 * publishes each group and its count. Writing lists the stored and the wanted pictures, stops if
 * they match, and otherwise deletes all the listed ones before it adds the wanted ones.
 */
#include "containers/asf/Pictures.h"

#include <map>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "containers/asf/AttributeAccess.h"
#include "lib/CoverArt.h"

namespace KvMetaData::Asf {
namespace {

constexpr std::u16string_view kPictureAttribute = u"WM/Picture";

// The image is a view into the header's attribute value and not a copy, so it must not be used
// once that attribute has been changed or deleted.
struct StoredPicture {
    size_t index = 0;  // of its attribute
    std::u16string mimeType;
    std::u16string description;
    Bytes image;
};

using StoredPictures = std::map<const CoverArtKind*, std::vector<StoredPicture>>;

// A missing image and an empty one look alike in the inherited data, so hasImage records whether
// the property exists at all.
struct WantedPicture : TCoverArt {
    const CoverArtKind* kind = nullptr;
    int32_t number = 0;
    bool hasImage = false;
};

// The zero unit that ends the text is consumed but not added, which leaves the reader at the next
// field.
std::u16string ReadTerminatedText(ByteReader& in) {
    std::u16string text;
    while (const char16_t unit = in.U16Le()) text += unit;
    return text;
}

StoredPictures ListStoredPictures(const HeaderInfo& view) {
    StoredPictures pictures;
    std::vector<size_t> indices;
    GetAsfAttributeIndices(view, kWholeFile, kPictureAttribute, indices);
    for (const size_t index : indices) {
        Bytes value;
        AttributeType type{};
        if (GetAsfAttributeByIndex(view, index, value, type) != S_OK || type != AttributeType::Binary) continue;

        ByteReader in(value);
        const CoverArtKind* kind = FindCoverArtKind(in.U8());
        const uint32_t size = in.U32Le();
        // The members of a braced list are evaluated from left to right, so the MIME type,
        // description and image are read in the order in which they are stored. Parentheses would
        // not promise that order for function arguments.
        StoredPicture picture{index, ReadTerminatedText(in), ReadTerminatedText(in), in.Take(size)};
        // A linked picture holds an address instead of image data, and it ends at its NUL.
        if (picture.mimeType == kLinkedPicture) picture.image = UntilNul(picture.image);
        // The reader's state is tested once, after all fields, so a record that is cut short
        // anywhere is left out here. It then takes no number within its kind either.
        if (kind && in.Ok()) pictures[kind].push_back(std::move(picture));
    }
    return pictures;
}

void Publish(const Properties& target, const CoverArtKind& kind, uint32_t number, const StoredPicture& picture) {
    constexpr uint8_t kEmptyText[] = {0};  // a link without any bytes would not be stored
    const bool isEmptyLink = picture.mimeType == kLinkedPicture && picture.image.empty();
    StorePicture(target, kind, number, picture.mimeType, isEmptyLink ? kEmptyText : picture.image, picture.description);
}

std::u16string FormatDecimal(int32_t number) {
    return IntegerText(number);
}

// Builds the list from the property names. A name without an index is skipped, since it does not
// say which picture it belongs to.
std::vector<WantedPicture> ListWantedPictures(const Properties& source) {
    std::vector<WantedPicture> pictures;
    for (const PictureSlot& named : ListPictures(source)) {
        if (named.index.empty()) continue;
        // The MIME type "07" goes with the image and the description "7".
        const int32_t number = ParseInt32(named.index);
        const PictureSlot slot{named.kind, FormatDecimal(number)};
        CCoverArtReceiver picture;
        picture.mimeType = source.Get(StringProperty{named.MimeTypeName().c_str()});
        picture.description = source.Get(StringProperty{slot.DescriptionName().c_str()});
        picture.FetchImage(source, slot.ImageName().c_str());
        pictures.push_back(
            {std::move(static_cast<TCoverArt&>(picture)), slot.kind, number, source.Has(slot.ImageName().c_str())});
    }
    return pictures;
}

bool IsSame(const StoredPicture& stored, const WantedPicture& wanted) {
    return wanted.hasImage && stored.mimeType == wanted.mimeType && stored.description == wanted.description &&
           Equal(stored.image, wanted.image);
}

// Takes the map by value because looking up a kind that has no stored pictures inserts an empty
// group. Each wanted picture must equal the stored one at its own number, so the same pictures in
// another order count as different.
bool AreSame(StoredPictures stored, const std::vector<WantedPicture>& wanted) {
    size_t count = 0;
    for (const auto& kindAndPictures : stored) count += kindAndPictures.second.size();
    std::vector<size_t> matched;
    for (const WantedPicture& picture : wanted) {
        const std::vector<StoredPicture>& ofKind = stored[picture.kind];
        // A negative number becomes a huge size_t and fails the range test below.
        const auto number = size_t(picture.number);
        if (number >= ofKind.size() || !IsSame(ofKind[number], picture)) return false;
        matched.push_back(ofKind[number].index);
    }
    std::ranges::sort(matched);
    // Equal counts alone are not enough. With stored pictures 0 and 1 and two wanted entries that
    // both have number 0, both counts are 2, but the same index was matched twice and picture 1
    // not at all.
    return matched.size() == count && std::ranges::adjacent_find(matched) == matched.end();
}

// The record is the type byte, the image size in four bytes, two terminated UTF-16 texts and the
// image. With "image/png" and an empty description the texts take 20 and 2 bytes, so the image
// starts at byte 27. The size field counts the image alone.
HRESULT AddPicture(HeaderInfo& view, const WantedPicture& picture) {
    if (picture.mimeType.empty() || !picture.hasImage) return kIncompletePicture;
    ByteWriter record;
    record.U8(picture.kind->pictureType).U32Le(picture.image.size());
    record.Put(ToUtf16(picture.mimeType + u'\0' + picture.description + u'\0', std::endian::little)).Put(picture.image);
    return view.AddAttribute(kWholeFile, kPictureAttribute, AttributeType::Binary, kDefaultLanguage, record.View());
}

}  // namespace

// The count is set only for kinds that have a picture; for the others the property is left as it
// was.
HRESULT ReadAsfPictures(const HeaderInfo& view, const Properties& target) {
    const StoredPictures stored = ListStoredPictures(view);
    for (const auto& [kind, pictures] : stored) {
        for (uint32_t number = 0; number < pictures.size(); ++number) Publish(target, *kind, number, pictures[number]);
        target.Set(kind->count, pictures.size());
    }
    return stored.empty() ? S_FALSE : S_OK;
}

// Both lists must be complete before the first deletion, since the comparison reads images inside
// the header. An error ends the call with the earlier steps already applied to the view.
HRESULT WriteAsfPictures(HeaderInfo& view, const Properties& source) {
    const StoredPictures stored = ListStoredPictures(view);
    const std::vector<WantedPicture> wanted = ListWantedPictures(source);
    if (AreSame(stored, wanted)) return S_OK;

    for (const auto& kindAndPictures : stored) {
        for (const StoredPicture& picture : kindAndPictures.second) {
            if (const HRESULT result = view.DeleteAttribute(picture.index); FAILED(result)) return result;
        }
    }
    for (const WantedPicture& picture : wanted) {
        if (const HRESULT result = AddPicture(view, picture); FAILED(result)) return result;
    }
    return S_OK;
}

}  // namespace KvMetaData::Asf

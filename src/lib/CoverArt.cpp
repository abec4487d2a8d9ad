/*
 * Moves pictures between memory and the indexed entries of a property container. A picture's MIME
 * type decides the form of its image: link text goes through string properties, anything else
 * through binary ones, when storing and when loading alike. ListPictures finds pictures by their
 * MIME-type entries, and LoadPicture takes such a slot and reads the picture.
 */
#include "lib/CoverArt.h"

#include "KvMetaData/KvMetaData.h"
#include "base/Numbers.h"
#include "base/Table.h"
#include "base/Text.h"

namespace KvMetaData {

const CoverArtKind* FindCoverArtKind(uint32_t pictureType) {
    return FindRow(CoverArtNameTable, &CoverArtKind::pictureType, pictureType);
}

bool TCoverArt::StoreImage(const Properties& target, const char16_t* name) const {
    return KvMetaData::StoreImage(target, name, mimeType, image);
}

void CCoverArtReceiver::Receive(const void* data, uint32_t size) {
    // A null pointer counts as no bytes, whatever size comes with it.
    image = ToVector({static_cast<const uint8_t*>(data), data ? size : 0});
}

void CCoverArtReceiver::Receive(const char16_t* text) {
    image = ToVector(AsBytes(ToAnsi(ViewOf(text))));
}

// `mimeType` must be set beforehand; the container answers through a Receive overload, which fills
// `image`.
void CCoverArtReceiver::FetchImage(const Properties& source, const char16_t* name) {
    if (mimeType == kLinkedPicture) {
        source.Container().GetString(name, this);
    } else {
        source.Container().GetBinary(name, this);
    }
}

bool StoreImage(const Properties& target, const char16_t* name, std::u16string_view mimeType, Bytes image) {
    if (mimeType != kLinkedPicture) return target.Set(BinaryProperty{name}, image);
    // The link's text ends at the first NUL, so a terminator or padding in the tag is not stored;
    // an empty link is refused.
    return !image.empty() && target.Set(StringProperty{name}, FromAnsi(AsText(UntilNul(image))));
}

bool StorePicture(const Properties& target, const CoverArtKind& kind, uint32_t index, std::u16string_view mimeType,
                  Bytes image, std::u16string_view description) {
    if (!target.Set(kind.mimeType[index], mimeType) || !StoreImage(target, kind.image[index], mimeType, image)) {
        return false;
    }
    if (!description.empty()) target.Set(kind.description[index], description);
    return true;
}

std::vector<PictureSlot> ListPictures(const Properties& source) {
    std::vector<PictureSlot> slots;
    for (const std::u16string& name : source.Names()) {
        for (const CoverArtKind& kind : CoverArtNameTable) {
            const std::u16string_view prefix = kind.mimeType.prefix;
            // What follows the prefix is kept as text, so the image and description names are
            // built with the same spelling.
            if (name.starts_with(prefix)) slots.push_back({&kind, name.substr(prefix.size())});
        }
    }
    return slots;
}

TCoverArt LoadPicture(const Properties& source, const PictureSlot& slot) {
    CCoverArtReceiver picture;
    picture.mimeType = source.Get(StringProperty{slot.MimeTypeName().c_str()});
    picture.description = source.Get(StringProperty{slot.DescriptionName().c_str()});
    picture.FetchImage(source, slot.ImageName().c_str());
    return std::move(static_cast<TCoverArt&>(picture));
}

std::u16string DetectMimeType(Bytes content) {
    CStringReceiver mimeType;
    // The size is passed as an int, so larger content is capped at its maximum instead of wrapping
    // to a negative length.
    GetMimeTypeFromMemoryStream(content.data(), Saturate<int>(content.size()), &mimeType);
    return std::move(static_cast<std::u16string&>(mimeType));
}

}  // namespace KvMetaData

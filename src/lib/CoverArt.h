// Cover art in a property container: the four kinds, and the ways to add, list and load pictures.
#pragma once

#include "lib/Properties.h"

namespace KvMetaData {

/// The MIME type of a picture that is only a link. Its image entry is a string.
inline constexpr std::u16string_view kLinkedPicture = u"-->";

struct CoverArtKind {
    StringGroup mimeType;
    BinaryGroup image;
    StringGroup description;
    LongProperty count;
    uint8_t pictureType;  // of ID3v2, which FLAC, Ogg and ASF borrow
    std::string_view apeItemName;
    std::string_view mp4Text;
};

inline constexpr CoverArtKind CoverArtNameTable[] = {
    {Property::CoverArtFrontMimeType, Property::CoverArtFrontImage, Property::CoverArtFrontDescription,
     Property::CoverArtFrontCount, 3, "Cover Art (front)", "front cover"},
    {Property::CoverArtBackMimeType, Property::CoverArtBackImage, Property::CoverArtBackDescription,
     Property::CoverArtBackCount, 4, "Cover Art (back)", "back cover"},
    {Property::CoverArtBookletMimeType, Property::CoverArtBookletImage, Property::CoverArtBookletDescription,
     Property::CoverArtBookletCount, 5, "Cover Art (booklet)", "booklet"},
    {Property::CoverArtOtherMimeType, Property::CoverArtOtherImage, Property::CoverArtOtherDescription,
     Property::CoverArtOtherCount, 0, "Cover Art (other)", "other"},
};

inline constexpr const CoverArtKind& kFrontCover = CoverArtNameTable[0];
inline constexpr const CoverArtKind& kOtherCover = CoverArtNameTable[3];

/// Null for a picture type that has no kind.
const CoverArtKind* FindCoverArtKind(uint32_t pictureType);

struct TCoverArt {
    std::u16string mimeType;
    std::u16string description;
    ByteVector image;  // of a link: its text in the ANSI code page

    bool StoreImage(const Properties& target, const char16_t* name) const;
    bool operator==(const TCoverArt&) const = default;
};

class CCoverArtReceiver final : public IBinaryReceiver, public IStringReceiver, public TCoverArt {
public:
    void Receive(const void* data, uint32_t size) override;
    void Receive(const char16_t* text) override;
    /// Loads the image as bytes or as a link, as `mimeType` says.
    void FetchImage(const Properties& source, const char16_t* name);
};

/// `TCoverArt::StoreImage` for bytes that lie in a tag, which are then copied only once.
bool StoreImage(const Properties& target, const char16_t* name, std::u16string_view mimeType, Bytes image);
/// Stores the entries of one picture, its description only when there is one. The count is the caller's to set.
bool StorePicture(const Properties& target, const CoverArtKind& kind, uint32_t index, std::u16string_view mimeType,
                  Bytes image, std::u16string_view description);

/// Where a picture stands in a container.
struct PictureSlot {
    const CoverArtKind* kind;
    std::u16string index;  // as the name spells it

    std::u16string MimeTypeName() const { return kind->mimeType.prefix + index; }
    std::u16string ImageName() const { return kind->image.prefix + index; }
    std::u16string DescriptionName() const { return kind->description.prefix + index; }
};

/// Every picture that has a MIME-type entry, whatever the counts say, in the order of the names. Marks nothing.
std::vector<PictureSlot> ListPictures(const Properties& source);
/// Reads, and so marks, the picture's three entries.
TCoverArt LoadPicture(const Properties& source, const PictureSlot& slot);

/// The MIME type that the content shows; empty when none does.
std::u16string DetectMimeType(Bytes content);

}  // namespace KvMetaData

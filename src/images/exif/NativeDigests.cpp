/*
 * Builds the two digest strings and keeps them in a property container for the life of a
 * ScopedNativeDigests. For each digest a DigestBuilder walks a fixed tag list, writing every
 * number into the text and feeding the value of each tag found into one MD5. Finish then closes
 * the text and appends the hash, as in "256,257,...,33432;" followed by hex digits. The Exif
 * digest runs two lists, Exif and then GPS, through the same builder.
 */
#include "images/exif/NativeDigests.h"

#include "base/Numbers.h"
#include "images/exif/Md5.h"

namespace KvMetaData {
namespace {

constexpr StringProperty kTiffDigest{u"Internal.MetaData.TiffNativeDigest"};
constexpr StringProperty kExifDigest{u"Internal.MetaData.ExifNativeDigest"};

// The sequence is part of the result: it sets both the order of the printed numbers and the order
// in which values are hashed, so sorting the list would change every digest.
constexpr uint16_t kTiffTags[] = {256, 257, 258, 259, 262, 274, 277, 284, 530, 531, 282, 283,  296,
                                  301, 318, 319, 529, 532, 306, 270, 271, 272, 305, 315, 33432};
constexpr uint16_t kExifTags[] = {36864, 40960, 40961, 37121, 37122, 40962, 40963, 37510, 40964, 36867, 36868,
                                  33434, 33437, 34850, 34852, 34855, 34856, 37377, 37378, 37379, 37380, 37381,
                                  37382, 37383, 37384, 37385, 37386, 37396, 41483, 41484, 41486, 41487, 41488,
                                  41492, 41493, 41495, 41728, 41729, 41730, 41985, 41986, 41987, 41988, 41989,
                                  41990, 41991, 41992, 41993, 41994, 41995, 41996, 42016};
constexpr uint16_t kGpsTags[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                 15, 16, 17, 18, 20, 22, 23, 24, 25, 26, 27, 28, 30};

class DigestBuilder {
public:
    DigestBuilder& Add(std::span<const uint16_t> tags, const ExifIfdList& ifds) {
        for (const uint16_t tag : tags) {
            // The number is written even when the tag is absent; only the hash depends on which
            // tags exist.
            m_text.append(IntegerText(tag)).push_back(u',');
            if (const ExifTagValue* value = FindExifTag(tag, ifds)) Md5Update(m_md5, value->bytes);
        }
        return *this;
    }

    std::u16string Finish() {
        // Overwrites the comma behind the last number, so at least one tag must have been added
        // before. The text is moved out at the end, which makes a builder good for one digest.
        m_text.back() = u';';
        for (const uint8_t byte : Md5Final(m_md5)) m_text += HexText(byte, 2);
        return std::move(m_text);
    }

private:
    std::u16string m_text;
    Md5Context m_md5;
};

}  // namespace

std::u16string TiffNativeDigest(const CExifInfo& exif) {
    return DigestBuilder().Add(kTiffTags, exif.Directories(IfdId::Primary)).Finish();
}

std::u16string ExifNativeDigest(const CExifInfo& exif) {
    return DigestBuilder()
        .Add(kExifTags, exif.Directories(IfdId::Exif))
        .Add(kGpsTags, exif.Directories(IfdId::Gps))
        .Finish();
}

// Keeps only a reference to the container, which must therefore outlive this object; `exif` is
// needed just during construction.
ScopedNativeDigests::ScopedNativeDigests(const CExifInfo& exif, const Properties& target) : m_target(target) {
    target.Set(kTiffDigest, TiffNativeDigest(exif));
    target.Set(kExifDigest, ExifNativeDigest(exif));
}

ScopedNativeDigests::~ScopedNativeDigests() {
    m_target.Remove(kTiffDigest);
    m_target.Remove(kExifDigest);
}

}  // namespace KvMetaData

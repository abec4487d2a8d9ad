/*
 * Answers which forms of a tag may be written, from one constant table with a row for each known
 * tag. Directories and types are held as bit masks, so one row can permit several of each.
 * IsExifTagAllowed checks a complete form against the row, while GetExifTagInfo picks one: the
 * first directory in bit order and the first type in order of preference. Nothing here changes at
 * run time.
 */
#include "images/exif/TagDictionary.h"

#include "base/Table.h"

namespace KvMetaData {
namespace {

// The index is the bit number, so the order must agree with the constants below: IfdId::Exif at
// index 2 is 0x4. It also ranks the directories for ExifMaskToIfd.
constexpr uint16_t kIfdsByBit[] = {IfdId::Primary, IfdId::Thumbnail, IfdId::Exif, IfdId::Gps, IfdId::Interoperability};
constexpr uint32_t kPrimary = 0x1;
constexpr uint32_t kThumbnail = 0x2;
constexpr uint32_t kExif = 0x4;

// Ascii, type 2, becomes 0x2. An unknown type gives 0, which matches no row, and is kept away from
// the shift, where type 0 would mean a negative distance.
constexpr uint32_t TypeBit(ExifType type) {
    return IsKnownType(type) ? 1u << (uint16_t(type) - 1) : 0;
}

// Integers are written with the signed types only.
constexpr uint32_t kText = TypeBit(ExifType::Ascii);
constexpr uint32_t kShort = TypeBit(ExifType::SShort);
constexpr uint32_t kInteger = kShort | TypeBit(ExifType::SLong);
constexpr uint32_t kFraction = TypeBit(ExifType::Rational) | TypeBit(ExifType::SRational);
constexpr uint32_t kBytes = TypeBit(ExifType::Byte) | TypeBit(ExifType::Undefined);

// Any directory in the mask may be combined with any type in the mask; the count holds for all of
// these combinations.
struct ExifTagInfo {
    uint16_t tag;
    uint32_t ifdMask;
    uint32_t typeMask;
    uint32_t count;  // 0: any
};

constexpr ExifTagInfo ExifTagDictionary[] = {
    {ExifTag::ImageWidth, kPrimary | kThumbnail, kInteger, 1},
    {ExifTag::ImageLength, kPrimary | kThumbnail, kInteger, 1},
    {ExifTag::BitsPerSample, kPrimary, kShort, 3},
    {ExifTag::Compression, kPrimary | kThumbnail, kShort, 1},
    {ExifTag::Rating, kPrimary, kShort, 1},
    {ExifTag::RatingPercent, kPrimary, kShort, 1},
    {ExifTag::DateTimeOriginal, kExif, kText, 20},
    {ExifTag::Xmp, kPrimary, kBytes, 0},
    {ExifTag::Orientation, kPrimary | kThumbnail, kShort, 1},
    {ExifTag::Artist, kPrimary, kText, 0},
    {ExifTag::Copyright, kPrimary, kText, 0},
    {ExifTag::PixelXDimension, kExif, kInteger, 1},
    {ExifTag::PixelYDimension, kExif, kInteger, 1},
    {ExifTag::YCbCrPositioning, kPrimary | kThumbnail, kShort, 1},
    {ExifTag::Software, kPrimary, kText, 0},
    {ExifTag::DateTime, kPrimary | kThumbnail, kText, 20},
    {ExifTag::CompressedBitsPerPixel, kExif, kFraction, 1},
    {ExifTag::SubSecTime, kExif, kText, 0},
    {ExifTag::SubjectLocation, kExif, kShort, 2},
    {ExifTag::SubjectArea, kExif, kShort, 2},
    {ExifTag::CustomRendered, kExif, kShort, 1},
    {ExifTag::XResolution, kThumbnail, kFraction, 1},
    {ExifTag::YResolution, kThumbnail, kFraction, 1},
    {ExifTag::ResolutionUnit, kThumbnail, kShort, 1},
};

}  // namespace

uint32_t ExifIfdToMask(uint16_t ifd) {
    const auto found = std::ranges::find(kIfdsByBit, ifd);
    // The 0 for an unknown directory makes the mask test in IsExifTagAllowed fail.
    return found == std::end(kIfdsByBit) ? 0 : 1u << (found - kIfdsByBit);
}

uint16_t ExifMaskToIfd(uint32_t mask) {
    // For a tag allowed in both the primary and the thumbnail directory this returns the primary
    // one.
    for (const uint16_t ifd : kIfdsByBit) {
        if (mask & ExifIfdToMask(ifd)) return ifd;
    }
    return IfdId::Any;
}

std::optional<ExifType> PreferredExifType(uint32_t typeMask) {
    using enum ExifType;
    // The order is the preference: signed before unsigned, and wider before narrower among the
    // integers. A row that takes SShort and SLong thus yields SLong, and one that takes Byte and
    // Undefined yields Byte.
    for (const ExifType type :
         {Ascii, Double, Float, SLong, Long, SShort, Short, SByte, Byte, SRational, Rational, Undefined}) {
        if (typeMask & TypeBit(type)) return type;
    }
    return std::nullopt;
}

// A nonzero count must match exactly: DateTime takes 20 characters, which is "YYYY:MM:DD HH:MM:SS"
// with its terminating null, and 19 are refused.
bool IsExifTagAllowed(uint16_t tag, uint16_t ifd, ExifType type, size_t count) {
    const ExifTagInfo* row = FindRow(ExifTagDictionary, &ExifTagInfo::tag, tag);
    return row && (row->ifdMask & ExifIfdToMask(ifd)) && (row->typeMask & TypeBit(type)) &&
           (row->count == 0 || row->count == count);
}

std::optional<ExifTagForm> GetExifTagInfo(uint16_t tag, ExifType type) {
    const ExifTagInfo* row = FindRow(ExifTagDictionary, &ExifTagInfo::tag, tag);
    if (!row) return std::nullopt;
    // A definite type is either kept or refused, never replaced: Long for ImageWidth leaves an
    // empty mask, as the row has only the signed integers.
    const auto chosen = PreferredExifType(type == ExifType::Undefined ? row->typeMask : row->typeMask & TypeBit(type));
    if (!chosen) return std::nullopt;
    return ExifTagForm{ExifMaskToIfd(row->ifdMask), *chosen, row->count};
}

}  // namespace KvMetaData

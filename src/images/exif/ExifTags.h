// The numbers of TIFF and Exif: field types, directories and tags.
#pragma once

#include <cstdint>

namespace KvMetaData {

// The values are the type codes that a directory entry stores, so none may move. IsKnownType() and
// ComponentSize() both count on the unbroken run from Byte at 1 to Double at 12.
enum class ExifType : uint16_t {
    Byte = 1,
    Ascii,
    Short,
    Long,
    Rational,
    SByte,
    Undefined,
    SShort,
    SLong,
    SRational,
    Float,
    Double,
};

// A type read from a file can be any 16-bit number, so both ends are tested: 0 and 13 fail, 1 and
// 12 pass.
constexpr bool IsKnownType(ExifType type) {
    return type >= ExifType::Byte && type <= ExifType::Double;
}

/// 0 for a type that is not known.
constexpr uint32_t ComponentSize(ExifType type) {
    // One size in bytes for each type, in the order of the enum, which starts at 1: Rational is 5
    // and takes kSizes[4], 8 bytes for its two 32-bit numbers. The range test has to come first,
    // as type 0 would index in front of the table and 13 behind it.
    constexpr uint8_t kSizes[] = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return IsKnownType(type) ? kSizes[uint16_t(type) - 1] : 0;
}

// Signed and unsigned pairs have the same size, so a caller such as Degrees() can ask this once
// and then expect three parts of 8 bytes, 24 in all.
constexpr bool IsRationalType(ExifType type) {
    return type == ExifType::Rational || type == ExifType::SRational;
}

/// A directory that a tag points to has the number of that tag.
namespace IfdId {

// No tag points to these two, so their numbers are mere positions. Directory and tag numbers are
// both plain uint16_t, and 1 is also GpsLatitudeRef: swapped arguments would compile.
inline constexpr uint16_t Primary = 0;
inline constexpr uint16_t Thumbnail = 1;
inline constexpr uint16_t Exif = 34665;
inline constexpr uint16_t Gps = 34853;
inline constexpr uint16_t Interoperability = 40965;
// Shares its number with Any, so only the place of use tells the two apart: the label of a
// directory, or a search. A switch cannot have a case for both.
inline constexpr uint16_t Linked = 65535;  // behind a next-IFD link, and without a thumbnail
inline constexpr uint16_t Any = 65535;     // in a query

}  // namespace IfdId

// Works because the three directories carry the numbers of their pointer tags. SubImages, whose
// values also lead to directories in TIFF, is not counted here.
constexpr bool IsPointerTag(uint16_t tag) {
    return tag == IfdId::Exif || tag == IfdId::Gps || tag == IfdId::Interoperability;
}

namespace ExifTag {

// These small numbers have their meaning only inside the GPS directory. TagFinder::Find()
// therefore looks for them there alone, without the fallback that it has for the other
// directories.
inline constexpr uint16_t GpsLatitudeRef = 1;
inline constexpr uint16_t GpsLatitude = 2;
inline constexpr uint16_t GpsLongitudeRef = 3;
inline constexpr uint16_t GpsLongitude = 4;
inline constexpr uint16_t GpsAltitudeRef = 5;
inline constexpr uint16_t GpsAltitude = 6;
inline constexpr uint16_t GpsProcessingMethod = 27;

// From here on the numbers belong to the primary and Exif directories. No number has two meanings
// between them, which is what lets TagFinder::Find() try one directory when the other lacks the
// tag.
inline constexpr uint16_t NewSubfileType = 254;
inline constexpr uint16_t ImageWidth = 256;
inline constexpr uint16_t ImageLength = 257;
inline constexpr uint16_t BitsPerSample = 258;
inline constexpr uint16_t Compression = 259;
inline constexpr uint16_t PhotometricInterpretation = 262;
inline constexpr uint16_t DocumentName = 269;
inline constexpr uint16_t ImageDescription = 270;
inline constexpr uint16_t Make = 271;
inline constexpr uint16_t Model = 272;
inline constexpr uint16_t StripOffsets = 273;
inline constexpr uint16_t Orientation = 274;
inline constexpr uint16_t SamplesPerPixel = 277;
inline constexpr uint16_t StripByteCounts = 279;
inline constexpr uint16_t XResolution = 282;
inline constexpr uint16_t YResolution = 283;
inline constexpr uint16_t ResolutionUnit = 296;
inline constexpr uint16_t Software = 305;
inline constexpr uint16_t DateTime = 306;
inline constexpr uint16_t Artist = 315;
inline constexpr uint16_t TileOffsets = 324;
inline constexpr uint16_t SubImages = 330;
// Goes with JpegLength: one gives the start and the other the byte count of the same JPEG stream.
inline constexpr uint16_t JpegOffset = 513;
inline constexpr uint16_t JpegLength = 514;
inline constexpr uint16_t JpegQuantisationTables = 519;
inline constexpr uint16_t YCbCrPositioning = 531;
inline constexpr uint16_t Xmp = 700;
inline constexpr uint16_t ImageTitle = 800;
inline constexpr uint16_t Rating = 18246;
inline constexpr uint16_t RatingPercent = 18249;
inline constexpr uint16_t Copyright = 33432;
inline constexpr uint16_t ExposureTime = 33434;
inline constexpr uint16_t FNumber = 33437;
inline constexpr uint16_t ImageResources = 34377;
inline constexpr uint16_t IccProfile = 34675;
inline constexpr uint16_t ExposureProgram = 34850;
inline constexpr uint16_t IsoSpeedRatings = 34855;
inline constexpr uint16_t DateTimeOriginal = 36867;
inline constexpr uint16_t CompressedBitsPerPixel = 37122;
inline constexpr uint16_t ShutterSpeedValue = 37377;
inline constexpr uint16_t ApertureValue = 37378;
inline constexpr uint16_t BrightnessValue = 37379;
inline constexpr uint16_t ExposureBiasValue = 37380;
inline constexpr uint16_t LightSource = 37384;
inline constexpr uint16_t Flash = 37385;
inline constexpr uint16_t FocalLength = 37386;
inline constexpr uint16_t SubjectArea = 37396;
inline constexpr uint16_t MakerNote = 37500;
inline constexpr uint16_t UserComment = 37510;
inline constexpr uint16_t SubSecTime = 37520;
inline constexpr uint16_t ImageSourceData = 37724;
inline constexpr uint16_t XpKeywords = 40095;
inline constexpr uint16_t ColorSpace = 40961;
inline constexpr uint16_t PixelXDimension = 40962;
inline constexpr uint16_t PixelYDimension = 40963;
inline constexpr uint16_t SubjectLocation = 41492;
inline constexpr uint16_t CustomRendered = 41985;
inline constexpr uint16_t WhiteBalance = 41987;

}  // namespace ExifTag

}  // namespace KvMetaData

#include "images/exif/ExifProperties.h"

#include "base/Ascii.h"
#include "base/Text.h"
#include "images/PhotoRules.h"
#include "lib/CoverArt.h"
#include "lib/TagCopy.h"
#include "lib/UntrackedAccess.h"
#include "platform/Time.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

constexpr size_t kDateLength = 19;  // "2020:01:02 03:04:05"
constexpr size_t kCharacterCodeSize = 8;

using Converter = void (*)(const ExifTagValue& value, const Properties& target, const char16_t* name);

void Text(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    const std::string_view text = GetTagString(value);
    if (value.type == ExifType::Ascii && !text.empty()) target.Set(StringProperty{name}, FromAnsi(text));
}

/// A text behind the name of its character code.
void CodedText(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    const Bytes text = Slice(value.bytes, kCharacterCodeSize);
    if (text.empty()) {
        Text(value, target, name);
    } else if (StartsWith(value.bytes, "ASCII\0\0\0"sv)) {
        target.Set(StringProperty{name}, FromAnsi(AsText(text)));
    } else if (text.size() % 2 == 1 || StartsWith(value.bytes, "Unicode\0"sv)) {
        target.Set(StringProperty{name}, u"Undefined");
    } else {
        target.Set(StringProperty{name}, FromUtf16(text, std::endian::little));
    }
}

/// "2020:01:02 03:04:05", or with a `T` between the date and the time, followed by NULs or spaces (as some makers pad
/// it) or by nothing at all. A date cut short or written in another way names no time that could be told.
std::optional<CalendarTime> ParseDate(Bytes bytes) {
    constexpr std::string_view kShape = "0000:00:00 00:00:00";  // a 0 stands for any digit
    static_assert(kShape.size() == kDateLength);
    if (bytes.size() < kDateLength) return std::nullopt;
    for (size_t i = 0; i < kDateLength; ++i) {
        const char c = char(bytes[i]);
        const bool fits = kShape[i] == '0' ? IsAsciiDigit(c) : c == kShape[i] || (kShape[i] == ' ' && c == 'T');
        if (!fits) return std::nullopt;
    }
    if (!std::ranges::all_of(bytes.subspan(kDateLength), [](uint8_t c) { return IsOneOf(c, 0, ' '); }))
        return std::nullopt;

    const auto field = [&](size_t at, size_t digits) {
        int number = 0;
        for (const uint8_t digit : bytes.subspan(at, digits)) number = 10 * number + (digit - '0');
        return number;
    };
    return CalendarTime{.year = field(0, 4),
                        .month = field(5, 2),
                        .day = field(8, 2),
                        .hour = field(11, 2),
                        .minute = field(14, 2),
                        .second = field(17, 2)};
}

void Date(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    const auto date = ParseDate(value.bytes);
    const auto time = date ? SystemTimeToFileTime(*date) : std::nullopt;
    if (time && *time != FILETIME{}) target.Set(TimeStampProperty{name}, *time);
}

/// Cameras write a zero denominator where they know no value, as for the aperture of a lens without contacts:
/// that is no measurement of 0.
void Real(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    if (const auto ratio = GetTagRational(value); ratio && ratio->denominator == 0) return;
    if (const auto number = GetTagDouble(value)) target.Set(DoubleProperty{name}, *number);
}

void Integer(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    if (const auto number = GetTagInt(value)) target.Set(LongProperty{name}, *number);
}

void FlashFlag(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    constexpr int32_t kFiredOrReturned = 7;
    if (const auto flash = GetTagInt(value)) target.Set(BooleanProperty{name}, (*flash & kFiredOrReturned) != 0);
}

void Rotation(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    const int32_t orientation = GetTagInt(value).value_or(-1);
    target.Set(LongProperty{name}, orientation == 0 ? 0 : RotationOfOrientation(orientation).value_or(-1));
}

void Ratio(const ExifTagValue& value, const Properties& target, const char16_t* name) {
    const auto ratio = GetTagRational(value);
    if (!ratio) return Text(value, target, name);
    if (ratio->denominator != 0) target.Set(DoubleProperty{name}, ratio->Quotient());
}

constexpr bool kIfAbsent = true;

struct TagMapping {
    uint16_t tag;
    uint16_t ifd;
    AnyProperty property;
    Converter convert;
    bool onlyIfAbsent = false;
};

// Where two rows name one property, their order decides. The position has rules of its own.
constexpr TagMapping kMappings[] = {
    {ExifTag::ImageTitle, IfdId::Primary, Property::Exif::ImageTitle, Text, kIfAbsent},
    {ExifTag::ImageDescription, IfdId::Primary, Property::Exif::ImageDescription, Text, kIfAbsent},
    {ExifTag::Artist, IfdId::Primary, Property::Exif::Artist, Text, kIfAbsent},
    {ExifTag::Make, IfdId::Primary, Property::CameraManufacturer, Text, kIfAbsent},
    {ExifTag::Model, IfdId::Primary, Property::CameraModel, Text, kIfAbsent},
    {ExifTag::DateTime, IfdId::Primary, Property::Exif::DateTime, Date},
    {ExifTag::DateTimeOriginal, IfdId::Exif, Property::Exif::DateTimeOriginal, Date},
    {ExifTag::ApertureValue, IfdId::Exif, Property::LensAperture, Real},
    {ExifTag::BrightnessValue, IfdId::Exif, Property::Brightness, Real},
    {ExifTag::FocalLength, IfdId::Exif, Property::FocalLength, Real},
    {ExifTag::ExposureTime, IfdId::Exif, Property::ExposureTime, Real},
    {ExifTag::FNumber, IfdId::Exif, Property::Exif::FNumber, Real},
    {ExifTag::ShutterSpeedValue, IfdId::Exif, Property::ShutterSpeed, Real},
    {ExifTag::ExposureBiasValue, IfdId::Exif, Property::ExposureBias, Real},
    {ExifTag::Flash, IfdId::Exif, Property::FlashUsed, FlashFlag, kIfAbsent},
    {ExifTag::Orientation, IfdId::Primary, Property::PictureOrientation, Rotation, kIfAbsent},
    {ExifTag::IsoSpeedRatings, IfdId::Exif, Property::ISO12232Speed, Integer, kIfAbsent},
    {ExifTag::LightSource, IfdId::Exif, Property::LightSource, Integer},
    {ExifTag::ExposureProgram, IfdId::Exif, Property::Exif::ExposureProgram, Integer},
    {ExifTag::ColorSpace, IfdId::Exif, Property::Exif::ColorSpace, Integer},
    {ExifTag::ImageWidth, IfdId::Primary, Property::Exif::ImageWidth, Integer},
    {ExifTag::PixelXDimension, IfdId::Exif, Property::Exif::ImageWidth, Integer},
    {ExifTag::ImageLength, IfdId::Primary, Property::Exif::ImageHeight, Integer},
    {ExifTag::PixelYDimension, IfdId::Primary, Property::Exif::ImageHeight, Integer},
    {ExifTag::Flash, IfdId::Exif, Property::Exif::FlashUsed, Integer},
    {ExifTag::WhiteBalance, IfdId::Exif, Property::Exif::WhiteBalance, Integer},
    {ExifTag::GpsAltitudeRef, IfdId::Gps, Property::Exif::GPSAltitudeRef, Integer},
    {ExifTag::GpsAltitude, IfdId::Gps, Property::Exif::GPSAltitude, Ratio},
    {ExifTag::GpsProcessingMethod, IfdId::Gps, Property::Exif::GPSProcessingMethod, CodedText},
    {ExifTag::Rating, IfdId::Primary, Property::Rating, Real},
    {ExifTag::RatingPercent, IfdId::Primary, Property::Exif::RatingPercent, Integer},
    {ExifTag::ImageDescription, IfdId::Primary, Property::Title, Text, kIfAbsent},
    {ExifTag::DocumentName, IfdId::Primary, Property::Title, Text, kIfAbsent},
    {ExifTag::XpKeywords, IfdId::Primary, Property::HeadwordList, Text, kIfAbsent},
};

class TagFinder {
public:
    explicit TagFinder(const CExifInfo& exif)
        : m_primary(exif.Directories(IfdId::Primary)),
          m_exif(exif.Directories(IfdId::Exif)),
          m_gps(exif.Directories(IfdId::Gps)) {}

    /// Writers mix up IFD0 and the Exif directory, so each stands in for the other.
    const ExifTagValue* Find(uint16_t tag, uint16_t ifd) const {
        if (ifd == IfdId::Gps) return FindFilled(tag, m_gps);
        const ExifTagValue* value = FindFilled(tag, ifd == IfdId::Primary ? m_primary : m_exif);
        return value ? value : FindFilled(tag, ifd == IfdId::Primary ? m_exif : m_primary);
    }

private:
    static const ExifTagValue* FindFilled(uint16_t tag, const ExifIfdList& ifds) {
        const ExifTagValue* value = FindExifTag(tag, ifds);
        return value && !value->bytes.empty() ? value : nullptr;
    }

    ExifIfdList m_primary;
    ExifIfdList m_exif;
    ExifIfdList m_gps;
};

/// One half of a position: the direction letter in one tag; degrees, minutes and seconds in another.
struct Axis {
    GpsAxis id;
    uint16_t directionTag;
    uint16_t degreesTag;
    StringProperty direction;
    DoubleProperty degrees;
    char positive;
    char negative;
};

constexpr Axis kAxes[] = {
    {GpsAxis::Latitude, ExifTag::GpsLatitudeRef, ExifTag::GpsLatitude, Property::Exif::GPSLatitudeRef,
     Property::Exif::GPSLatitude, 'N', 'S'},
    {GpsAxis::Longitude, ExifTag::GpsLongitudeRef, ExifTag::GpsLongitude, Property::Exif::GPSLongitudeRef,
     Property::Exif::GPSLongitude, 'E', 'W'},
};

char DirectionLetter(std::string_view text) {
    return text.empty() ? ' ' : ToUpperAscii(text.front());
}

/// A receiver without a fix writes 0/0 in every part, which is no place at all.
std::optional<double> Degrees(const ExifTagValue& value) {
    if (!IsRationalType(value.type) || value.bytes.size() != 3 * ComponentSize(value.type)) return std::nullopt;
    constexpr double kUnits[] = {1, 60, 3600};
    double degrees = 0;
    for (size_t index = 0; index < std::size(kUnits); ++index) {
        const ExifRational part = *GetTagRational(value, index);
        if (part.denominator == 0) return std::nullopt;
        degrees += part.Quotient() / kUnits[index];
    }
    return degrees;
}

/// Without its direction a coordinate could lie on either side of the world, so neither is published. Both replace
/// what the XMP packet gave, so that a letter and degrees from two sources never make a place of their own.
void PublishPosition(const TagFinder& tags, const Properties& target) {
    for (const Axis& axis : kAxes) {
        const ExifTagValue* direction = tags.Find(axis.directionTag, IfdId::Gps);
        const ExifTagValue* value = tags.Find(axis.degreesTag, IfdId::Gps);
        if (!direction || !value || direction->type != ExifType::Ascii) continue;
        const char letter = DirectionLetter(GetTagString(*direction));
        const auto degrees = Degrees(*value);
        if (!IsOneOf(letter, axis.positive, axis.negative) || !degrees) continue;
        Text(*direction, target, axis.direction.name);
        target.Set(axis.degrees, *degrees);
    }
}

/// Each half stays as it is unless the host changed it, so that a file with a longitude alone keeps it. Degrees
/// without their letter could lie on either side of the world: the tags refuse them, and they stay unhandled.
void UpdatePosition(CExifInfo& exif, const Properties& source, const Properties& given) {
    for (const Axis& axis : kAxes) {
        const auto handled = [&] {
            source.MarkHandled(axis.degrees.name);
            source.MarkHandled(axis.direction.name);
        };
        if (PeekSameValue(axis.degrees, source, given) && PeekSameValue(axis.direction, source, given)) {
            handled();
            continue;
        }
        const auto degrees = Peek(source, axis.degrees);
        const auto direction = Peek(source, axis.direction);
        if (!degrees || (!direction && given.Has(axis.direction.name))) {
            // The host took away the degrees, or the letter that made them a place.
            exif.RemoveTag(axis.directionTag, IfdId::Gps);
            exif.RemoveTag(axis.degreesTag, IfdId::Gps);
        } else if (direction && exif.SetGpsCoordinate(axis.id, *degrees, DirectionLetter(ToLatin1(*direction)))) {
            handled();
        }
    }
}

void UpdateDateTaken(CExifInfo& exif, const Properties& source, const Properties& given) {
    const char16_t* name = Property::Exif::DateTimeOriginal.name;
    if (PeekSameValue(Property::Exif::DateTimeOriginal, source, given)) return source.MarkHandled(name);
    const auto stamp = Peek(source, Property::Exif::DateTimeOriginal);
    if (!stamp) return exif.RemoveTag(ExifTag::DateTimeOriginal, IfdId::Exif);
    const auto time = FileTimeToSystemTime(*stamp);
    if (!time) return;

    std::string text = ToLatin1(DateTimeText(*time)) + '\0';
    std::ranges::replace(text, '-', ':');
    if (exif.SetString(ExifTag::DateTimeOriginal, text)) source.MarkHandled(name);  // refuses a year of five digits
}

}  // namespace

void PublishExifTags(const CExifInfo& exif, const Properties& target) {
    const TagFinder tags(exif);
    for (const TagMapping& row : kMappings) {
        const ExifTagValue* value = tags.Find(row.tag, row.ifd);
        const auto substitute = value ? std::nullopt : ExifTagToIptc(row.tag, exif.GetIptc());
        if (substitute) value = &*substitute;
        if (value && !(row.onlyIfAbsent && target.Has(row.property.name)))
            row.convert(*value, target, row.property.name);
    }
    PublishPosition(tags, target);
}

void UpdateThumbnail(CExifInfo& exif, const Properties& source, const Properties& given) {
    const char16_t* name = Property::Exif::ThumbnailFile.name;
    if (PeekSameValue(Property::Exif::ThumbnailFile, source, given)) return source.MarkHandled(name);
    const ByteVector picture = Peek(source, Property::Exif::ThumbnailFile).value_or(ByteVector());
    // Only a JPEG picture of the size that a segment holds can stand as the thumbnail.
    const bool held = !picture.empty() && Equal(picture, exif.GetThumbnail());
    if (held || ((picture.empty() || DetectMimeType(picture) == u"image/jpeg") && exif.SetThumbnail(picture)))
        source.MarkHandled(name);
}

void UpdatePositionAndDate(CExifInfo& exif, const Properties& source, const Properties& given) {
    UpdatePosition(exif, source, given);
    UpdateDateTaken(exif, source, given);
}

void UpdateRating(CExifInfo& exif, const Properties& source, const Properties& given) {
    if (PeekSameValue(Property::Rating, source, given)) return source.MarkHandled(Property::Rating.name);
    const auto rating = Peek(source, Property::Rating);
    if (!rating) return RemoveRating(exif);
    const auto stars = Truncate<int32_t>(*rating);
    if (!stars || !exif.SetShort(ExifTag::Rating, uint16_t(*stars))) return;
    source.MarkHandled(Property::Rating.name);
    if (source.Has(Property::Exif::RatingPercent))
        exif.SetShort(ExifTag::RatingPercent, uint16_t(RatingPercentOf(*rating)));
}

void RemoveRating(CExifInfo& exif) {
    // What does not read as a rating was never shown to the host, who cannot have meant to remove it.
    const Properties stored = Properties::Create();
    PublishExifTags(exif, stored);
    if (stored.Has(Property::Rating)) exif.RemoveTag(ExifTag::Rating, IfdId::Primary);
    if (stored.Has(Property::Exif::RatingPercent)) exif.RemoveTag(ExifTag::RatingPercent, IfdId::Primary);
}

}  // namespace KvMetaData

// The GPS properties from and to the two forms in which MP4-family files store a place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/Properties.h"

namespace KvMetaData {

struct GpsCoordinate {
    const char* item;  // of the tag library
    DoubleProperty degrees;
    StringProperty reference;
    const char16_t* positive;
    const char16_t* negative;
};

inline constexpr GpsCoordinate kGpsLongitude{"longitude", Property::Exif::GPSLongitude, Property::Exif::GPSLongitudeRef,
                                             u"E", u"W"};
inline constexpr GpsCoordinate kGpsLatitude{"latitude", Property::Exif::GPSLatitude, Property::Exif::GPSLatitudeRef,
                                            u"N", u"S"};
inline constexpr GpsCoordinate Mp4LocationItemTable[] = {kGpsLongitude, kGpsLatitude};

/// The text is a 16.16 fixed-point number in decimal; one beyond 32 bits sets nothing.
void SetGpsCoordinateFromText(const Properties& file, const GpsCoordinate& coordinate, std::string_view text);
/// The reverse; nothing when the property is absent or does not fit.
std::optional<std::string> FormatGpsCoordinateText(const Properties& file, const GpsCoordinate& coordinate);

/// ISO 6709, such as "+35.6586+139.7454/". Sets nothing unless the text has two signed numbers.
void SetGpsFromLocationText(const Properties& file, std::u16string_view text);

}  // namespace KvMetaData

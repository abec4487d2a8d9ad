/*
 * Converts between signed numbers in text and the GPS properties, which hold an absolute value in
 * degrees and a reference letter for the sign. Both readers store through one helper, so they
 * split the sign alike.
 */
#include "mp4tags/Mp4Location.h"

#include <cmath>

#include "base/Numbers.h"

namespace KvMetaData {
namespace {

constexpr double kFixedPointOne = 65536;

void SetCoordinate(const Properties& file, const GpsCoordinate& coordinate, double degrees) {
    file.Set(coordinate.reference, degrees < 0 ? coordinate.negative : coordinate.positive);
    file.Set(coordinate.degrees, std::abs(degrees));
}

/// Moves behind the next sign and reads the number that it starts.
std::optional<double> TakeSignedNumber(std::u16string_view& text) {
    const size_t sign = text.find_first_of(u"+-");
    if (sign == text.npos) return std::nullopt;
    const double number = ParseDouble(text.substr(sign));
    // Stepping past the sign lets the next call find the following one. It also bares the first
    // digit for the check below: "+.5" passes with its digit at 1, while "+-5" fails.
    text.remove_prefix(sign + 1);
    const bool hasDigits = text.find_first_of(u"0123456789") == (text.starts_with(u'.') ? 1 : 0);
    return hasDigits && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

}  // namespace

void SetGpsCoordinateFromText(const Properties& file, const GpsCoordinate& coordinate, std::string_view text) {
    const int64_t fixed = ParseInt64(text);
    // For the longitude, -7864320 / 65536 is -120, stored as "W" and 120.
    if (std::in_range<int32_t>(fixed)) SetCoordinate(file, coordinate, double(fixed) / kFixedPointOne);
}

std::optional<std::string> FormatGpsCoordinateText(const Properties& file, const GpsCoordinate& coordinate) {
    const auto degrees = file.Find(coordinate.degrees);
    if (!degrees) return std::nullopt;
    const std::u16string reference = file.Get(coordinate.reference);
    // Only "W" and "S" negate; any other reference, even an empty one, counts as positive. 120
    // with "W" gives "-7864320".
    const auto fixed =
        Truncate<int32_t>((reference == u"W" || reference == u"S" ? -*degrees : *degrees) * kFixedPointOne);
    return fixed ? std::optional(std::to_string(*fixed)) : std::nullopt;
}

void SetGpsFromLocationText(const Properties& file, std::u16string_view text) {
    const auto latitude = TakeSignedNumber(text);
    const auto longitude = TakeSignedNumber(text);
    if (!latitude || !longitude) return;
    SetCoordinate(file, kGpsLatitude, *latitude);
    SetCoordinate(file, kGpsLongitude, *longitude);
}

}  // namespace KvMetaData

#include "images/xmp/XmpConverters.h"

#include <cmath>

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Table.h"
#include "base/Text.h"
#include "images/PhotoRules.h"
#include "lib/UntrackedAccess.h"
#include "platform/Time.h"

namespace KvMetaData::XmpConverters {
namespace {

constexpr int32_t kNanosecondsPerMillisecond = 1'000'000;

void StoreText(const std::optional<std::string>& text, const Properties& target, const char16_t* name) {
    if (text && !text->empty()) target.Set(StringProperty{name}, FromUtf8(*text));
}

std::string TextOf(const Properties& source, const char16_t* name) {
    return ToUtf8(Peek(source, StringProperty{name}).value_or(u""));
}

/// Whether the packet changed; the value counts as handled now that the packet holds it.
bool Stored(bool changed, const Properties& source, const char16_t* name) {
    source.MarkHandled(name);
    return changed;
}

double ParseRationalText(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == text.npos) return ParseDouble(text);
    const int32_t denominator = ParseInt32(text.substr(slash + 1));
    return denominator == 0 ? 0.0 : double(ParseInt32(text.substr(0, slash))) / denominator;
}

/// The time as it is written, whatever its zone.
std::optional<FILETIME> TimeAt(const XmpMeta& xmp, const XmpPath& path) {
    const auto date = xmp.Date(path);
    if (!date) return std::nullopt;
    const auto time = SystemTimeToFileTime({date->year, date->month, date->day, date->hour, date->minute, date->second,
                                            date->nanosecond / kNanosecondsPerMillisecond});
    return time == FILETIME() ? std::nullopt : time;
}

std::string JoinKeywords(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ";") + item;
    return list;
}

std::vector<std::string> SplitKeywords(std::u16string_view list) {
    if (list.empty()) return {""};
    std::vector<std::string> items;
    for (const std::u16string_view keyword : Split(list, u';')) {
        if (!keyword.empty()) items.push_back(ToUtf8(keyword));
    }
    return items;
}

struct GpsCoordinate {
    double degrees;
    char direction;  // a blank when there is none

    bool operator==(const GpsCoordinate&) const = default;
};

/// "48,51,29N" or "48,51.5N"; not empty.
GpsCoordinate ParseGpsCoordinate(std::string_view text) {
    const bool decimalMinutes = text.find('.') != text.npos;
    const char direction = IsOneOf(text.back(), 'E', 'N', 'S', 'W') ? text.back() : ' ';
    // A field counts only when a comma follows the digits of the one before.
    const auto nextField = [&text] {
        const size_t end = text.find_first_not_of("0123456789", text.find_first_not_of(" +-"));
        text = end != text.npos && text[end] == ',' ? text.substr(end + 1) : std::string_view();
        return text;
    };

    double degrees = ParseInt32(text);
    if (decimalMinutes) return {degrees + float(ParseDouble(nextField())) / 60.0, direction};
    degrees += ParseInt32(nextField()) / 60.0;
    degrees += ParseInt32(nextField()) / 3600.0;
    return {degrees, direction};
}

/// In minutes to a millionth, with as few digits as that takes; nothing for a number that is far from being an angle.
std::optional<std::string> DecimalMinutesText(const GpsCoordinate& coordinate) {
    constexpr int64_t kSteps = 1'000'000;  // of a minute
    const auto steps = Truncate<int64_t>(std::round(coordinate.degrees * 60 * kSteps));
    if (!steps) return std::nullopt;
    std::string fraction = std::to_string(kSteps + *steps % kSteps).substr(1);
    const size_t last = fraction.find_last_not_of('0');
    fraction.resize(last == fraction.npos ? 1 : last + 1);
    return std::to_string(*steps / (60 * kSteps)) + ',' + std::to_string(*steps / kSteps % 60) + '.' + fraction +
           coordinate.direction;
}

/// In whole seconds, which is all that this form holds; nothing for a place between two of them.
std::optional<std::string> WholeSecondsText(const GpsCoordinate& coordinate) {
    constexpr double kSlack = 1e-6;  // of a second, far below what a position means
    const double exact = coordinate.degrees * 3600;
    const auto seconds = Truncate<int32_t>(std::round(exact));
    if (!seconds || std::abs(exact - *seconds) > kSlack) return std::nullopt;
    return std::to_string(*seconds / 3600) + ',' + std::to_string(*seconds / 60 % 60) + ',' +
           std::to_string(*seconds % 60) + coordinate.direction;
}

/// In the form of the old text where that holds the place, else in decimal minutes: whole seconds would move it by up
/// to 15 m.
std::optional<std::string> GpsCoordinateText(const GpsCoordinate& coordinate, std::string_view old) {
    const bool wholeSeconds = !old.empty() && old.find('.') == old.npos;
    const auto text = wholeSeconds ? WholeSecondsText(coordinate) : std::nullopt;
    return text ? text : DecimalMinutesText(coordinate);
}

std::u16string DirectionName(const char16_t* coordinateName) {
    return coordinateName + std::u16string(u"Ref");
}

/// Without its letter a coordinate could lie on either side of the world.
bool HasDirection(const GpsCoordinate& coordinate, const char16_t* coordinateName) {
    return std::u16string_view(coordinateName) == Property::Exif::GPSLatitude.name
               ? IsOneOf(coordinate.direction, 'N', 'S')
               : IsOneOf(coordinate.direction, 'E', 'W');
}

/// Degrees below 0, or past a pole or the date line, make no place whatever their letter.
bool IsPlace(const GpsCoordinate& coordinate, const char16_t* coordinateName) {
    const double limit = std::u16string_view(coordinateName) == Property::Exif::GPSLatitude.name ? 90 : 180;
    return HasDirection(coordinate, coordinateName) && coordinate.degrees >= 0 && coordinate.degrees <= limit;
}

/// The zone that ends the time of a date's text, "Z" or "+02:00", or nothing.
std::string_view ZoneOf(std::string_view date) {
    const size_t time = date.find('T');
    const size_t start = time == date.npos ? date.npos : date.find_first_of("Z+-", time);
    if (start == date.npos) return {};
    const std::string_view zone = date.substr(start);
    const auto digitAt = [&](size_t i) { return IsAsciiDigit(zone[i]); };
    const bool offset =
        zone.size() == 6 && zone[0] != 'Z' && zone[3] == ':' && digitAt(1) && digitAt(2) && digitAt(4) && digitAt(5);
    return zone == "Z" || offset ? zone : std::string_view();
}

std::optional<std::string> TextOfAnyForm(const XmpMeta& xmp, const XmpPath& path) {
    if (!xmp.IsArray(path)) return xmp.Text(path);
    return xmp.IsAlternative(path) ? xmp.DefaultText(path) : xmp.Text(path.Item(1));
}

/// "2020-01-02T03:04:05", with the milliseconds where there are any: whole, since a zone needs a time before it.
std::string DateText(const CalendarTime& time) {
    std::string text = ToUtf8(DateTimeText(time));
    std::ranges::replace(text, ' ', 'T');
    if (time.millisecond != 0) text += '.' + std::to_string(1000 + time.millisecond).substr(1);
    return text;
}

}  // namespace

void ReadXmpText(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    StoreText(xmp.Text(path), target, name);
}

void ReadXmpTextOfAnyForm(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    StoreText(TextOfAnyForm(xmp, path), target, name);
}

void ReadXmpFirstItem(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    StoreText(xmp.Text(path.Item(1)), target, name);
}

void ReadXmpItemList(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    const std::vector<std::string> items = xmp.Items(path);
    if (!items.empty()) target.Set(StringProperty{name}, FromUtf8(JoinKeywords(items)));
}

void ReadXmpDefaultText(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    StoreText(xmp.DefaultText(path), target, name);
}

void ReadXmpInteger(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    if (const auto value = xmp.Integer(path)) target.Set(LongProperty{name}, *value);
}

void ReadXmpReal(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    if (const auto value = xmp.Real(path)) target.Set(DoubleProperty{name}, *value);
}

void ReadXmpRational(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    if (const auto text = xmp.Text(path)) target.Set(DoubleProperty{name}, ParseRationalText(*text));
}

void ReadXmpDate(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    if (const auto time = TimeAt(xmp, path)) target.Set(TimeStampProperty{name}, *time);
}

void ReadXmpFlashFired(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    const auto fired = xmp.Text(path.Field("exif:Fired"));
    if (fired && !fired->empty()) target.Set(BooleanProperty{name}, *fired == "True");
}

void ReadXmpOrientation(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    if (const auto rotation = RotationOfOrientation(xmp.Integer(path).value_or(0)))
        target.Set(LongProperty{name}, *rotation);
}

void ReadXmpIsoSpeed(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    const auto rating = xmp.Text(path.Item(1));
    if (rating && !rating->empty()) target.Set(LongProperty{name}, ParseInt32(*rating));
}

void ReadXmpGpsCoordinate(const XmpMeta& xmp, const XmpPath& path, const Properties& target, const char16_t* name) {
    const auto text = xmp.Text(path);
    if (!text || text->empty()) return;
    const GpsCoordinate coordinate = ParseGpsCoordinate(*text);
    if (!HasDirection(coordinate, name)) return;
    target.Set(DoubleProperty{name}, coordinate.degrees);
    target.Set(StringProperty{DirectionName(name).c_str()}, std::u16string(1, char16_t(coordinate.direction)));
}

// A writer reads its values without marking them and marks them once the packet holds them, so that a value that
// the packet refuses, or that the toolkit fails to store, stays unhandled and the host hears of it.

bool WriteXmpText(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const std::string text = TextOf(source, name);
    const bool changed = xmp.Text(path) != text;
    if (changed) xmp.SetText(path, text);
    return Stored(changed, source, name);
}

/// The first item is all that the host was shown, so a new one replaces the whole list, as a new artist does in other
/// tags; a list whose first item stays as it was is kept whole.
bool WriteXmpFirstItem(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const std::string text = TextOf(source, name);
    const bool changed = xmp.Text(path.Item(1)) != text;
    if (changed) {
        for (size_t item = xmp.Items(path).size(); item > 1; --item) xmp.Delete(path.Item(item));
        xmp.SetFirstItem(path, text);
    }
    return Stored(changed, source, name);
}

bool WriteXmpTextOfAnyForm(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    if (!xmp.IsArray(path)) return WriteXmpText(xmp, path, source, name);
    return xmp.IsAlternative(path) ? WriteXmpDefaultText(xmp, path, source, name)
                                   : WriteXmpFirstItem(xmp, path, source, name);
}

bool WriteXmpDefaultText(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const std::string text = TextOf(source, name);
    const bool changed = xmp.DefaultText(path) != text;
    // The toolkit gives the new text to the items of other languages that held the old one, and to no other.
    if (changed) xmp.SetDefaultText(path, text);
    return Stored(changed, source, name);
}

bool WriteXmpInteger(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const int32_t value = Peek(source, LongProperty{name}).value_or(0);
    const bool changed = xmp.Integer(path) != value;
    if (changed) xmp.SetInteger(path, value);
    return Stored(changed, source, name);
}

bool WriteXmpRating(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    constexpr double kMaxStars = 5;
    constexpr double kRejected = -1;

    const double given = Peek(source, DoubleProperty{name}).value_or(0);
    const double rating = given >= 0 && given <= kMaxStars ? given : kRejected;
    const bool changed = xmp.Real(path) != rating;
    if (changed) xmp.SetReal(path, rating);
    return Stored(changed, source, name);
}

// Reading loses something of the next three (the zone, the exact minutes, where an item ends), so a value that still
// reads the same is left as it is.

bool WriteXmpDate(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const auto time = FileTimeToSystemTime(Peek(source, TimeStampProperty{name}).value_or(FILETIME{}));
    if (!time) return false;
    const bool changed = TimeAt(xmp, path) != SystemTimeToFileTime(*time);
    // A time from the host has no zone: the one that the packet gave the old time still holds.
    const std::string zone(changed ? ZoneOf(xmp.Text(path).value_or("")) : "");
    if (!zone.empty()) {
        xmp.SetText(path, DateText(*time) + zone);
    } else if (changed) {
        xmp.SetDate(path, {time->year, time->month, time->day, time->hour, time->minute, time->second,
                           time->millisecond * kNanosecondsPerMillisecond});
    }
    return Stored(changed, source, name);
}

bool WriteXmpGpsCoordinate(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const std::u16string directionName = DirectionName(name);
    const std::u16string direction = Peek(source, StringProperty{directionName.c_str()}).value_or(u"");
    const GpsCoordinate coordinate{Peek(source, DoubleProperty{name}).value_or(0),
                                   direction.empty() ? ' ' : ToUpperAscii(char(direction[0]))};
    const std::string old = xmp.Text(path).value_or("");
    const auto text = GpsCoordinateText(coordinate, old);
    if (!IsPlace(coordinate, name) || !text) return false;
    const bool changed = old != *text && (old.empty() || ParseGpsCoordinate(old) != coordinate);
    if (changed) xmp.SetText(path, *text);
    source.MarkHandled(directionName.c_str());
    return Stored(changed, source, name);
}

bool WriteXmpKeywordBag(XmpMeta& xmp, const XmpPath& path, const Properties& source, const char16_t* name) {
    const std::u16string list = Peek(source, StringProperty{name}).value_or(u"");
    const std::vector<std::string> old = xmp.Items(path);
    const std::vector<std::string> items = SplitKeywords(list);
    const bool changed = items != old && (old.empty() || JoinKeywords(old) != ToUtf8(list));
    if (changed) {
        xmp.Delete(path);
        for (const std::string& item : items) xmp.AppendToBag(path, item);
    }
    return Stored(changed, source, name);
}

bool DeleteXmpProperty(XmpMeta& xmp, const XmpPath& path) {
    if (!xmp.Has(path)) return false;
    xmp.Delete(path);
    return true;
}

// The next item, or where there is no default text the first translation, would be shown in place of the one
// removed, so the whole list goes.

bool DeleteXmpFirstItem(XmpMeta& xmp, const XmpPath& path) {
    return DeleteXmpProperty(xmp, path);
}

bool DeleteXmpDefaultText(XmpMeta& xmp, const XmpPath& path) {
    return DeleteXmpProperty(xmp, path);
}

}  // namespace KvMetaData::XmpConverters

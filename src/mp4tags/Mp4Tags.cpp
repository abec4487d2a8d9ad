#include "mp4tags/Mp4Tags.h"

#include <algorithm>
#include <optional>

#include "base/Ascii.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/FormatFactory.h"
#include "lib/TextProperty.h"
#include "lib/UntrackedAccess.h"
#include "mp4tags/Mp4CoverArt.h"
#include "mp4tags/Mp4Location.h"

namespace KvMetaData {
namespace {

constexpr const char16_t* kMp4Types[] = {u"audio/mp4", u"video/mp4"};
constexpr const char16_t* k3gppTypes[] = {u"audio/3gpp", u"audio/3gpp2", u"video/3gpp", u"video/3gpp2"};

constexpr uint32_t kFileTagSet = 0;
constexpr char kYearItem[] = "year";
constexpr std::string_view kTechnicalPrefix = "replaygain_";

struct Mp4Item {
    const char* name;
    TextProperty property;
    /// Read where `name` is missing, and removed when `name` is written.
    const char* formerName = nullptr;
    /// Takes the number behind a slash, as in "2/3", which the host gives where it changes the total too.
    const char* totalName = nullptr;
};

// Rows of one item stand together. All are read; the last one whose property exists is written.
constexpr Mp4Item Mp4ItemTable[] = {
    {"artist", Property::Creator},
    {"title", Property::Title},
    {"album", Property::Album},
    {"album artist", Property::AlbumArtist},
    {"disc", Property::DiscNumber, nullptr, "totaldiscs"},
    {"genre", Property::Genre},
    {"url", Property::OfficialWWW},
    {"comment", Property::Comment},
    {"label", Property::Studio},
    // The '\251wrt' item. Files that this library wrote before kept the composer in a freeform item.
    {"writer", Property::Composer, "composer"},
    {"description", Property::SubTitle},
    {"gnid", Property::GracenoteFileID},
    {"gnxd", Property::GracenoteExtData},
    {kYearItem, Property::ProductionYear},
    {kYearItem, Property::ReleaseDate},
    {"track", Property::TrackNumber},
    {"totaltracks", Property::NumberOfTracks},
    {"rating", Property::Rating},
    {"replaygain_track_gain", {Property::ReplayGainTrackGain, GetDoublePropertyDecibelText}},
    {"replaygain_track_peak", {Property::ReplayGainTrackPeak, GetDoublePropertyFixedText}},
    {"replaygain_album_gain", {Property::ReplayGainAlbumGain, GetDoublePropertyDecibelText}},
    {"replaygain_album_peak", {Property::ReplayGainAlbumPeak, GetDoublePropertyFixedText}},
};

enum class Family { Other, Mp4, ThreeGpp };

Family FamilyOf(const Properties& file) {
    const std::u16string mimeType = file.Get(Property::MimeType);
    const auto matches = [&](const char16_t* type) { return IsEquivalentMimeType(mimeType.c_str(), type); };
    if (std::ranges::any_of(k3gppTypes, matches)) return Family::ThreeGpp;
    return std::ranges::any_of(kMp4Types, matches) ? Family::Mp4 : Family::Other;
}

Mp4TagHandleHolder OpenTags(IStream& stream, Mp4TagMode mode, const Mp4::ContainerFile* container = nullptr) {
    lib4pm::placed_payload loadedMovie;
    if (container) loadedMovie = {container->loadedMovie, container->loadedMovieStart};
    Mp4TagHandle* handle = nullptr;
    Mp4TagOpenStream(&handle, &stream, mode, nullptr, loadedMovie);
    return Mp4TagHandleHolder(handle);
}

/// The first value as the file has it, or null.
const char* StoredValue(const Mp4TagHandle* handle, const char* name) {
    const int32_t entry = Mp4TagFindEntry(handle, name);
    return entry < 0 ? nullptr : Mp4TagGetValue(handle, entry, 0);
}

const char* StoredValue(const Mp4TagHandle* handle, const Mp4Item& item) {
    const char* value = StoredValue(handle, item.name);
    return value || !item.formerName ? value : StoredValue(handle, item.formerName);
}

void ReadItems(const Mp4TagHandle* handle, const Properties& file) {
    for (const Mp4Item& item : Mp4ItemTable) {
        if (const char* value = StoredValue(handle, item)) item.property.Store(file, FromUtf8(value));
    }
}

void ReadLocation(const Mp4TagHandle* handle, const Properties& file) {
    for (const GpsCoordinate& coordinate : Mp4LocationItemTable) {
        if (const char* value = StoredValue(handle, coordinate.item)) SetGpsCoordinateFromText(file, coordinate, value);
    }
}

bool PacketHasReleaseDate(const Mp4TagHandle* handle) {
    const Properties packet = Properties::Create();
    return ExtractEmbeddedXmp(Mp4TagXmp(handle), packet) == S_OK && packet.Has(Property::ReleaseDate);
}

/// Every date holds its year, so a removed year takes the item, and the date goes too, so that no other writer keeps
/// the year that the host removed. Where the host changed the date, the item would bring the removed year back.
HRESULT RemoveTheDateWithTheYear(const Mp4TagHandle* handle, const Properties& source) {
    const Properties stored = Properties::Create();
    ReadItems(handle, stored);
    if (!stored.Has(Property::ProductionYear)) return S_OK;  // the items gave the host no year to remove
    if (!PeekSameValue(Property::ReleaseDate, source, stored)) return E_INVALIDARG;
    source.Remove(Property::ReleaseDate);
    return S_OK;
}

/// The two properties share one item, which holds the release date where there is one and else the year. A removed
/// date leaves the year in it. Where both are there and disagree, the one that the host changed wins.
HRESULT ReconcileYear(const Mp4TagHandle* handle, const Properties& source) {
    const bool hasYear = source.Has(Property::ProductionYear);
    if (!hasYear && source.Has(Property::ReleaseDate)) return RemoveTheDateWithTheYear(handle, source);
    if (!hasYear || !source.Has(Property::ReleaseDate)) return S_OK;
    // Once handled, the date stays out of the XMP packet, which must not cost the packet a date that it has.
    if (!PacketHasReleaseDate(handle)) source.MarkHandled(Property::ReleaseDate);

    const UntrackedAccess untracked(source);
    const std::u16string date = source.Get(Property::ReleaseDate);
    const int32_t year = source.Get(Property::ProductionYear);
    const char* stored = StoredValue(handle, kYearItem);
    if (date.empty() || ParseInt32(date) == year || !stored) return S_OK;

    if (ParseInt32(stored) == year)
        source.Set(Property::ProductionYear, ParseInt32(date));
    else
        source.Set(Property::ReleaseDate, IntegerText(year));
    return S_OK;
}

bool SetItem(Mp4TagHandle* handle, const char* name, const std::string& text) {
    const bool technical = std::string_view(name).starts_with(kTechnicalPrefix);
    const auto set = technical ? Mp4TagSetChapterTechnicalValue : Mp4TagSetChapterValue;
    return set(handle, kFileTagSet, name, text.c_str(), 0, nullptr) == 0;
}

bool RemoveItem(Mp4TagHandle* handle, const char* name) {
    const int32_t entry = Mp4TagFindChapterEntry(handle, kFileTagSet, name);
    return entry < 0 || Mp4TagRemoveChapterEntry(handle, kFileTagSet, entry, nullptr) == 0;
}

/// "2/3" becomes "2", and the total "3"; any other text stays as it is.
std::optional<std::string> TakeTotal(std::string& text) {
    const auto isNumber = [](std::string_view part) {
        return !part.empty() && std::ranges::all_of(part, [](char c) { return IsAsciiDigit(c); });
    };
    const size_t slash = text.find('/');
    if (slash == text.npos || !isNumber(std::string_view(text).substr(0, slash)) ||
        !isNumber(std::string_view(text).substr(slash + 1))) {
        return std::nullopt;
    }
    std::string total = text.substr(slash + 1);
    text.resize(slash);
    return total;
}

bool SetItem(Mp4TagHandle* handle, const Mp4Item& item, const Properties& source) {
    std::string text = ToUtf8(item.property.Text(source));
    const std::optional<std::string> total = item.totalName ? TakeTotal(text) : std::nullopt;
    if (total && !SetItem(handle, item.totalName, *total)) return false;
    return SetItem(handle, item.name, text);
}

/// An item that still reads as its properties keeps its stored text and its further values.
bool WriteItem(Mp4TagHandle* handle, std::span<const Mp4Item> rows, const Properties& stored,
               const Properties& source) {
    bool changed = false;
    const Mp4Item* written = nullptr;
    for (const Mp4Item& row : rows) {
        if (!HaveSameValue(row.property, stored, source)) changed = true;
        if (source.Has(row.property.name)) written = &row;
    }
    if (!changed) return true;
    if (rows[0].formerName && !RemoveItem(handle, rows[0].formerName)) return false;
    return written ? SetItem(handle, *written, source) : RemoveItem(handle, rows[0].name);
}

bool WriteItems(Mp4TagHandle* handle, const Properties& source) {
    const Properties stored = Properties::Create();
    ReadItems(handle, stored);
    for (std::span<const Mp4Item> rest = Mp4ItemTable; !rest.empty();) {
        const auto count = std::ranges::count(rest, std::string_view(rest[0].name), &Mp4Item::name);
        if (!WriteItem(handle, rest.first(count), stored, source)) return false;
        rest = rest.subspan(count);
    }
    return true;
}

/// The location box needs both coordinates; half a place is left unhandled.
bool WriteLocation(Mp4TagHandle* handle, const Properties& source) {
    const auto peek = [&](const GpsCoordinate& coordinate) {
        const UntrackedAccess untracked(source);
        return FormatGpsCoordinateText(source, coordinate);
    };
    const auto known = [&](const GpsCoordinate& coordinate) {
        return peek(coordinate) || StoredValue(handle, coordinate.item);
    };
    if (!std::ranges::all_of(Mp4LocationItemTable, known)) return true;

    for (const GpsCoordinate& coordinate : Mp4LocationItemTable) {
        const auto text = peek(coordinate);
        if (!text) continue;
        source.MarkHandled(coordinate.degrees);
        source.MarkHandled(coordinate.reference);
        const char* stored = StoredValue(handle, coordinate.item);
        if ((!stored || *text != stored) && !SetItem(handle, coordinate.item, *text)) return false;
    }
    return true;
}

/// The first text of every item that the writers may change, as they leave it, to tell whether they changed any.
std::vector<std::optional<std::string>> EditedItems(Mp4TagHandle* handle) {
    std::vector<std::optional<std::string>> texts;
    const auto add = [&](const char* name) {
        const int32_t entry = Mp4TagFindChapterEntry(handle, kFileTagSet, name);
        const char* text = entry < 0 ? nullptr : Mp4TagGetChapterValue(handle, kFileTagSet, uint32_t(entry), 0);
        texts.push_back(text ? std::optional<std::string>(text) : std::nullopt);
    };
    for (const Mp4Item& item : Mp4ItemTable) {
        add(item.name);
        if (item.formerName) add(item.formerName);
    }
    for (const GpsCoordinate& coordinate : Mp4LocationItemTable) add(coordinate.item);
    return texts;
}

/// After the items, so that the packet gets none of the values that they took. `given` is what they held before; the
/// handle gives that still, which they keep where no writer took a value.
HRESULT WriteXmp(Mp4TagHandle* handle, const Properties& source, const Properties& given) {
    const NativeTags native{.before = given, .after = given};
    ByteVector packet = ToVector(Mp4TagXmp(handle));
    const HRESULT result = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native);
    if (result != S_OK) return result;
    // A packet left with nothing goes with its box; where there was none, nothing changed.
    if (packet.empty() && Mp4TagGetXmpSize(handle) == 0) return S_FALSE;
    return Mp4TagSetXmp(handle, packet.data(), uint32_t(packet.size()), nullptr) == 0 ? S_OK : E_FAIL;
}

}  // namespace

HRESULT ReadMp4Tags(IStream& stream, const Mp4::ContainerFile* container, const Properties& file,
                    const CMetaDataFactoryBase& options) {
    const Family family = FamilyOf(file);
    const Mp4TagHandleHolder handle = family == Family::Other ? nullptr : OpenTags(stream, kMp4TagRead, container);
    if (!handle) return S_OK;

    ReadItems(handle.get(), file);
    if (family == Family::ThreeGpp) ReadLocation(handle.get(), file);
    if (!options.IsIgnoreCoverArtOn()) ReadMp4CoverArt(handle.get(), file);
    const Bytes packet = Mp4TagXmp(handle.get());
    return packet.empty() ? S_OK : ExtractEmbeddedXmp(packet, file);
}

bool WritesMp4Tags(const Properties& file) {
    return FamilyOf(file) != Family::Other;
}

HRESULT WriteMp4Tags(IStream& stream, const Properties& source, const CMetaDataFactoryBase& options) {
    const Family family = FamilyOf(source);
    if (family == Family::Other) return E_FAIL;
    const Mp4TagHandleHolder handle = OpenTags(stream, kMp4TagReadWrite);
    if (!handle) return Mp4TagLastFailure();

    if (const HRESULT reconciled = ReconcileYear(handle.get(), source); FAILED(reconciled)) return reconciled;
    const Properties given = Properties::Create();
    ReadItems(handle.get(), given);
    const auto itemsBefore = EditedItems(handle.get());
    if (!WriteItems(handle.get(), source)) return E_FAIL;
    if (family == Family::ThreeGpp && !WriteLocation(handle.get(), source)) return E_FAIL;
    const HRESULT packet = WriteXmp(handle.get(), source, given);
    if (FAILED(packet)) return packet;
    bool changed = packet == S_OK || EditedItems(handle.get()) != itemsBefore;

    bool writeMakerCovers = options.IsOptionOn(Option::WriteVXCoverArt);
    if (!options.IsIgnoreCoverArtOn()) changed |= WriteMp4CoverArt(source, handle.get(), writeMakerCovers);
    // Pictures in the maker's box win on reading, so old ones must not stay there.
    if (Mp4TagHasMakerCovers(handle.get())) writeMakerCovers = true;
    if (Mp4TagSave(handle.get(), writeMakerCovers, 1, nullptr) != 0) return Mp4TagLastFailure();
    return changed ? S_OK : S_FALSE;
}

}  // namespace KvMetaData

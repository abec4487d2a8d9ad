// The vocabulary of the item list.
#include <algorithm>
#include <utility>

#include "audio/id3/Genres.h"
#include "base/Text.h"
#include "mp4tags/lib4pm/ItemList.h"

namespace KvMetaData::lib4pm {
namespace {

// \251 is the copyright sign.
constexpr item_type kItemTypes[] = {
    {"trkn"_box, "track", item_form::number_pair, "totaltracks"},
    {"disk"_box, "disc", item_form::number_pair, "totaldiscs"},
    {"tmpo"_box, "tempo", item_form::tempo},
    {"cpil"_box, "itunescompilation", item_form::flag},
    {"pcst"_box, "itunespodcast", item_form::flag},
    {"tvsn"_box, "season", item_form::number},
    {"tves"_box, "episode", item_form::number},
    {"gnre"_box, "genre", item_form::genre_index},
    {"\251gen"_box, "genre"},
    {"\251nam"_box, "title"},
    {"\251ART"_box, "artist"},
    {"\251wrt"_box, "writer"},
    {"\251alb"_box, "album"},
    {"\251day"_box, "year"},
    {"\251too"_box, "tool"},
    {"\251cmt"_box, "comment"},
    {"\251grp"_box, "contentgroup"},
    {"\251lyr"_box, "lyrics"},
    {"aART"_box, "album artist"},
    {"desc"_box, "description"},
    {"tvnn"_box, "network"},
    {"tvsh"_box, "show"},
    {"tven"_box, "episodename"},
    {"sonm"_box, "sorttitle"},
    {"soal"_box, "sortalbum"},
    {"soar"_box, "sortartist"},
    {"soaa"_box, "sortband"},
    {"soco"_box, "sortwriter"},
    {"sosn"_box, "sortshow"},
};

// Where the published list is spelt differently from the ID3v1 table, by index from 0.
constexpr std::pair<uint32_t, std::u16string_view> kGenreSpellings[] = {
    {99, u"Acoustic"}, {118, u"Rhythmic Soul"}, {133, u"NegerPunk"}};

}  // namespace

// The order of the rows carries meaning for the writer. It stops building numeric items at the
// first text row and takes a row's position as its rank, so a numeric row placed after a text row
// would be missed. A name that occurs twice resolves to its first row: "genre" finds the numeric
// row, not the text one.
std::span<const item_type> known_item_types() {
    return kItemTypes;
}

// Null means that the list has no field for this type. Any other result points into the constant
// table, so it stays valid and is not to be freed.
const item_type* Mp4ItemToField(box_key type) {
    const auto found = std::ranges::find(kItemTypes, type, &item_type::type);
    return found == std::end(kItemTypes) ? nullptr : found;
}

// Maps two alternative names, in any letter case, to the field they stand for. Any other name
// comes back as the caller's own view, so the result must not outlive the argument.
std::string_view freeform_field(std::string_view name) {
    if (qrt::equal_nocase(name, "date")) return "year";
    return qrt::equal_nocase(name, "tracknumber") ? kTrackField : name;
}

std::optional<std::string> genre_name(uint32_t index) {
    // Stored genre numbers count from 1 while both tables count from 0, so 100 looks up entry 99
    // and gives "Acoustic".
    if (index == 0 || index > Id3v1GenreTable.size()) return std::nullopt;
    for (const auto& [respelt, name] : kGenreSpellings) {
        if (respelt == index - 1) return ToUtf8(name);
    }
    return ToUtf8(Id3v1GenreTable[index - 1]);
}

uint32_t genre_index(std::string_view text) {
    // Stops at the first number without a name, one past the table. Where two entries share a name
    // the lower number wins, and 0 tells the caller that the text needs a text item.
    for (uint32_t index = 1; const auto name = genre_name(index); ++index) {
        if (qrt::equal_nocase(*name, text)) return index;
    }
    return 0;
}

}  // namespace KvMetaData::lib4pm

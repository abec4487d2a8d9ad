/*
 * Copies metadata items out of a QuickTime container into a property set, led by a table that
 * pairs each item name with a property and a form of value. Reading looks every row up in both
 * item kinds and passes what it finds to Store, which decodes the bytes by the row's form. The
 * change check runs the same reading into a scratch property set and compares the result with the
 * host's values, so a new row takes part in both without further work.
 */
#include "mp4tags/QuickTimeItems.h"

#include <algorithm>

#include "KvMetaData/KvMetaData.h"
#include "audio/id3/Genres.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "lib/TextProperty.h"
#include "lib/UntrackedAccess.h"
#include "mp4tags/Mp4Location.h"

namespace KvMetaData {
namespace {

enum class ItemForm { Text, Number, GenreNumber, Location };

struct QuickTimeItem {
    std::string_view name;
    // Empty for the location form alone, which SetGpsFromLocationText stores. A row of another
    // form must name a property, since Store dereferences it.
    std::optional<TextProperty> property;
    ItemForm form = ItemForm::Text;
};

// \251 is the copyright sign.
constexpr QuickTimeItem QuickTimeItemTable[] = {
    {"\251ART", Property::Creator},
    {"\251nam", Property::Title},
    {"\251alb", Property::Album},
    {"aART", Property::AlbumArtist},
    {"\251wrt", Property::Composer},
    {"disk", Property::DiscNumber, ItemForm::Number},
    {"gnre", Property::Genre, ItemForm::GenreNumber},
    {"\251gen", Property::Genre},
    {"\251cmt", Property::Comment},
    {"desc", Property::SubTitle},
    {"\251day", Property::ProductionYear},
    {"\251day", Property::ReleaseDate},
    {"trkn", Property::TrackNumber, ItemForm::Number},
    {"\251xyz", std::nullopt, ItemForm::Location},
};

constexpr size_t kTextHeaderSize = 4;  // length and language

std::u16string TextOf(const QuickTimeItem& item, Mp4::ItemKind kind, Bytes value) {
    const bool hasHeader = kind == Mp4::ItemKind::UserData && item.name[0] == '\251' && value.size() > kTextHeaderSize;
    return FromUtf8(AsText(UntilNul(hasHeader ? value.subspan(kTextHeaderSize) : value)));
}

void Store(const QuickTimeItem& item, Mp4::ItemKind kind, Bytes value, const Properties& file) {
    switch (item.form) {
        case ItemForm::Text: item.property->Store(file, TextOf(item, kind, value)); break;
        case ItemForm::Location: SetGpsFromLocationText(file, TextOf(item, kind, value)); break;
        case ItemForm::Number:
            // The first four bytes, big-endian, are the number and the rest is ignored: 00 00 00
            // 05 00 0C gives 5. A shorter value stores nothing.
            if (value.size() >= sizeof(uint32_t))
                item.property->Store(file, IntegerText(int32_t(LoadBe<uint32_t>(value))));
            break;
        case ItemForm::GenreNumber:
            // Genre numbers count from 1, so 1 picks row 0. Zero and numbers past the table store
            // nothing.
            if (const size_t genre = LoadBe<uint16_t>(value); genre >= 1 && genre <= Id3v1GenreTable.size()) {
                item.property->Store(file, Id3v1GenreTable[genre - 1]);
            }
            break;
    }
}

}  // namespace

void ReadQuickTimeItems(const Mp4::ContainerFile& container, const Properties& file) {
    // This order makes the precedence: user data is stored second, over what the item list gave.
    for (const Mp4::ItemKind kind : {Mp4::ItemKind::ItemList, Mp4::ItemKind::UserData}) {
        for (const QuickTimeItem& item : QuickTimeItemTable) {
            Mp4::MetadataValue value;
            if (Mp4::Failed(Mp4::ContainerGetMetadataItem(container, item.name, kind, 0, value))) continue;
            if (!value.data.empty()) Store(item, kind, value.data, file);
        }
    }
}

bool ChangesQuickTimeItems(const Mp4::ContainerFile& container, const Properties& source) {
    const Properties held = Properties::Create();
    ReadQuickTimeItems(container, held);
    return std::ranges::any_of(held.Names(), [&](const std::u16string& name) {
        uint32_t id = 0;
        uint32_t type = 0;
        // A name without a known id or type cannot be compared and counts as unchanged.
        if (FAILED(Name2PropertyId(name.c_str(), &id)) || FAILED(Id2PropertyType(id, &type))) return false;
        return !PeekSameValue({name.c_str(), PropertyType(type)}, source, held);
    });
}

}  // namespace KvMetaData

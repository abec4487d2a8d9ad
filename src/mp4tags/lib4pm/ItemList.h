// The item list, moov/udta/meta/ilst: the tags that most players read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mp4tags/lib4pm/Box.h"
#include "mp4tags/lib4pm/Fields.h"

namespace KvMetaData::lib4pm {

/// How an item's value is stored. The numeric forms stand in the order in which they are written.
enum class item_form { number_pair, tempo, flag, number, genre_index, text };

struct item_type {
    box_key type;
    std::string_view field;
    item_form form = item_form::text;
    std::string_view total_field = {};  // the second number of a pair
};

/// The numeric items first, in writing order.
std::span<const item_type> known_item_types();

/// Null for an item that has no field.
const item_type* Mp4ItemToField(box_key type);

/// The field that a freeform item of this name fills.
std::string_view freeform_field(std::string_view name);

/// Genres count from 1; there is no name for any other index, and an unlisted text has index 0.
std::optional<std::string> genre_name(uint32_t index);
uint32_t genre_index(std::string_view text);

/// The value types of a `data` box.
enum data_type : uint8_t { kImplicitData = 0, kUtf8Data = 1, kJpegData = 13, kPngData = 14, kIntegerData = 21 };

struct stored_item {
    Bytes box;
    std::string field;  // empty when it has none
};

/// The end of a list from an item whose header is cut short or whose size runs past the list, as a tag editor that
/// stopped halfway leaves it. Readers take what lies before it, so a save keeps it last in the list.
struct unread_items {
    Bytes bytes;
    std::string field;  // that its first item names, as far as its bytes tell; empty when they do not
    bool cover = false;
};

/// Bytes at the end of a `meta` box, behind its item list, that form no box.
struct stray_bytes {
    Bytes bytes;
    bool follows_list = false;  // directly
};

/// A `meta` box as read, with the bytes of all that a save may have to carry over.
struct item_list_source {
    entry_map entries;
    cover_list covers;

    bool replaceable = false;  // it holds an item list, and not a keyed one
    std::vector<stored_item> items;
    std::vector<Bytes> cover_items;
    unread_items unread;
    std::vector<Bytes> other_children;
    stray_bytes stray;
};

/// Nothing when the box is malformed. The result points into `payload`.
std::optional<item_list_source> read_meta_box(const qrt::shared_bytes& payload, uint32_t options);

/// Items of `stored` are copied unless their field changes. With `covers` null, so are its pictures.
void write_meta_payload(const entry_map& fields, const cover_list* covers, const item_list_source& stored,
                        memory_writer& out);

/// Whether the item list alone would hold them without loss.
bool all_fields_storable(const entry_map& fields);
bool all_covers_front(const cover_list& covers);

}  // namespace KvMetaData::lib4pm

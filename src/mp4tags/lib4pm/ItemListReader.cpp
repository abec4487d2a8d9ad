// Turns the items of an `ilst` box into fields and pictures.
#include "mp4tags/lib4pm/ItemList.h"
#include "mp4tags/lib4pm/Track.h"
#include "mp4tags/qrt/NumberText.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr size_t kDataHeaderSize = 8;  // version, value type, locale
constexpr size_t kValueTypeOffset = 3;
constexpr size_t kHandlerTypeOffset = 8;
constexpr size_t kTempoDigits = 5;

bool IsStoredAsNumber(const item_type* type) {
    return type && type->form != item_form::text && type->form != item_form::flag;
}

/// False when the value is too short for its form.
bool ReadNumericValue(const item_type& type, Bytes value, entry_map& fields) {
    ByteReader in(value);
    if (type.form == item_form::number_pair) in.Skip(2);
    const uint32_t number = type.form == item_form::number ? in.U32Be() : in.U16Be();
    const uint16_t total = type.form == item_form::number_pair ? in.U16Be() : 0;
    if (!in.Ok()) return false;

    if (type.form == item_form::genre_index) {
        if (auto name = genre_name(number)) add_field_value(fields, type.field, std::move(*name));
    } else if (type.form == item_form::tempo) {
        add_field_value(fields, type.field, qrt::print_uint(number, kTempoDigits) + " BPM");
    } else {
        add_field_value(fields, type.field, qrt::print_uint(number));
    }
    if (total != 0) add_field_value(fields, type.total_field, qrt::print_uint(total));
    return true;
}

/// Returns the name of the item's field, whether or not the item had a value for it.
std::string read_item(const atom& item, entry_map& fields) {
    const item_type* type = Mp4ItemToField(item.type);
    std::string_view name;
    std::string_view value;
    bool handled = false;
    walk_stated_atoms(item.payload, [&](const atom& child) {
        if (handled) return;
        payload_reader in(child.payload);
        if (child.type == "name"_box) {
            name = AsText(UntilNul(after_version_and_flags(child.payload)));
        } else if (child.type == "data"_box) {
            in.take(kDataHeaderSize);
            if (IsStoredAsNumber(type))
                handled = ReadNumericValue(*type, in.rest(), fields);
            else
                value = AsText(UntilNul(in.rest()));
        }
    });

    const bool named = !handled && !name.empty();
    if (!named && !type) return {};
    const std::string_view field = named ? freeform_field(name) : type->field;
    if (!value.empty()) {
        const bool isFlag = !named && type->form == item_form::flag;
        add_field_value(fields, field, isFlag ? qrt::print_int(static_cast<int8_t>(value[0])) : std::string(value));
    }
    return std::string(field);
}

std::string_view MimeTypeOf(uint8_t valueType) {
    return valueType == kJpegData ? kJpegMimeType : valueType == kPngData ? kPngMimeType : "image/";
}

void read_cover_item(const qrt::shared_bytes& payload, cover_list& covers) {
    walk_stated_atoms(payload.view(), [&](const atom& data) {
        if (data.type != "data"_box || data.payload.size() < kDataHeaderSize) return;
        const Bytes image = data.payload.subspan(kDataHeaderSize);
        if (image.size() > kMaxCoverSize) throw exception("cover art atom too big");
        const uint8_t valueType = data.payload[kValueTypeOffset];
        covers.push_back({.kind = {.index = static_cast<uint32_t>(covers.size())},
                          .mime_type = std::string(MimeTypeOf(valueType)),
                          .image = payload.share(image),
                          .item_value_type = valueType});
    });
}

/// One damaged item costs only its own values; its field is then none, so that a save copies its bytes as they are.
std::optional<std::string> read_intact_item(const atom& item, entry_map& fields) {
    entry_map read;
    std::string field;
    try {
        field = read_item(item, read);
    } catch (const exception&) {
        return std::nullopt;
    }
    fields.merge(read);  // moves the fields that are new; what stays behind adds values to fields already there
    for (auto& [name, entry] : read) {
        for (qrt::shared_string& value : entry.values) add_field_value(fields, name, std::move(value));
    }
    return field;
}

bool read_intact_cover_item(const qrt::shared_bytes& payload, cover_list& covers) {
    const size_t count = covers.size();
    try {
        read_cover_item(payload, covers);
        return true;
    } catch (const exception&) {
        covers.resize(count);
        return false;
    }
}

/// Nothing for bytes that are no header. An item whose type a tag editor zeroed still has its size.
std::optional<box_header> TryReadItemHeader(payload_reader& in, uint64_t limit) try {
    return try_read_box_header_of_any_type(in, limit);
} catch (const exception&) {
    return std::nullopt;
}

std::optional<atom> TryReadAtom(payload_reader& in) {
    try {
        return read_atom(in);
    } catch (const exception&) {
        return std::nullopt;
    }
}

/// Visits the items up to one that does not fit the list, and returns the bytes from there on.
Bytes walk_items(Bytes list, const std::function<void(const atom&)>& on_item) {
    payload_reader in(list);
    while (!in.rest().empty()) {
        const Bytes rest = in.rest();
        const std::optional<box_header> header = TryReadItemHeader(in, rest.size());
        if (!header || header->size() > rest.size()) return rest;
        on_item(
            {.type = header->type, .whole = rest.first(header->size()), .payload = in.take(header->payload_length)});
    }
    return {};
}

/// What the first item names, as far as its bytes tell. Where the list was cut short, they go on behind it; an item
/// that they hold whole then also gives its values to `fields`, as it does to readers that read on across the cut, so
/// that a save knows them, to keep them or to refuse to change them.
unread_items read_unread_items(Bytes rest, Bytes behindList = {}, entry_map* fields = nullptr) {
    unread_items unread{.bytes = rest};
    const bool goesOn = rest.data() + rest.size() == behindList.data();
    const Bytes bytes = goesOn ? Bytes(rest.data(), rest.size() + behindList.size()) : rest;
    payload_reader in(bytes);
    const std::optional<box_header> header = TryReadItemHeader(in, kNoLimit);
    if (!header) return unread;
    unread.cover = header->type == "covr"_box;
    if (const item_type* type = Mp4ItemToField(header->type)) unread.field = type->field;
    if (fields && goesOn && !unread.cover && header->size() <= bytes.size()) {
        const Bytes whole = bytes.first(header->size());
        read_intact_item({.type = header->type, .whole = whole, .payload = whole.subspan(header->header_length)},
                         *fields);
    }
    // What a freeform item is named comes before its value, so it may well be there.
    walk_items(in.rest().first(std::min<uint64_t>(header->payload_length, in.rest().size())), [&](const atom& child) {
        if (child.type == "name"_box && child.payload.size() >= kVersionAndFlagsSize)
            unread.field = freeform_field(AsText(UntilNul(after_version_and_flags(child.payload))));
    });
    return unread;
}

void read_item_list(const qrt::shared_bytes& payload, uint32_t options, item_list_source& source) {
    const Bytes rest = walk_items(payload.view(), [&](const atom& item) {
        if (item.type == "covr"_box) {
            const bool intact =
                !(options & kReadCoverArt) || read_intact_cover_item(payload.share(item.payload), source.covers);
            // A picture list that could not be read must not go when the pictures are replaced.
            if (intact)
                source.cover_items.push_back(item.whole);
            else
                source.items.push_back({item.whole, {}});
        } else if (item.type != "free"_box) {
            const auto field = options & kReadTags ? read_intact_item(item, source.entries) : std::string();
            source.items.push_back({item.whole, field.value_or(std::string())});
        }
    });
    if (!rest.empty()) source.unread = read_unread_items(rest);
}

}  // namespace

std::optional<item_list_source> read_meta_box(const qrt::shared_bytes& payload, uint32_t options) try {
    item_list_source source;
    bool hasItemList = false;
    bool keyed = false;
    payload_reader in(after_version_and_flags(payload.view()));
    box_key previous = 0;
    while (!in.rest().empty()) {
        const Bytes rest = in.rest();
        const std::optional<atom> child = TryReadAtom(in);
        if (!child && !hasItemList) return std::nullopt;
        if (!child) {
            // A tag editor that grew the last item but not the list leaves the item's end here. The bytes cost only
            // themselves, and stay where they are through a save.
            source.stray = {.bytes = rest, .follows_list = previous == "ilst"_box};
            break;
        }
        switch (child->type) {
            case "ilst"_box:
                hasItemList = true;
                read_item_list(payload.share(child->payload), options, source);
                break;
            case "hdlr"_box: keyed = HasAt(child->payload, kHandlerTypeOffset, "mdta"); break;
            case "free"_box: break;
            default: source.other_children.push_back(child->whole);
        }
        previous = child->type;
    }
    if (source.stray.follows_list && !source.unread.bytes.empty()) {
        source.unread =
            read_unread_items(source.unread.bytes, source.stray.bytes, options & kReadTags ? &source.entries : nullptr);
    }
    source.replaceable = hasItemList && !keyed;
    return source;
} catch (const exception&) {
    return std::nullopt;
}

}  // namespace KvMetaData::lib4pm

// Builds a `meta` box from fields and pictures, around the stored items that a save leaves alone.
#include <algorithm>
#include <set>

#include "base/Numbers.h"
#include "mp4tags/lib4pm/ItemList.h"
#include "mp4tags/qrt/NumberText.h"

namespace KvMetaData::lib4pm {
namespace {

using namespace std::string_view_literals;
using NameSet = std::set<std::string_view, qrt::less_nocase>;

constexpr std::string_view kFreeformDomain = "com.apple.iTunes";
constexpr std::string_view kHandlerPayload = "\0\0\0\0\0\0\0\0mdirappl\0\0\0\0\0\0\0\0\0\0"sv;

/// The fields that share one item: the number, the name that may stand in for it, and the total.
struct NumberPair {
    box_key type;
    std::array<std::string_view, 3> fields;
};

constexpr NumberPair kNumberPairs[] = {{"trkn"_box, {"track", "tracknumber", "totaltracks"}},
                                       {"disk"_box, {"disc", "discnumber", "totaldiscs"}}};

/// The boxes of one field, stored or newly built.
struct FieldItems {
    std::string_view field;
    size_t rank;
    ByteVector boxes;
};

const item_type* TypeOfField(std::string_view name) {
    for (const item_type& type : known_item_types()) {
        if (qrt::equal_nocase(name, type.field) || (!name.empty() && qrt::equal_nocase(name, type.total_field)))
            return &type;
    }
    return nullptr;
}

/// Numeric items lead in their fixed order, the other fields follow by name, items without a field come last.
FieldItems Ranked(std::string_view field, ByteVector boxes) {
    const auto types = known_item_types();
    const item_type* type = TypeOfField(field);
    if (!type || type->form == item_form::text) return {field, types.size() + field.empty(), std::move(boxes)};
    return {type->field, static_cast<size_t>(type - types.data()), std::move(boxes)};
}

void WriteDataBox(memory_writer& out, uint8_t valueType, Bytes value) {
    build_box(out, "data"_box, [&] {
        write_u32_be(out, valueType);
        write_u32_be(out, 0);  // locale
        out.write(value);
    });
}

void write_text_item(memory_writer& out, box_key type, std::string_view text) {
    build_box(out, type, [&] { WriteDataBox(out, kUtf8Data, AsBytes(text)); });
}

void write_number_item(memory_writer& out, box_key type, uint8_t valueType, uint64_t number, size_t width) {
    ByteVector value(width);
    StoreBe(value, number);
    build_box(out, type, [&] { WriteDataBox(out, valueType, value); });
}

void write_freeform_item(memory_writer& out, std::string_view name, std::string_view text) {
    const auto writeLabel = [&](box_key type, std::string_view label) {
        build_box(out, type, [&] {
            write_u32_be(out, 0);
            write_text(out, label);
        });
    };
    build_box(out, "----"_box, [&] {
        writeLabel("mean"_box, kFreeformDomain);
        writeLabel("name"_box, name);
        WriteDataBox(out, kUtf8Data, AsBytes(text));
    });
}

/// Removes the field and returns its value, provided that it has just one. The numbers of a pair must also fit their
/// 16 bits; what does not stays behind and becomes a freeform item.
std::string take_field(entry_map& fields, std::string_view name, bool digitsOnly) {
    const auto found = fields.find(name);
    if (found == fields.end() || found->second.values.size() != 1) return {};
    std::string value = found->second.values.front();
    if (digitsOnly && (!qrt::is_all_digits(value) || ParseInt32(value) > UINT16_MAX)) return {};
    fields.erase(found);
    return value;
}

void WritePairItem(memory_writer& out, entry_map& pending, const NumberPair& pair) {
    std::string number = take_field(pending, pair.fields[0], true);
    const std::string standIn = take_field(pending, pair.fields[1], true);
    const std::string total = take_field(pending, pair.fields[2], true);
    if (number.empty()) number = standIn;
    if (number.empty()) return;
    write_number_item(out, pair.type, kImplicitData, qrt::parse_u64(number) << 32 | qrt::parse_u64(total) << 16, 8);
}

void WriteNumericItem(memory_writer& out, entry_map& pending, const item_type& type) {
    if (type.form == item_form::number_pair) {
        return WritePairItem(out, pending, *std::ranges::find(kNumberPairs, type.type, &NumberPair::type));
    }
    const std::string text = take_field(pending, type.field, false);
    if (text.empty()) return;
    const auto number = static_cast<uint16_t>(ParseInt32(text));
    switch (type.form) {
        case item_form::tempo: return write_number_item(out, type.type, kIntegerData, number, 2);
        case item_form::flag: return write_number_item(out, type.type, kIntegerData, number, 1);
        case item_form::number: return write_number_item(out, type.type, kIntegerData, number, 4);
        default:
            if (const uint32_t index = genre_index(text))
                return write_number_item(out, type.type, kImplicitData, index, 2);
            return write_text_item(out, "\251gen"_box, text);
    }
}

void write_field_items(memory_writer& out, std::string_view name, const meta_entry& field) {
    const item_type* type = TypeOfField(name);
    for (const std::string& value : field.values) {
        if (type && type->form == item_form::text)
            write_text_item(out, type->type, value);
        else
            write_freeform_item(out, name, value);
    }
}

/// The fields whose stored items no longer say what is to be written.
NameSet OutdatedFields(const entry_map& stored, const entry_map& fields) {
    NameSet outdated;
    for (const entry_map* names : {&stored, &fields}) {
        for (const auto& field : *names) {
            if (!field.first.empty() && !same_field(stored, fields, field.first)) outdated.insert(field.first);
        }
    }
    for (const NumberPair& pair : kNumberPairs) {
        if (std::ranges::any_of(pair.fields, [&](auto name) { return outdated.contains(name); })) {
            outdated.insert({pair.fields[0], pair.fields[2]});
        }
    }
    return outdated;
}

std::vector<FieldItems> BuildItems(const entry_map& fields, const NameSet& names) {
    entry_map pending;
    for (const std::string_view name : names) {
        if (const auto found = fields.find(name); found != fields.end()) pending.insert(*found);
    }

    std::vector<FieldItems> items;
    for (const item_type& type : known_item_types()) {
        if (type.form == item_form::text) break;
        memory_writer boxes;
        WriteNumericItem(boxes, pending, type);
        items.push_back(Ranked(type.field, std::move(boxes.bytes())));
    }
    for (const std::string_view name : names) {
        const auto found = pending.find(name);
        // An item named "date" reads back as a further year, and so would multiply with every save.
        const bool shadowed = freeform_field(name) != name && fields.contains(freeform_field(name));
        if (found == pending.end() || is_location_field(name) || shadowed) continue;
        memory_writer boxes;
        write_field_items(boxes, found->first, found->second);
        items.push_back(Ranked(name, std::move(boxes.bytes())));
    }
    return items;
}

uint8_t ValueTypeOf(const cover_art& cover) {
    const std::string_view mimeType = cover.mime_type;
    if (qrt::equal_nocase(mimeType, kJpegMimeType) || qrt::equal_nocase(mimeType, "image/jpg")) return kJpegData;
    if (qrt::equal_nocase(mimeType, kPngMimeType)) return kPngData;
    if (!mimeType.empty()) return cover.item_value_type;
    // The oldest form of the maker's picture box names no format.
    if (has_png_signature(cover.image.view())) return kPngData;
    return StartsWith(cover.image.view(), "\xFF\xD8") ? kJpegData : kImplicitData;
}

void WriteCoverItem(memory_writer& out, const cover_list& covers) {
    if (covers.empty()) return;
    build_box(out, "covr"_box, [&] {
        for (const cover_art& cover : covers) WriteDataBox(out, ValueTypeOf(cover), cover.image.view());
    });
}

/// Readers that take the last of two items would go on showing the old value, and those that read on across the cut
/// would still show one that was removed; whoever wants it changed must first have the damaged item mended.
void WriteUnreadItems(const unread_items& unread, const NameSet& outdated, bool coversChange, memory_writer& out) {
    if ((unread.cover && coversChange) || outdated.contains(unread.field))
        throw exception("a damaged item holds what is to be replaced");
    out.write(unread.bytes);
}

void write_item_list(const entry_map& fields, const cover_list* covers, const item_list_source& stored,
                     memory_writer& out) {
    const NameSet outdated = OutdatedFields(stored.entries, fields);
    std::vector<FieldItems> items = BuildItems(fields, outdated);
    std::ranges::stable_sort(items, [](const FieldItems& a, const FieldItems& b) {
        return a.rank != b.rank ? a.rank < b.rank : qrt::compare_nocase(a.field, b.field) < 0;
    });
    // A rebuilt field takes the place of its first stored item, and the others keep theirs: readers that list the
    // items in file order show them as before, and saving the same tags again gives the same bytes.
    for (const stored_item& item : stored.items) {
        if (!outdated.contains(item.field)) {
            copy_box(out, item.box);
            continue;
        }
        const auto rebuilt = std::ranges::find_if(
            items, [&](const FieldItems& field) { return qrt::equal_nocase(field.field, item.field); });
        if (rebuilt == items.end()) continue;
        out.write(rebuilt->boxes);
        items.erase(rebuilt);
    }
    for (const FieldItems& item : items) out.write(item.boxes);

    if (covers)
        WriteCoverItem(out, *covers);
    else
        for (const Bytes item : stored.cover_items) copy_box(out, item);
    WriteUnreadItems(stored.unread, outdated, covers && *covers != stored.covers, out);
}

bool NeedsNumber(std::string_view name, const meta_entry& field) {
    const item_type* type = TypeOfField(name);
    return field.user_tag && type &&
           (type->form == item_form::number_pair || type->form == item_form::flag || type->form == item_form::number);
}

bool Mp4IsWritableField(std::string_view name, const meta_entry& field) {
    if (NeedsNumber(name, field)) return field.values.size() == 1 && qrt::is_all_digits(field.values.front());
    return !is_location_field(name);
}

}  // namespace

void write_meta_payload(const entry_map& fields, const cover_list* covers, const item_list_source& stored,
                        memory_writer& out) {
    write_u32_be(out, 0);
    write_box(out, "hdlr"_box, AsBytes(kHandlerPayload));
    build_box(out, "ilst"_box, [&] { write_item_list(fields, covers, stored, out); });
    if (stored.stray.follows_list) out.write(stored.stray.bytes);
    for (const Bytes child : stored.other_children) copy_box(out, child);
    if (!stored.stray.follows_list) out.write(stored.stray.bytes);
}

bool all_fields_storable(const entry_map& fields) {
    const auto hasUserField = [&](std::string_view name) {
        const meta_entry* field = find_field(fields, name);
        return field && field->user_tag;
    };
    const auto hasLoneTotal = [&](const NumberPair& pair) {
        return hasUserField(pair.fields[2]) && !hasUserField(pair.fields[0]);
    };
    return std::ranges::all_of(fields,
                               [](const auto& field) { return Mp4IsWritableField(field.first, field.second); }) &&
           std::ranges::none_of(kNumberPairs, hasLoneTotal);
}

bool all_covers_front(const cover_list& covers) {
    return std::ranges::all_of(covers,
                               [](const cover_art& cover) { return qrt::equal_nocase(cover.kind.name, kFrontCover); });
}

}  // namespace KvMetaData::lib4pm

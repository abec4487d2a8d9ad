/*
 * Turns the msmeta box into tag fields and back, keeping the stored bytes beside the parsed values
 * so that unchanged items can be written again as they were. One table of item types drives both
 * directions: reading looks up a row by type number, writing goes through the rows in order. For
 * each row the writer either copies the stored items, encodes the updated field or leaves the item
 * out. The model holds views of the payload it was read from, so that payload must outlive the
 * write.
 */
#include "mp4tags/lib4pm/Msmeta.h"

#include <algorithm>

#include "base/Numbers.h"
#include "base/Text.h"
#include "mp4tags/qrt/NumberText.h"
#include "mp4tags/qrt/Unicode.h"

namespace KvMetaData::lib4pm {
namespace {

enum class ItemForm { Text, TextList, Number };

// `fixedLanguage` matters only in writing, where it replaces the field's language; reading takes
// the language from the item.
struct ItemType {
    std::string_view field;
    uint32_t type;
    ItemForm form = ItemForm::Text;
    std::optional<language_code> fixedLanguage = {};
};

constexpr language_code kUndetermined{'u', 'n', 'd'};

// In writing order, which is by name.
constexpr ItemType MsmetaItemTypes[] = {
    {"cast", 0x801, ItemForm::TextList},
    {"comment", 0x7},
    {"copyright", 0xA01},
    {"crew", 0xA08, ItemForm::TextList},
    {"description", 0x6},
    {"episode", 0xA0B, ItemForm::Number, kUndetermined},
    {"genre", 0xE},
    {"keywords", 0x8, ItemForm::TextList},
    {"network", 0x401},
    {"product", 0x5, ItemForm::Text, kEnglish},
    {"season", 0xA0A, ItemForm::Number, kUndetermined},
    {"seasonname", 0xA0C},
    {"show", 0xA09},
    {"studio", 0x807},
    {"subtitle", 0x2},
    {"title", 0x1},
    {"tool", 0x4, ItemForm::Text, kEnglish},
    {"url", 0x9, ItemForm::Text, kEnglish},
};

constexpr uint8_t kUuidTail[kUuidTailSize] = {0x21, 0xD2, 0x4F, 0xCE, 0xBB, 0x88, 0x69, 0x5C, 0xFA, 0xC9, 0xC7, 0x40};

// Size (2), type (4), language (2) and encoding (2).
constexpr size_t kItemHeaderSize = 10;
// Gives 32761 units; with terminator and header the item has 10 + 2 * 32762 = 65534 bytes, which
// still fits its 16-bit size.
constexpr size_t kMaxTextUnits = (UINT16_MAX - kItemHeaderSize) / 2 - 1;  // without the terminator
// Shares a 16-bit word with the language, and is inverted: set means that the field is not a user
// tag.
constexpr uint16_t kNotUserField = 0x8000;
constexpr uint16_t kBinaryEncoding = 0;
constexpr uint16_t kUtf16Encoding = 1;
constexpr char16_t kValueSeparator = u'\t';

const ItemType* RowOf(uint32_t type) {
    const auto row = std::ranges::find(MsmetaItemTypes, type, &ItemType::type);
    return row == std::end(MsmetaItemTypes) ? nullptr : row;
}

void ReadValues(entry_map& fields, const ItemType& row, payload_reader& in) {
    const uint16_t language = read_u16_be(in);
    const auto add = [&](std::string value) {
        set_field_value(fields, row.field, !(language & kNotUserField), unpack_language(language), std::move(value));
    };
    // Binary data yield a value only for number rows. Other items add no field here, but their
    // bytes stay in `model.items`.
    if (read_u16_be(in) != kUtf16Encoding) {
        if (row.form == ItemForm::Number) add(qrt::print_uint(read_u32_be(in)));
        return;
    }
    const std::u16string units = FromUtf16(in.rest(), std::endian::big);
    if (row.form != ItemForm::TextList) return add(qrt::to_utf8(units));
    // Cutting at the NUL first keeps the terminator out of the last value: "A", tab, "B", NUL
    // gives A and B.
    for (const std::u16string_view value : Split(UntilNul(units), kValueSeparator)) add(qrt::to_utf8(value));
}

void read_msmeta_items(msmeta_model& model, Bytes payload) {
    payload_reader table(payload);
    for (uint16_t left = read_u16_be(table); left > 0; --left) {
        // Only peeks, because the size counts its own two bytes and `take` must start at them.
        const uint16_t size = LoadBe<uint16_t>(table.rest());
        // The exception makes `read_msmeta_box` give up the whole box, not just this item.
        if (size < kItemHeaderSize) throw exception("invalid msmeta item size");
        const Bytes item = table.take(size);
        payload_reader in(item.subspan(sizeof size));
        const uint32_t type = read_u32_be(in);
        if (const ItemType* row = RowOf(type)) ReadValues(model.entries, *row, in);
        // Kept even for an unknown type, so that the writer can copy it.
        model.items.push_back({type, item});
    }
}

uint16_t pack_msmeta_language(bool userTag, const language_code& language) {
    return pack_language(language) | (userTag ? 0 : kNotUserField);
}

ByteVector EncodeText(const ItemType& row, const meta_entry& field) {
    // Only list rows write more than the first value.
    std::u16string units =
        qrt::to_utf16(row.form == ItemForm::TextList ? checked_at(field.values, 0) : first_value(field));
    for (size_t i = 1; row.form == ItemForm::TextList && i < field.values.size(); ++i) {
        units.append(1, kValueSeparator).append(qrt::to_utf16(field.values[i]));
    }
    // Drops one more unit when the cut would split a surrogate pair.
    if (units.size() > kMaxTextUnits) units.resize(kMaxTextUnits - IsHighSurrogate(units[kMaxTextUnits - 1]));
    return ToUtf16(units + u'\0', std::endian::big);
}

// "12" becomes 00 00 00 0C, which makes an item of 14 bytes.
ByteVector EncodeNumber(const meta_entry& field) {
    ByteVector number(sizeof(uint32_t));
    StoreBe(number, ParseInt32(first_value(field)));
    return number;
}

void WriteItem(memory_writer& out, const ItemType& row, const meta_entry& field) {
    const ByteVector data = row.form == ItemForm::Number ? EncodeNumber(field) : EncodeText(row, field);
    write_u16_be(out, kItemHeaderSize + data.size());
    write_u32_be(out, row.type);
    write_u16_be(out, pack_msmeta_language(field.user_tag, row.fixedLanguage.value_or(field.language)));
    write_u16_be(out, row.form == ItemForm::Number ? kBinaryEncoding : kUtf16Encoding);
    out.write(data);
}

/// Returns how many items it wrote.
size_t write_msmeta_items(const msmeta_model& stored, const tag_update& update, memory_writer& out) {
    size_t count = 0;
    // Rows are compared by address; null selects the items whose type is not in the table.
    const auto copyItemsOf = [&](const ItemType* row) {
        for (const msmeta_item& item : stored.items) {
            if (RowOf(item.type) != row) continue;
            out.write(item.bytes);
            ++count;
        }
    };
    copyItemsOf(nullptr);
    for (const ItemType& row : MsmetaItemTypes) {
        const meta_entry* field = find_field(update.after, row.field);
        // An unchanged field is encoded only if the box did not have it yet. A changed field that
        // is gone from `after` meets neither branch, which removes its items.
        if (!update.changes(row.field) && (!field || stored.entries.contains(row.field))) {
            copyItemsOf(&row);
        } else if (field) {
            // This one item takes the place of all stored items of its type.
            WriteItem(out, row, *field);
            ++count;
        }
    }
    return count;
}

}  // namespace

std::optional<msmeta_model> read_msmeta_box(Bytes payload) try {
    payload_reader in(payload);
    in.take(kUuidTailSize);
    msmeta_model model;
    walk_child_atoms(in.rest(), [&](const atom& child) {
        switch (child.type) {
            case "MTDT"_box: read_msmeta_items(model, child.payload); break;
            case "MTDF"_box: model.mtdf = child.payload; break;
            case "MTSM"_box: model.mtsm = child.payload; break;
            // Keeps the header too, since these boxes are copied whole, while MTDF and MTSM get a
            // new header when written.
            default: model.other_children.push_back(child.whole);
        }
    });
    return model;
} catch (const exception&) {
    return std::nullopt;
}

void write_msmeta_box(const msmeta_model& stored, const tag_update& update, memory_writer& out) {
    // Items are gathered apart because their count precedes them and decides whether there is a
    // box at all.
    memory_writer items;
    const size_t count = write_msmeta_items(stored, update, items);
    if (count == 0 && stored.mtdf.empty() && stored.mtsm.empty() && stored.other_children.empty()) return;

    build_box(out, kMsmetaBox, [&] {
        out.write(kUuidTail);
        build_box(out, "MTDT"_box, [&] {
            write_u16_be(out, qrt::to_u16_checked(count));
            out.write(items.bytes());
        });
        if (!stored.mtdf.empty()) write_box(out, "MTDF"_box, stored.mtdf);
        if (!stored.mtsm.empty()) write_box(out, "MTSM"_box, stored.mtsm);
        for (const Bytes child : stored.other_children) copy_box(out, child);
    });
}

}  // namespace KvMetaData::lib4pm

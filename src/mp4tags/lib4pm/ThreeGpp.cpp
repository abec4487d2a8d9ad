/*
 * Turns 3GPP boxes into fields and fields back into boxes, driven by one table that pairs each box
 * type with a field name. Reading fills a `source_3gpp` with the fields and with every box of a
 * known type, marked by whether it could be parsed. Both writers later walk the table and have
 * `WriteRow` build a box from the updated fields, copy the stored ones, or both. They differ only
 * in the condition under which a row counts as replaced. The stored source must therefore be
 * filled before either writer runs.
 */
#include "mp4tags/lib4pm/ThreeGpp.h"

#include <algorithm>

#include "base/Numbers.h"
#include "mp4tags/qrt/NumberText.h"
#include "mp4tags/qrt/Unicode.h"

namespace KvMetaData::lib4pm {
namespace {

struct BoxField {
    box_key type;
    std::string_view field;
};

// In writing order.
constexpr BoxField Udta3gppBoxes[] = {
    {"titl"_box, "title"},  {"dscp"_box, "description"}, {"cprt"_box, "copyright"},
    {"perf"_box, "artist"}, {"auth"_box, "writer"},      {"gnre"_box, "genre"},
    {"albm"_box, "album"},  {"yrrc"_box, "year"},        {"loci"_box, kLocationField},
};

constexpr char kLocationSeparator = ';';

// Null for a type outside the table, which is how the callers tell foreign boxes apart.
const BoxField* RowOf(box_key type) {
    const auto row = std::ranges::find(Udta3gppBoxes, type, &BoxField::type);
    return row == std::end(Udta3gppBoxes) ? nullptr : row;
}

// Reads one terminated string and leaves the reader behind its terminator, where the next field
// starts. A byte order mark selects UTF-16 of either order; without one the bytes are taken as
// they are. FE FF 00 41 00 00 gives "A".
std::string read_3gpp_string(payload_reader& in) {
    const bool bigEndian = StartsWith(in.rest(), "\xFE\xFF");
    // The added byte is the terminator, which has to be passed along with the text.
    if (!bigEndian && !StartsWith(in.rest(), "\xFF\xFE")) return read_text(in, UntilNul(in.rest()).size() + 1);

    // Passes the byte order mark, which would otherwise become the first character.
    in.take(2);
    std::u16string units;
    for (;;) {
        const Bytes bytes = in.take(2);
        const char16_t unit = bigEndian ? LoadBe<uint16_t>(bytes) : LoadLe<uint16_t>(bytes);
        if (unit == 0) return qrt::to_utf8(units);
        units += unit;
    }
}

void read_3gpp_text_box(source_3gpp& source, payload_reader& in, const BoxField& row) {
    const language_code language = unpack_language(read_u16_be(in));
    std::string text = read_3gpp_string(in);
    // Must run before the field is set: a missing entry is what marks this `albm` as the first.
    // The string is already read, so the rest begins with the optional byte.
    if (row.type == "albm"_box && !source.entries.contains(row.field)) source.album_track = Slice(in.rest(), 0, 1);
    set_field_value(source.entries, row.field, true, language, std::move(text));
}

// A name "Home" with role 1, longitude 65536 and the defaults elsewhere becomes
// "Home;1;65536;0;0;earth;". Coordinates stay raw fixed-point integers, so 65536 stands for 1.0.
std::string JoinLocation(const location_3gpp& place) {
    std::string text = place.name;
    for (const std::string& part :
         {qrt::print_uint(place.role), qrt::print_int(place.longitude), qrt::print_int(place.latitude),
          qrt::print_int(place.altitude), place.body, place.notes}) {
        text.append(1, kLocationSeparator).append(part);
    }
    return text;
}

/// Throws the standard out-of-range error for a text of fewer than seven parts.
location_3gpp SplitLocation(std::string_view text) {
    // One part exists from the start and each separator opens another, so a trailing separator
    // yields an empty last part, as empty notes need.
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == kLocationSeparator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return {.name = parts.at(0),
            .role = static_cast<uint8_t>(ParseInt32(parts.at(1))),
            .longitude = ParseInt32(parts.at(2)),
            .latitude = ParseInt32(parts.at(3)),
            .altitude = ParseInt32(parts.at(4)),
            .body = parts.at(5),
            .notes = parts.at(6)};
}

void read_3gpp_location_box(source_3gpp& source, payload_reader& in) {
    const language_code language = unpack_language(read_u16_be(in));
    // The whole box is parsed into a local first, so one that breaks off midway throws before any
    // field is set.
    location_3gpp place;
    place.name = read_3gpp_string(in);
    place.role = read_u8(in);
    for (int32_t* coordinate : {&place.longitude, &place.latitude, &place.altitude}) {
        *coordinate = static_cast<int32_t>(read_u32_be(in));
    }
    place.body = read_3gpp_string(in);
    place.notes = read_3gpp_string(in);

    set_field_value(source.entries, kLocationField, false, language, JoinLocation(place));
    add_field_value(source.entries, kLongitudeField, qrt::print_int(place.longitude));
    add_field_value(source.entries, kLatitudeField, qrt::print_int(place.latitude));
    // Comes last because it moves `place` away, after its parts were printed above.
    if (!source.location) source.location = std::move(place);
}

// Writes no byte order mark, so `read_3gpp_string` takes the bytes as they are up to this zero.
void WriteString(memory_writer& out, std::string_view text) {
    write_text(out, text);
    write_u8(out, 0);
}

/// The stored parts serve unless the joined text itself was changed: a name may hold the separator.
location_3gpp PlaceOf(const source_3gpp& stored, const meta_entry* joined) {
    if (!joined) return {};
    // A stored name "A;B" joins to "A;B;0;..."; splitting that would give the name "A" and shift
    // each later part by one.
    if (stored.location && JoinLocation(*stored.location) == first_value(*joined)) return *stored.location;
    return SplitLocation(first_value(*joined));
}

void write_3gpp_location(const source_3gpp& stored, const entry_map& fields, memory_writer& out) {
    const meta_entry* joined = find_field(fields, kLocationField);
    const meta_entry* longitude = find_field(fields, kLongitudeField);
    const meta_entry* latitude = find_field(fields, kLatitudeField);
    // The coordinate fields can make a box without the joined text, but only as a pair.
    if (!joined && !(longitude && latitude)) return;

    const location_3gpp place = PlaceOf(stored, joined);
    build_box(out, "loci"_box, [&] {
        write_u32_be(out, 0);
        write_u16_be(out, pack_language(joined ? joined->language : kEnglish));
        WriteString(out, place.name);
        write_u8(out, place.role);
        // The separate field wins over the coordinate in the joined text. A negative number is
        // widened with its sign and the writer keeps the low 32 bits, so -65536 is stored as FF FF
        // 00 00.
        write_u32_be(out, longitude ? ParseInt32(first_value(*longitude)) : place.longitude);
        write_u32_be(out, latitude ? ParseInt32(first_value(*latitude)) : place.latitude);
        write_u32_be(out, place.altitude);
        WriteString(out, place.body);
        WriteString(out, place.notes);
    });
}

void WriteNewBox(const source_3gpp& stored, const entry_map& fields, const BoxField& row, memory_writer& out) {
    if (row.type == "loci"_box) return write_3gpp_location(stored, fields, out);
    const meta_entry* field = find_field(fields, row.field);
    if (!field) return;
    build_box(out, row.type, [&] {
        write_u32_be(out, 0);
        // The year box has neither language nor text: its number directly follows the version and
        // flags.
        if (row.type == "yrrc"_box) return write_u16_be(out, ParseInt32(first_value(*field)));
        write_u16_be(out, pack_language(field->language));
        WriteString(out, first_value(*field));
        if (row.type == "albm"_box) out.write(stored.album_track);
    });
}

// A location box is built from three fields, so a change to any of them affects it.
bool Changes(const tag_update& update, const BoxField& row) {
    return update.changes(row.field) ||
           (row.type == "loci"_box && (update.changes(kLongitudeField) || update.changes(kLatitudeField)));
}

/// Boxes that could not be read belong to no field, and stay either way.
void WriteRow(const source_3gpp& stored, const entry_map& fields, const BoxField& row, bool replace,
              memory_writer& out) {
    // Writes nothing if the field is gone, and that is how a removed field loses its box. Without
    // `replace`, each stored box of the type is copied whole, duplicates included.
    if (replace) WriteNewBox(stored, fields, row, out);
    for (const stored_3gpp_box& old : stored.boxes) {
        if (old.box.type == row.type && !(replace && old.readable)) copy_box(out, old.box.whole);
    }
}

}  // namespace

bool is_3gpp_box(box_key type) {
    return RowOf(type) != nullptr;
}

void read_3gpp_box(source_3gpp& source, const atom& box) {
    const BoxField* row = RowOf(box.type);
    if (!row) return;
    try {
        payload_reader in(after_version_and_flags(box.payload));
        if (box.type == "loci"_box)
            read_3gpp_location_box(source, in);
        else if (box.type == "yrrc"_box)
            add_field_value(source.entries, row->field, qrt::print_uint(read_u16_be(in)));
        else
            read_3gpp_text_box(source, in, *row);
        // Reached only once parsing has succeeded; a library exception files the box as unreadable
        // instead, so that the writers still keep it.
        source.boxes.push_back({box, true});
    } catch (const exception&) {
        source.boxes.push_back({box, false});
    }
}

void write_3gpp_boxes(const source_3gpp& stored, const tag_update& update, memory_writer& out) {
    for (const BoxField& row : Udta3gppBoxes) {
        // A field that no stored box supplied also counts as replaced. If the update holds it, it
        // gets a box here even though it did not change.
        WriteRow(stored, update.after, row, Changes(update, row) || !stored.entries.contains(row.field), out);
    }
}

void carry_over_3gpp_boxes(const source_3gpp& stored, const tag_update& update, memory_writer& out) {
    for (const BoxField& row : Udta3gppBoxes) {
        // Except for the location, a row is replaced only when its field is gone, so `WriteNewBox`
        // adds nothing and the readable boxes drop out. A field that changed but still exists
        // keeps its stored box.
        const bool replace = Changes(update, row) && (row.type == "loci"_box || !update.after.contains(row.field));
        WriteRow(stored, update.after, row, replace, out);
    }
}

}  // namespace KvMetaData::lib4pm

// A set of tags as the tag library holds it, whichever box it came from: named fields with text values, and pictures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "mp4tags/qrt/Containers.h"

namespace KvMetaData::lib4pm {

using language_code = std::array<char, 3>;

constexpr language_code kEnglish{'e', 'n', 'g'};

/// Five bits a letter, as ISO base media files store a language.
uint16_t pack_language(const language_code& language);
language_code unpack_language(uint16_t packed);

struct meta_entry {
    bool user_tag = true;  // false for technical items, such as the encoder's name
    qrt::dyn_array<qrt::shared_string> values;
    language_code language = kEnglish;
};

using entry_map = qrt::sorted_map<qrt::shared_string, meta_entry>;

/// The fields that more than one box has rules for.
constexpr std::string_view kTitleField = "title";
constexpr std::string_view kTrackField = "track";
constexpr std::string_view kLongitudeField = "longitude";
constexpr std::string_view kLatitudeField = "latitude";
constexpr std::string_view kLocationField = "location_3gpp";

/// Only the 3GPP location box stores these.
bool is_location_field(std::string_view name);

const meta_entry* find_field(const entry_map& fields, std::string_view name);
meta_entry& get_or_create(entry_map& fields, std::string_view name);
void remove_field(entry_map& fields, std::string_view name);

/// Empty for a field without values.
std::string_view first_value(const meta_entry& field);

void append_field_value(meta_entry& field, std::string value);

/// Appends the value, and sets the field's flag and language.
void set_field_value(entry_map& fields, std::string_view name, bool userTag, const language_code& language,
                     std::string value);

/// Appends the value; the name decides whether the field is a technical one.
void add_field_value(entry_map& fields, std::string_view name, std::string value);

int compare_value_lists(const meta_entry& a, const meta_entry& b);

/// Flags and values count, the language does not.
bool fields_equal(const meta_entry& a, const meta_entry& b);

/// Also true when neither set has the field.
bool same_field(const entry_map& a, const entry_map& b, std::string_view name);

/// Appends the source's values to the fields of the same name.
void merge_fields(entry_map& target, const entry_map& source);

/// Adds the fields that the target lacks.
void merge_absent(entry_map& target, const entry_map& source);

/// What a save does to a file's tags. The writers copy the boxes of every field that it leaves alone.
struct tag_update {
    const entry_map& before;
    const entry_map& after;

    bool changes(std::string_view name) const { return !same_field(before, after, name); }
    bool changes_any() const;
};

constexpr std::string_view kFrontCover = "front cover";
constexpr std::string_view kBackCover = "back cover";
constexpr std::string_view kBooklet = "booklet";

/// The readers of both picture boxes refuse anything larger.
constexpr size_t kMaxCoverSize = 16 * MiB;

struct cover_kind {
    std::string name{kFrontCover};
    uint32_t index = 0;

    void set_front_cover() { *this = {std::string(kFrontCover), 0}; }
    void set_back_cover() { *this = {std::string(kBackCover), 0}; }
    void set_booklet_page(uint32_t page) { *this = {std::string(kBooklet), page}; }

    bool operator==(const cover_kind& other) const {
        return index == other.index && qrt::equal_nocase(name, other.name);
    }
};

struct cover_art {
    cover_kind kind;
    std::string mime_type;
    qrt::shared_bytes image;
    uint8_t item_value_type = 0;  // as `covr` stored it, which matters for formats that have no MIME text here

    bool operator==(const cover_art& other) const;
};

using cover_list = qrt::linked_list<cover_art>;

constexpr std::string_view kJpegMimeType = "image/jpeg";
constexpr std::string_view kPngMimeType = "image/png";

bool has_png_signature(Bytes image);

}  // namespace KvMetaData::lib4pm

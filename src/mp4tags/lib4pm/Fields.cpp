/*
 * Fills, merges and compares maps of tag fields. Values are appended rather than replaced, so a
 * field that is set twice ends up with two values. Comparison builds up in steps:
 * compare_value_lists orders the values, fields_equal adds the flag, same_field adds absence, and
 * tag_update asks same_field about the names on both sides to tell whether a save changes
 * anything.
 */
#include "mp4tags/lib4pm/Fields.h"

#include <algorithm>

namespace KvMetaData::lib4pm {
namespace {

constexpr std::string_view kTechnicalFields[] = {"tool", "codec", "ITUNSMPB", "ITUNNORM"};
constexpr std::string_view kTechnicalPrefix = "replaygain_";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr int kLetterBits = 0x1F;
constexpr int kLetterBase = 0x60;

bool IsTechnical(std::string_view name) {
    // A name shorter than the prefix yields a shorter piece, which cannot match.
    return qrt::equal_nocase(name.substr(0, kTechnicalPrefix.size()), kTechnicalPrefix) ||
           std::ranges::any_of(kTechnicalFields, [&](auto known) { return qrt::equal_nocase(name, known); });
}

}  // namespace

uint16_t pack_language(const language_code& language) {
    int packed = 0;
    // "eng" becomes 5, 14 and 7, packed as 0x15C7; unpack_language adds 0x60 to each to get the
    // letters back. Capitals lose their case, as 'E' also gives 5.
    for (const char letter : language) packed = packed << 5 | (letter & kLetterBits);
    return static_cast<uint16_t>(packed);
}

language_code unpack_language(uint16_t packed) {
    const auto letter = [&](int shift) { return static_cast<char>((packed >> shift & kLetterBits) + kLetterBase); };
    return {letter(10), letter(5), letter(0)};
}

bool is_location_field(std::string_view name) {
    return qrt::equal_nocase(name, kLongitudeField) || qrt::equal_nocase(name, kLatitudeField) ||
           qrt::equal_nocase(name, kLocationField);
}

const meta_entry* find_field(const entry_map& fields, std::string_view name) {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

meta_entry& get_or_create(entry_map& fields, std::string_view name) {
    return fields[std::string(name)];
}

void remove_field(entry_map& fields, std::string_view name) {
    if (const auto found = fields.find(name); found != fields.end()) fields.erase(found);
}

std::string_view first_value(const meta_entry& field) {
    return field.values.empty() ? std::string_view() : field.values.front();
}

void append_field_value(meta_entry& field, std::string value) {
    field.values.push_back(std::move(value));
}

void set_field_value(entry_map& fields, std::string_view name, bool userTag, const language_code& language,
                     std::string value) {
    meta_entry& field = get_or_create(fields, name);
    // The flag and the language then hold for the values that the field already had, too.
    field.user_tag = userTag;
    field.language = language;
    append_field_value(field, std::move(value));
}

void add_field_value(entry_map& fields, std::string_view name, std::string value) {
    if (IsTechnical(name)) return set_field_value(fields, name, false, kEnglish, std::move(value));
    meta_entry& field = get_or_create(fields, name);
    // A new field starts as a user tag and takes the value; one already marked as technical stays
    // as it is.
    if (field.user_tag) append_field_value(field, std::move(value));
}

int compare_value_lists(const meta_entry& a, const meta_entry& b) {
    const auto order = a.values <=> b.values;
    return std::is_gt(order) - std::is_lt(order);
}

bool fields_equal(const meta_entry& a, const meta_entry& b) {
    return a.user_tag == b.user_tag && compare_value_lists(a, b) == 0;
}

bool same_field(const entry_map& a, const entry_map& b, std::string_view name) {
    const meta_entry* inA = find_field(a, name);
    const meta_entry* inB = find_field(b, name);
    // With one or both missing, the pointers are equal only when both are null. A field without
    // values therefore differs from an absent one.
    return inA && inB ? fields_equal(*inA, *inB) : inA == inB;
}

bool tag_update::changes_any() const {
    const auto changed = [&](const auto& field) { return changes(field.first); };
    // Both maps are searched: the first finds changed and removed fields, the second also those
    // that were added.
    return std::ranges::any_of(before, changed) || std::ranges::any_of(after, changed);
}

void merge_fields(entry_map& target, const entry_map& source) {
    for (const auto& [name, field] : source) {
        // Only the values are carried over; a field created here has the default flag and
        // language.
        auto& values = target[name].values;
        values.insert(values.end(), field.values.begin(), field.values.end());
    }
}

void merge_absent(entry_map& target, const entry_map& source) {
    target.insert(source.begin(), source.end());
}

bool cover_art::operator==(const cover_art& other) const {
    // Compares the bytes of the images, not where they lie, and leaves item_value_type out.
    return kind == other.kind && mime_type == other.mime_type && std::ranges::equal(image.view(), other.image.view());
}

bool has_png_signature(Bytes image) {
    return AsText(image).starts_with(kPngSignature);
}

}  // namespace KvMetaData::lib4pm

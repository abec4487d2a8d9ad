/*
 * Reads and writes a box of tags that holds fields, pictures and chapter segments, each in child
 * boxes of its own. Reading hands each child to the reader for its type and gathers the results in
 * one structure; children of other types are kept whole. A failure in any child discards the
 * entire result. Writing goes through the same structure and trims or skips what the reader's
 * limits would reject, so the limits on both sides have to change together.
 */
#include "mp4tags/lib4pm/MakerTags.h"

#include <algorithm>

#include "mp4tags/lib4pm/Track.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr size_t kMaxFields = 0xFFFF;
constexpr size_t kMaxValues = 0xFFFF;
constexpr size_t kMaxNameLength = 0xFF;
constexpr size_t kMaxValueLength = 0xFFFFF;

constexpr uint8_t kUserField = 0x80;
constexpr uint8_t kOldUserField = 0x01;

constexpr uint32_t kFirstIsFrontCover = 0x2;
constexpr uint32_t kNextIsBackCover = 0x4;

// A record is a flags byte, a reserved byte, a name with a one-byte length, a 16-bit value count,
// and then values with 32-bit lengths. Records have no overall length, so even one that is dropped
// must be read to its end for the next to start at the right place.
void ReadField(entry_map& fields, payload_reader& in) {
    const uint8_t flags = read_u8(in);
    const uint8_t reserved = read_u8(in);
    std::string name = read_text(in, read_u8(in));
    meta_entry field{.user_tag = flags != 0};
    for (uint16_t left = read_u16_be(in); left > 0; --left) {
        const uint32_t length = read_u32_be(in);
        // Checked before the bytes are read. The limit is 1,048,575 bytes, and a longer value
        // fails the whole box, not just this field.
        if (length > kMaxValueLength) throw exception("suspiciously long value (exploit attempt?)");
        append_field_value(field, read_text(in, length));
    }
    const bool understood = reserved == 0 && (flags == 0 || flags == kUserField || flags == kOldUserField);
    // A field with unfamiliar flags or without values is dropped silently. When a name occurs
    // twice, the later record replaces the earlier one.
    if (understood && !field.values.empty()) fields.insert_or_assign(std::move(name), std::move(field));
}

void read_maker_meta(entry_map& fields, Bytes payload) {
    payload_reader in(payload);
    const uint32_t count = read_u32_be(in);
    if (count > kMaxFields) throw exception("suspiciously big field count (exploit attempt?)");
    // An empty list must be the bare count. Bytes behind a zero count mean that this is not a
    // field list.
    if (count == 0 && !in.rest().empty()) throw exception("false null meta atom");
    for (uint32_t i = 0; i < count; ++i) ReadField(fields, in);
}

void read_maker_covr(cover_list& covers, const qrt::shared_bytes& payload) {
    payload_reader in(payload.view());
    const uint32_t flags = read_u32_be(in);
    // No flags word is this large: these are the first bytes of a lone picture.
    if (flags > UINT16_MAX) return covers.push_back({.image = payload});

    // The flags describe the leading pictures only. With 0x6 and four pictures the kinds are front
    // cover, back cover, booklet page 0 and booklet page 1; with 0x4 alone the first picture is
    // the back cover.
    bool frontToCome = flags & kFirstIsFrontCover;
    bool backToCome = flags & kNextIsBackCover;
    uint32_t page = 0;
    for (uint32_t left = read_u32_be(in); left > 0; --left) {
        cover_art cover{.image = payload.share(in.take(read_u32_be(in)))};
        // The exchange clears the flag as it tests it, so each cover kind is given out at most
        // once.
        if (std::exchange(frontToCome, false))
            cover.kind.set_front_cover();
        else if (std::exchange(backToCome, false))
            cover.kind.set_back_cover();
        else
            cover.kind.set_booklet_page(page++);
        covers.push_back(std::move(cover));
    }
}

void read_maker_cvrx(cover_list& covers, const qrt::shared_bytes& payload) {
    // Pictures gathered from a `covr` box before this one give way to those listed here.
    covers.clear();
    payload_reader in(payload.view());
    if (read_u32_be(in) != 0) return;  // version

    qrt::sorted_map<std::string, uint32_t> countOfKind;
    for (uint32_t left = read_u32_be(in); left > 0; --left) {
        const std::string kind = read_text(in, read_u16_be(in));
        read_u16_be(in);  // the stored index; pictures are numbered as they come
        const uint32_t size = read_u32_be(in);
        // The stated size is tested before any image bytes are taken.
        if (size > kMaxCoverSize) throw exception("cover art too big");
        const Bytes image = in.take(size);
        // Indexes count separately for each kind, from 0 in file order: front, back, front gives
        // 0, 0, 1. The box stores no picture format, so it is told from the image's first bytes,
        // with JPEG assumed for whatever lacks the PNG signature.
        covers.push_back({.kind = {kind, countOfKind[kind]++},
                          .mime_type = std::string(has_png_signature(image) ? kPngMimeType : kJpegMimeType),
                          .image = payload.share(image)});
    }
}

// Needs exactly one `tshd` of four bytes, before or after the fields. Anything else throws, which
// costs the whole tag box and not only this segment.
chapter_segment read_tseg(Bytes payload) {
    entry_map fields;
    std::optional<uint32_t> chapter;
    walk_child_atoms(payload, [&](const atom& child) {
        if (child.type == "meta"_box) read_maker_meta(fields, child.payload);
        if (child.type != "tshd"_box) return;
        if (chapter) throw exception("duplicated tshd atom");
        if (child.payload.size() != sizeof(uint32_t)) throw exception("invalid tshd atom");
        chapter = LoadBe<uint32_t>(child.payload);
        if (*chapter > kMaxSegmentChapter) throw exception("invalid chapter number in tshd");
    });
    if (!chapter) throw exception("tseg didn't specify chapter index");
    return {*chapter, std::move(fields)};
}

// A known child whose option is off is neither read nor put among the other children, so data read
// with fewer options must not be taken for the full contents of the box.
void read_maker_tags_child(maker_tag_data& data, const atom& child, const qrt::shared_bytes& owner, uint32_t options) {
    switch (child.type) {
        case "tshd"_box: throw exception("tshd atom not expected here");
        case "meta"_box:
            if (options & kReadTags) read_maker_meta(data.entries, child.payload);
            break;
        case "tseg"_box:
            if (options & kReadTags) data.segments.push_back(read_tseg(child.payload));
            break;
        case "covr"_box:
            if (options & kReadCoverArt) read_maker_covr(data.covers, owner.share(child.payload));
            break;
        case "cvrx"_box:
            if (options & kReadCoverArt) read_maker_cvrx(data.covers, owner.share(child.payload));
            break;
        default: data.other_children.push_back(child.whole);
    }
}

void WriteField(memory_writer& out, std::string_view name, const meta_entry& field) {
    // Cuts by bytes, not characters. A name is held to 255 bytes because its length has to fit the
    // single byte written below.
    name = name.substr(0, kMaxNameLength);
    const auto values = std::span(field.values).first(std::min(field.values.size(), kMaxValues));
    // Either user flag that the reader accepts is written back as 0x80.
    write_u8(out, field.user_tag ? kUserField : 0);
    write_u8(out, 0);
    write_u8(out, name.size());
    write_text(out, name);
    write_u16_be(out, values.size());
    for (std::string_view value : values) {
        value = value.substr(0, kMaxValueLength);
        write_u32_be(out, value.size());
        write_text(out, value);
    }
}

void write_maker_meta_box(const entry_map& fields, memory_writer& out) {
    // The fields are chosen before anything is written, since the count leads the list and must
    // match the records that follow. Location fields are left out, and so is whatever comes after
    // the first 65,535.
    std::vector<const entry_map::value_type*> written;
    for (const auto& field : fields) {
        if (!is_location_field(field.first) && written.size() < kMaxFields) written.push_back(&field);
    }
    if (written.empty()) return;
    build_box(out, "meta"_box, [&] {
        write_u32_be(out, written.size());
        for (const auto* field : written) WriteField(out, field->first, field->second);
    });
}

// The layout must match `read_maker_cvrx` item by item. The MIME type is not stored; the reader
// works it out again from the image.
void write_cvrx_box(const cover_list& covers, memory_writer& out) {
    if (covers.empty()) return;
    build_box(out, "cvrx"_box, [&] {
        write_u32_be(out, 0);  // version
        write_u32_be(out, covers.size());
        for (const cover_art& cover : covers) {
            write_u16_be(out, qrt::to_u16_checked(cover.kind.name.size()));
            write_text(out, cover.kind.name);
            write_u16_be(out, qrt::to_u16_checked(cover.kind.index));
            write_u32_be(out, cover.image.size());
            out.write(cover.image.view());
        }
    });
}

}  // namespace

// Nothing is returned if any child throws, so a caller never receives partly read tags.
std::optional<maker_tag_data> read_maker_tags_box(const qrt::shared_bytes& payload, uint32_t options) try {
    maker_tag_data data;
    walk_child_atoms(payload.view(), [&](const atom& child) { read_maker_tags_child(data, child, payload, options); });
    return data;
} catch (const exception&) {
    return std::nullopt;
}

void write_maker_tags_payload(const maker_tag_data& data, memory_writer& out) {
    write_maker_meta_box(data.entries, out);
    write_cvrx_box(data.covers, out);
    for (const chapter_segment& segment : data.segments) {
        // A segment beyond the reader's limit would make the whole box unreadable.
        if (segment.chapter > kMaxSegmentChapter) continue;
        // `tshd` is written even for a segment without fields, as the reader refuses a segment
        // that lacks it.
        build_box(out, "tseg"_box, [&] {
            build_box(out, "tshd"_box, [&] { write_u32_be(out, segment.chapter); });
            write_maker_meta_box(segment.entries, out);
        });
    }
    for (const Bytes child : data.other_children) copy_box(out, child);
}

}  // namespace KvMetaData::lib4pm

/*
 * Decoding runs through ReadHeader, which resolves a 32-bit, 64-bit or zero size field into a
 * header length and a payload length. The try_ functions pass on its empty result,
 * read_box_header_strict turns that into an exception for the walks over memory, and
 * walk_streamed_atoms stops there instead. For writing, box_size_for_payload picks the 32-bit or
 * 64-bit form, so a size computed in advance matches the header that write_box_header writes.
 */
#include "mp4tags/lib4pm/Box.h"

#include <algorithm>
#include <array>

namespace KvMetaData::lib4pm {
namespace {

constexpr uint32_t kSizeToParentEnd = 0;
constexpr uint64_t kUuidHeadSize = 4;
constexpr uint64_t kFirstLargeSize = 0x80000000;
constexpr const char* kInvalidHeader = "invalid box/atom header";

// The last byte is widened before its shift. As an int, a byte from 0x80 up would turn negative
// and set the high half of the key, which is_uuid tests.
box_key KeyOf(Bytes type) {
    return type[0] | type[1] << 8 | type[2] << 16 | box_key{type[3]} << 24;
}

void WriteTypeBytes(stream_writer& out, box_key key) {
    for (int shift = 0; shift < 32; shift += 8) write_u8(out, key >> shift);
}

void WriteLargeHeader(stream_writer& out, box_key type, uint64_t totalSize) {
    write_u32_be(out, kLargeSizeFollows);
    WriteTypeBytes(out, is_uuid(type) ? "uuid"_box : type);
    write_u64_be(out, totalSize);
    if (is_uuid(type)) WriteTypeBytes(out, type);
}

// Needs a path of at least one key. Each step follows every box of that type, and a malformed
// sibling throws whatever its type, since read_atom checks it first.
void WalkPath(Bytes payload, std::span<const box_key> path, const std::function<void(const atom&)>& on_atom) {
    walk_child_atoms(payload, [&](const atom& child) {
        if (child.type != path.front()) return;
        if (path.size() == 1) return on_atom(child);
        WalkPath(child.payload, path.subspan(1), on_atom);
    });
}

std::optional<box_header> ReadHeader(stream_reader& in, uint64_t limit, bool anyType) {
    std::array<uint8_t, kBoxHeaderSize> start{};
    if (in.read(start) < start.size()) return std::nullopt;
    const Bytes type = Bytes(start).subspan(kBoxTypeOffset);
    uint64_t size = load_be(Bytes(start).first(kBoxTypeOffset));
    // Only the 32-bit field is held against the limit here. A 64-bit size is read later, so
    // read_box_header_strict and walk_streamed_atoms compare size() again.
    if ((!anyType && std::ranges::min(type) < ' ') || size > limit) return std::nullopt;

    box_header header{.type = KeyOf(type), .header_length = kBoxHeaderSize, .payload_length = 0};
    if (size == kLargeSizeFollows) {
        size = read_u64_be(in);
        header.header_length += kLargeSizeLength;
    } else if (size == kSizeToParentEnd && limit != kNoLimit) {
        // The last box of a file or of its parent may leave its size to the end of that.
        size = limit;
        header.runs_to_end = true;
    }
    if (header.type == "uuid"_box) header.header_length += kUuidHeadSize;
    // Keeps the subtraction below from wrapping. A uuid box of 24 bytes has 12 of header and 12 of
    // payload; one of 10 throws, and so does a 0 left unresolved.
    if (size < header.header_length) throw exception(kInvalidHeader);

    if (header.type == "uuid"_box) {
        std::array<uint8_t, kUuidHeadSize> head{};
        if (in.read(head) < head.size()) return std::nullopt;
        header.type = uuid_key(KeyOf(head));
    }
    header.payload_length = size - header.header_length;
    return header;
}

}  // namespace

std::optional<box_header> try_read_box_header(stream_reader& in, uint64_t limit) {
    return ReadHeader(in, limit, false);
}

std::optional<box_header> try_read_box_header_of_any_type(stream_reader& in, uint64_t limit) {
    return ReadHeader(in, limit, true);
}

box_header read_box_header_strict(stream_reader& in, uint64_t limit) {
    const auto header = try_read_box_header(in, limit);
    if (!header) throw exception(kInvalidHeader);
    if (header->size() > limit) throw exception("atom size bigger than expected");
    return *header;
}

uint8_t read_version(stream_reader& in) {
    return static_cast<uint8_t>(read_u32_be(in) >> 24);
}

atom read_atom(payload_reader& in) {
    const Bytes start = in.rest();
    const box_header header = read_box_header_strict(in, start.size());
    return {.type = header.type, .whole = start.first(header.size()), .payload = in.take(header.payload_length)};
}

atom read_stated_atom(payload_reader& in) {
    const Bytes start = in.rest();
    // read_atom would accept 0 as running to the end, so it is caught first. Fewer than four bytes
    // go on to read_atom, which throws.
    if (start.size() >= kBoxTypeOffset && LoadBe<uint32_t>(start) == kSizeToParentEnd) throw exception(kInvalidHeader);
    return read_atom(in);
}

void walk_atoms_at(Bytes payload, std::initializer_list<box_key> path,
                   const std::function<void(const atom&)>& on_atom) {
    WalkPath(payload, path, on_atom);
}

Bytes after_version_and_flags(Bytes payload) {
    payload_reader in(payload);
    read_version(in);
    return in.rest();
}

uint64_t walk_streamed_atoms(stream_reader& in, uint64_t size,
                             const std::function<bool(const box_header&, uint64_t, atom_reader&)>& on_atom) {
    uint64_t walked = 0;
    while (size - walked >= kBoxHeaderSize) {
        const auto header = try_read_box_header(in, size - walked);
        if (!header || header->size() > size - walked) break;
        atom_reader payload(in, header->payload_length);
        const bool goOn = on_atom(*header, walked, payload);
        // Counted before the stop, so the box at which the handler quits is part of the result.
        walked += header->size();
        if (!goOn) break;
        payload.skip_rest();
    }
    return walked;
}

ByteVector read_rest(atom_reader& in) {
    memory_writer loaded;
    in.read_object(loaded.grow(in.left()));
    return std::move(loaded.bytes());
}

uint64_t box_size_for_payload(box_key type, uint64_t payloadSize) {
    const uint64_t size = kBoxHeaderSize + (is_uuid(type) ? kUuidHeadSize : 0) + payloadSize;
    // Without a uuid, a payload of 0x7FFFFFF7 bytes gives 0x7FFFFFFF and a short header. One byte
    // more gives 0x80000000, which grows to 0x80000008, so write_box_header can tell the form from
    // the result.
    return size < kFirstLargeSize ? size : size + kLargeSizeLength;
}

void write_box_type(stream_writer& out, box_key type) {
    if (is_uuid(type)) WriteTypeBytes(out, "uuid"_box);
    WriteTypeBytes(out, type);
}

void write_box_header(stream_writer& out, box_key type, uint64_t payloadSize) {
    const uint64_t size = box_size_for_payload(type, payloadSize);
    if (size >= kFirstLargeSize) return WriteLargeHeader(out, type, size);
    write_u32_be(out, size);
    write_box_type(out, type);
}

void write_box(stream_writer& out, box_key type, Bytes payload) {
    write_box_header(out, type, payload.size());
    out.write(payload);
}

void copy_box(stream_writer& out, Bytes box) {
    if (box.size() < kBoxHeaderSize || LoadBe<uint32_t>(box) != kSizeToParentEnd) return out.write(box);
    // The copy keeps its header length, so the real size has to fit the four bytes that held 0.
    qrt::dynamic_assert(box.size() <= UINT32_MAX);
    write_u32_be(out, box.size());
    out.write(box.subspan(kBoxTypeOffset));
}

// The header comes out of totalSize, so the box fills exactly that many bytes; 8 gives a bare
// header without zeros.
void write_free_box(stream_writer& out, uint64_t totalSize) {
    qrt::dynamic_assert(totalSize >= kBoxHeaderSize);
    if (totalSize > kFirstLargeSize) {
        WriteLargeHeader(out, "free"_box, totalSize);
        return write_zeros(out, totalSize - kBoxHeaderSize - kLargeSizeLength);
    }
    write_u32_be(out, totalSize);
    write_box_type(out, "free"_box);
    write_zeros(out, totalSize - kBoxHeaderSize);
}

void append_box_from(memory_writer& out, stream_reader& from, uint64_t payloadSize, box_key type) {
    // The room is made after build_box has written the header, so the payload lands behind it;
    // build_box then sets the size from what was added.
    build_box(out, type, [&] { from.read_object(out.grow(payloadSize)); });
}

}  // namespace KvMetaData::lib4pm

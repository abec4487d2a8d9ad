// Box headers: the one place where the tag library decodes, checks and writes them, and its walks over children.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "mp4tags/lib4pm/Streams.h"

namespace KvMetaData::lib4pm {

/// The four type characters, the first in the lowest byte. A `uuid` box has the first four bytes of its extended
/// type there and "uuid" in the high half; the other twelve bytes count as payload.
using box_key = uint64_t;

consteval box_key operator""_box(const char* type, size_t length) {
    box_key key = 0;
    while (length-- > 0) key = key << 8 | static_cast<uint8_t>(type[length]);
    return key;
}

constexpr box_key uuid_key(box_key firstBytes) {
    return "uuid"_box << 32 | firstBytes;
}

constexpr bool is_uuid(box_key key) {
    return key >> 32 != 0;
}

constexpr uint64_t kNoLimit = ~uint64_t{0};
constexpr size_t kBoxHeaderSize = 8;
constexpr size_t kBoxTypeOffset = 4;
/// A size field of 1 says that a size of this length follows the type.
constexpr uint32_t kLargeSizeFollows = 1;
constexpr uint64_t kLargeSizeLength = 8;
constexpr size_t kUuidTailSize = 12;
constexpr size_t kVersionAndFlagsSize = 4;

struct box_header {
    box_key type;
    uint64_t header_length;
    uint64_t payload_length;
    bool runs_to_end = false;  // its size field holds 0, so it ends where its parent does

    uint64_t size() const { return header_length + payload_length; }
};

/// Nothing when the bytes are no header or a 32-bit size exceeds `limit`; throws for a size below the header's own.
/// `limit` is what is left of the parent, where a box of size 0 ends; with no limit, size 0 is an error too.
std::optional<box_header> try_read_box_header(stream_reader& in, uint64_t limit);

/// The same, but it also takes type bytes below a blank, which some tag editors zero.
std::optional<box_header> try_read_box_header_of_any_type(stream_reader& in, uint64_t limit);

/// Throws unless a box of at most `limit` bytes starts here.
box_header read_box_header_strict(stream_reader& in, uint64_t limit);

/// Reads the version of a full box and passes its flags.
uint8_t read_version(stream_reader& in);

/// A box in memory.
struct atom {
    box_key type;
    Bytes whole;
    Bytes payload;
};

atom read_atom(payload_reader& in);

/// The same, for the boxes inside a tag item, where other readers take a size of 0 for damage.
atom read_stated_atom(payload_reader& in);

/// The payload of a movie box, and where it lies in the file.
struct placed_payload {
    Bytes bytes;
    uint64_t offset = 0;
};

template <typename Handler>
void walk_child_atoms(Bytes payload, Handler&& on_atom) {
    payload_reader in(payload);
    while (!in.rest().empty()) on_atom(read_atom(in));
}

template <typename Handler>
void walk_stated_atoms(Bytes payload, Handler&& on_atom) {
    payload_reader in(payload);
    while (!in.rest().empty()) on_atom(read_stated_atom(in));
}

/// Visits every box that lies at `path` below the payload.
void walk_atoms_at(Bytes payload, std::initializer_list<box_key> path, const std::function<void(const atom&)>& on_atom);

/// The children of a full box.
Bytes after_version_and_flags(Bytes payload);

/// Walks the boxes of a stream for as long as they fit `size` and the handler returns true; the handler is given each
/// header, the box's offset and its payload. Returns the end of the last box.
uint64_t walk_streamed_atoms(stream_reader& in, uint64_t size,
                             const std::function<bool(const box_header&, uint64_t, atom_reader&)>& on_atom);

/// Loads what is left of a payload.
ByteVector read_rest(atom_reader& in);

/// The whole size; from 2 GiB on the header has a 64-bit size field.
uint64_t box_size_for_payload(box_key type, uint64_t payloadSize);

void write_box_type(stream_writer& out, box_key type);
void write_box_header(stream_writer& out, box_key type, uint64_t payloadSize);
void write_box(stream_writer& out, box_key type, Bytes payload);
/// Copies a whole box. One that ran to the end of its parent gets its real size, since more may follow it now.
void copy_box(stream_writer& out, Bytes box);
void write_free_box(stream_writer& out, uint64_t totalSize);
void append_box_from(memory_writer& out, stream_reader& from, uint64_t payloadSize, box_key type);

/// A box whose payload `fill` appends to `out`.
template <typename Fill>
void build_box(memory_writer& out, box_key type, Fill&& fill) {
    const size_t start = out.size();
    write_box_header(out, type, 0);
    fill();
    StoreBe(std::span(out.bytes()).subspan(start, kBoxTypeOffset), out.size() - start);
}

}  // namespace KvMetaData::lib4pm

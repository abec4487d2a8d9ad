// The streams through which the tag library reads and writes, and the big-endian routines on top of them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteReader.h"
#include "mp4tags/lib4pm/Exceptions.h"

namespace KvMetaData::lib4pm {

class stream_reader {
public:
    virtual ~stream_reader() = default;

    /// Both return how many bytes they passed; fewer than asked means the end of the data.
    virtual size_t read(MutableBytes buffer) = 0;
    virtual uint64_t skip(uint64_t count);

    /// All or an exception.
    virtual void read_object(MutableBytes buffer);
    virtual void skip_object(uint64_t count);
};

class stream_writer {
public:
    virtual ~stream_writer() = default;
    virtual void write(Bytes bytes) = 0;
};

class file_reader : public stream_reader {
public:
    uint64_t skip(uint64_t count) override;
    virtual uint64_t get_position() = 0;
    virtual void seek(uint64_t position) = 0;
    virtual uint64_t get_size() = 0;
};

class file_reader_writer : public file_reader, public stream_writer {
public:
    /// Leaves the position at the smaller of the old position and the new size.
    virtual void set_size(uint64_t size) = 0;
};

using temporary_file_receiver = std::function<void(file_reader_writer&)>;

class temporary_file_server {
public:
    virtual ~temporary_file_server() = default;
    /// Hands a new file to the receiver, and keeps it afterwards for its owner to copy back.
    virtual void run_with_temporary_file(const temporary_file_receiver& receiver) = 0;
};

/// The payload of a box that is still in its stream.
class atom_reader final : public stream_reader {
public:
    atom_reader(stream_reader& parent, uint64_t length) : m_parent(parent), m_left(length) {}
    atom_reader(const atom_reader&) = delete;

    size_t read(MutableBytes buffer) override;
    uint64_t skip(uint64_t count) override;
    void read_object(MutableBytes buffer) override;
    void skip_object(uint64_t count) override;
    void skip_rest();
    uint64_t left() const { return m_left; }

private:
    stream_reader& m_parent;
    uint64_t m_left;
};

/// The payload of a box that is in memory. It fails as an `atom_reader` does, and hands out bytes without a copy.
class payload_reader final : public stream_reader {
public:
    explicit payload_reader(Bytes payload) : m_rest(payload) {}

    size_t read(MutableBytes buffer) override;
    uint64_t skip(uint64_t count) override;
    void read_object(MutableBytes buffer) override;
    void skip_object(uint64_t count) override;

    Bytes take(uint64_t count);
    Bytes rest() const { return m_rest; }

private:
    Bytes m_rest;
};

/// Where new boxes are assembled. It holds less than 2 GiB, so that every box in it has a 32-bit size.
class memory_writer final : public stream_writer {
public:
    static constexpr uint64_t kMaxSize = 0x7FFFFFFF;

    void write(Bytes bytes) override;

    /// Appends `count` zero bytes for the caller to fill.
    MutableBytes grow(uint64_t count);

    ByteVector& bytes() { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

private:
    ByteVector m_bytes;
};

inline uint64_t load_be(Bytes field) {
    return field.size() == 4 ? LoadBe<uint32_t>(field) : ByteReader(field).UBe(field.size());
}

uint8_t read_u8(stream_reader& in);
uint16_t read_u16_be(stream_reader& in);
uint32_t read_u24_be(stream_reader& in);
uint32_t read_u32_be(stream_reader& in);
uint64_t read_u64_be(stream_reader& in);

/// The size of an MPEG-4 descriptor: up to four bytes of seven bits each.
uint32_t read_descriptor_length(stream_reader& in);

/// Passes `length` bytes; the text ends at the first NUL among them.
std::string read_text(payload_reader& in, uint64_t length);

/// Big-endian numbers, decoded where they lie when they are asked for: opening a file builds no table.
class be_array {
public:
    be_array() = default;
    be_array(payload_reader& in, uint64_t count, size_t width) : m_bytes(in.take(count * width)), m_width(width) {}

    size_t size() const { return m_bytes.size() / m_width; }
    bool empty() const { return m_bytes.empty(); }

    Bytes field(size_t index) const {
        if (index >= size()) throw exception_out_of_range();
        return m_bytes.subspan(index * m_width, m_width);
    }

    uint64_t at(size_t index) const { return load_be(field(index)); }
    uint32_t u32_at(size_t index) const { return static_cast<uint32_t>(at(index)); }

private:
    Bytes m_bytes;
    size_t m_width = 4;
};

inline be_array read_u32_be_array(payload_reader& in, uint32_t count) {
    return {in, count, 4};
}

inline be_array read_u64_be_array(payload_reader& in, uint32_t count) {
    return {in, count, 8};
}

/// For a table of 64-bit numbers that the file stores in 32 bits: every element of an array reads as 64 bits.
inline be_array read_u32_be_array_widened(payload_reader& in, uint32_t count) {
    return read_u32_be_array(in, count);
}

inline be_array read_u32_pairs(payload_reader& in, uint32_t count) {
    return {in, 2 * uint64_t{count}, 4};
}

inline be_array read_u32_triples(payload_reader& in, uint32_t count) {
    return {in, 3 * uint64_t{count}, 4};
}

/// Each writes the low bits of `value`.
void write_u8(stream_writer& out, uint64_t value);
void write_u16_be(stream_writer& out, uint64_t value);
void write_u32_be(stream_writer& out, uint64_t value);
void write_u64_be(stream_writer& out, uint64_t value);

/// Without a terminator.
void write_text(stream_writer& out, std::string_view text);
void write_zeros(stream_writer& out, uint64_t count);

/// Moves bytes between streams through one buffer, however many copies it makes.
class stream_copier {
public:
    /// Returns how many bytes there were.
    uint64_t copy_stream(stream_reader& from, stream_writer& to, uint64_t count);
    void copy_stream_exact(stream_reader& from, stream_writer& to, uint64_t count);
    /// Reserves the room first.
    void copy_into_file(stream_reader& from, file_reader_writer& to, uint64_t count);

private:
    ByteVector m_buffer;
};

}  // namespace KvMetaData::lib4pm

#include "mp4tags/lib4pm/Streams.h"

#include <algorithm>
#include <array>

#include "base/Copy.h"
#include "mp4tags/qrt/Allocation.h"

namespace KvMetaData::lib4pm {
namespace {

constexpr size_t kSkipBlockSize = 256;
constexpr size_t kZeroBlockSize = 64 * KiB;
constexpr size_t kCopyBlockSize = MiB;
constexpr size_t kMaxDescriptorLengthBytes = 4;

constexpr const char* kReadPastEnd = "attempting to read past end of atom";
constexpr const char* kSkipPastEnd = "attempting to skip past end of atom";

template <size_t Width>
uint64_t ReadNumber(stream_reader& in) {
    std::array<uint8_t, Width> field{};
    in.read_object(field);
    return load_be(field);
}

template <size_t Width>
void WriteNumber(stream_writer& out, uint64_t value) {
    std::array<uint8_t, Width> field{};
    StoreBe(field, value);
    out.write(field);
}

}  // namespace

uint64_t stream_reader::skip(uint64_t count) {
    std::array<uint8_t, kSkipBlockSize> scratch{};
    uint64_t skipped = 0;
    while (skipped < count) {
        const size_t wanted = std::min<uint64_t>(count - skipped, scratch.size());
        const size_t got = read(std::span(scratch).first(wanted));
        skipped += got;
        if (got < wanted) break;
    }
    return skipped;
}

void stream_reader::read_object(MutableBytes buffer) {
    if (read(buffer) != buffer.size()) throw exception_truncation();
}

void stream_reader::skip_object(uint64_t count) {
    if (skip(count) != count) throw exception_truncation();
}

uint64_t file_reader::skip(uint64_t count) {
    const uint64_t size = get_size();
    const uint64_t position = get_position();
    qrt::dynamic_assert(position <= size);
    count = std::min(count, size - position);
    seek(position + count);
    return count;
}

size_t atom_reader::read(MutableBytes buffer) {
    const size_t wanted = std::min<uint64_t>(buffer.size(), m_left);
    const size_t got = m_parent.read(buffer.first(wanted));
    if (got > wanted) throw exception("bug: stream read more bytes than asked for");
    m_left -= got;
    return got;
}

uint64_t atom_reader::skip(uint64_t count) {
    const uint64_t wanted = std::min(count, m_left);
    const uint64_t skipped = m_parent.skip(wanted);
    if (skipped > wanted) throw exception("bug: stream skipped more bytes than asked for");
    m_left -= skipped;
    return skipped;
}

void atom_reader::read_object(MutableBytes buffer) {
    if (buffer.size() > m_left) throw exception(kReadPastEnd);
    m_parent.read_object(buffer);
    m_left -= buffer.size();
}

void atom_reader::skip_object(uint64_t count) {
    if (count > m_left) throw exception(kSkipPastEnd);
    m_parent.skip_object(count);
    m_left -= count;
}

void atom_reader::skip_rest() {
    if (m_left > 0) skip_object(m_left);
}

size_t payload_reader::read(MutableBytes buffer) {
    const size_t count = std::min(buffer.size(), m_rest.size());
    read_object(buffer.first(count));
    return count;
}

uint64_t payload_reader::skip(uint64_t count) {
    return take(std::min<uint64_t>(count, m_rest.size())).size();
}

void payload_reader::read_object(MutableBytes buffer) {
    CopyBytes(take(buffer.size()), buffer.data());
}

void payload_reader::skip_object(uint64_t count) {
    if (count > m_rest.size()) throw exception(kSkipPastEnd);
    m_rest = m_rest.subspan(count);
}

Bytes payload_reader::take(uint64_t count) {
    if (count > m_rest.size()) throw exception(kReadPastEnd);
    const Bytes taken = m_rest.first(count);
    m_rest = m_rest.subspan(count);
    return taken;
}

void memory_writer::write(Bytes bytes) {
    CopyBytes(bytes, grow(bytes.size()).data());
}

MutableBytes memory_writer::grow(uint64_t count) {
    if (count > kMaxSize - m_bytes.size()) throw qrt::bad_allocation();
    m_bytes.resize(m_bytes.size() + count);
    return std::span(m_bytes).last(count);
}

uint8_t read_u8(stream_reader& in) {
    return static_cast<uint8_t>(ReadNumber<1>(in));
}

uint16_t read_u16_be(stream_reader& in) {
    return static_cast<uint16_t>(ReadNumber<2>(in));
}

uint32_t read_u24_be(stream_reader& in) {
    return static_cast<uint32_t>(ReadNumber<3>(in));
}

uint32_t read_u32_be(stream_reader& in) {
    return static_cast<uint32_t>(ReadNumber<4>(in));
}

uint64_t read_u64_be(stream_reader& in) {
    return ReadNumber<8>(in);
}

uint32_t read_descriptor_length(stream_reader& in) {
    uint32_t length = 0;
    for (size_t i = 0; i < kMaxDescriptorLengthBytes; ++i) {
        const uint8_t byte = read_u8(in);
        length = length << 7 | (byte & 0x7Fu);
        if ((byte & 0x80) == 0) break;
    }
    return length;
}

std::string read_text(payload_reader& in, uint64_t length) {
    return std::string(AsText(UntilNul(in.take(length))));
}

void write_u8(stream_writer& out, uint64_t value) {
    WriteNumber<1>(out, value);
}

void write_u16_be(stream_writer& out, uint64_t value) {
    WriteNumber<2>(out, value);
}

void write_u32_be(stream_writer& out, uint64_t value) {
    WriteNumber<4>(out, value);
}

void write_u64_be(stream_writer& out, uint64_t value) {
    WriteNumber<8>(out, value);
}

void write_text(stream_writer& out, std::string_view text) {
    out.write(AsBytes(text));
}

void write_zeros(stream_writer& out, uint64_t count) {
    const ByteVector zeros(std::min<uint64_t>(count, kZeroBlockSize));
    while (count > 0) {
        const size_t piece = std::min<uint64_t>(count, zeros.size());
        out.write(Bytes(zeros).first(piece));
        count -= piece;
    }
}

uint64_t stream_copier::copy_stream(stream_reader& from, stream_writer& to, uint64_t count) {
    m_buffer.resize(std::clamp<uint64_t>(count, m_buffer.size(), kCopyBlockSize));
    uint64_t copied = 0;
    while (copied < count) {
        const auto piece = std::span(m_buffer).first(std::min<uint64_t>(count - copied, m_buffer.size()));
        const size_t got = from.read(piece);
        if (got > 0) to.write(piece.first(got));
        copied += got;
        if (got < piece.size()) break;
    }
    return copied;
}

void stream_copier::copy_stream_exact(stream_reader& from, stream_writer& to, uint64_t count) {
    if (copy_stream(from, to, count) != count) throw exception_truncation();
}

void stream_copier::copy_into_file(stream_reader& from, file_reader_writer& to, uint64_t count) {
    const uint64_t end = to.get_position() + count;
    if (end > to.get_size()) to.set_size(end);
    copy_stream_exact(from, to, count);
}

}  // namespace KvMetaData::lib4pm

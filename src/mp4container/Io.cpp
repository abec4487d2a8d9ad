/*
 * Serves reads from a window of buffered bytes and turns to the callbacks when the window runs
 * short. Two positions are kept apart: m_position is where the caller is, m_filePosition where the
 * callbacks stand, and they are compared just before a transfer to see whether a seek is needed.
 * Small reads and views refill the window through Fill and Fetch, while Write goes straight to the
 * callbacks and drops the window. A MemoryScope swaps in a window over memory, and writes are
 * refused until it ends.
 */
#include "mp4container/Io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/Copy.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr uint64_t kReadAhead = 4096;

}  // namespace

// The outer window is saved before it is replaced. It stays valid because Fill never touches the
// read buffer while memory is in place, so scopes can also nest. Positions keep the numbering of
// `start`: 100 bytes at 5000 give a size of 5100.
Io::MemoryScope::MemoryScope(Io& io, Bytes bytes, uint64_t start)
    : m_io(io), m_outerWindow(io.m_window), m_outerPosition(io.m_position) {
    io.m_window = {.bytes = bytes, .start = start, .isMemory = true};
    io.Seek(start);
}

Io::MemoryScope::~MemoryScope() {
    m_io.m_window = m_outerWindow;
    // This seek also clears the error flag, so a failure inside the scope must be asked about
    // before the scope ends.
    m_io.Seek(m_outerPosition);
}

Status Io::Open(ContainerIoCallbacks& callbacks, ContainerMode mode) {
    if (const Status status = callbacks.Open(mode); Failed(status)) return status;
    // Set only after a successful open, so callbacks that failed to open are not closed. If
    // GetSize fails they stay set, and Close still reaches them.
    m_callbacks = &callbacks;
    return Note(callbacks.GetSize(m_fileSize));
}

Status Io::Close() {
    return m_callbacks ? std::exchange(m_callbacks, nullptr)->Close() : Status::Ok;
}

void Io::Seek(uint64_t position) {
    m_error = false;
    m_position = position;
}

Status Io::Read(std::span<uint8_t> buffer) {
    // A request beyond the end fails before a byte is copied, and the position stays.
    if (buffer.size() > LeftBefore(GetSize())) return Note(Status::IoFailure);
    if (buffer.size() < kReadAhead && !Fill(buffer.size())) return Note(Status::IoFailure);

    // Large reads skip the buffer. With 1000 bytes at hand and 10000 wanted, 1000 are copied and
    // the other 9000 are fetched directly into the caller's memory.
    const Bytes atHand = Buffered().first(std::min(Buffered().size(), buffer.size()));
    CopyBytes(atHand, buffer.data());
    if (atHand.size() < buffer.size()) {
        const Status status = Fetch(m_position + atHand.size(), buffer.subspan(atHand.size()));
        if (Failed(status)) return Note(status);
    }
    m_position += buffer.size();
    return Status::Ok;
}

std::optional<Bytes> Io::View(uint64_t count) {
    if (!Fill(count)) {
        m_error = true;
        return std::nullopt;
    }
    const Bytes bytes = Buffered().first(count);
    m_position += count;
    return bytes;
}

std::optional<Bytes> Io::Keep(uint64_t count) {
    // Memory lasts until the close anyway, so a view is enough. A count past the end also goes to
    // View, which fails and sets the flag before anything is allocated.
    if (InMemory() || count == 0 || count > LeftBefore(GetSize())) return View(count);
    const std::span<uint8_t> block = Allocate(count);
    if (Failed(Read(block))) return std::nullopt;
    return block;
}

void Io::Prefetch(uint64_t count) {
    // A failure is neither returned nor flagged here; the read that needs the bytes will meet it.
    Fill(std::min(count, LeftBefore(GetSize())));
}

std::span<uint8_t> Io::Allocate(size_t count) {
    m_kept.push_back(std::make_unique_for_overwrite<uint8_t[]>(count));
    return {m_kept.back().get(), count};
}

Status Io::Write(Bytes bytes) {
    if (InMemory() || !m_callbacks) return Note(Status::BadArgument);
    // The window may hold old copies of the bytes about to be overwritten.
    m_window = {};
    if (!std::exchange(m_lastWrote, true)) m_filePosition.reset();  // stdio wants a seek between reading and writing

    Status status = PositionFile(m_position);
    if (!Failed(status)) status = m_callbacks->Write(bytes);
    if (Failed(status)) return Note(status);
    m_position += bytes.size();
    m_filePosition = m_position;
    m_fileSize = std::max(m_fileSize, m_position);
    return Status::Ok;
}

Bytes Io::Buffered() const {
    // A position outside the window gives nothing. With 100 bytes from 200 on, position 250 gives
    // the last 50, and 300 gives an empty span.
    if (m_position < m_window.start || m_position - m_window.start > m_window.bytes.size()) return {};
    return m_window.bytes.subspan(m_position - m_window.start);
}

// Makes the window hold the next `count` bytes.
bool Io::Fill(uint64_t count) {
    const Bytes atHand = Buffered();
    if (count <= atHand.size()) return true;
    const uint64_t left = LeftBefore(m_fileSize);
    if (InMemory() || count > left) return false;

    // Asking for 10 bytes fetches 4096, or 50 when only 50 are left; asking for 6000 fetches 6000.
    size_t size = std::min(std::max(count, kReadAhead), left);
    if (size > m_capacity) {
        auto larger = std::make_unique_for_overwrite<uint8_t[]>(size);
        // The bytes at hand lie in the old buffer, so they are copied before it is freed. After
        // this, only atHand.size() may be used.
        CopyBytes(atHand, larger.get());
        m_buffer = std::move(larger);
        m_capacity = size;
    } else if (!atHand.empty()) {
        // Source and target can overlap in the same buffer, which memcpy does not allow.
        std::memmove(m_buffer.get(), atHand.data(), atHand.size());
    }
    // Cleared before the fetch, so that a failure does not leave a window over moved or freed
    // bytes.
    m_window = {};

    const auto fetchUpTo = [&](size_t end) {
        return !Failed(Fetch(m_position + atHand.size(), std::span(m_buffer.get(), end).subspan(atHand.size())));
    };
    if (!fetchUpTo(size)) {
        // A file that is still arriving ends before its stated size; reading ahead must not lose what is there.
        if (size == count || !fetchUpTo(count)) return false;
        size = count;
    }
    m_window = {.bytes = Bytes(m_buffer.get(), size), .start = m_position};
    return true;
}

Status Io::Fetch(uint64_t position, std::span<uint8_t> buffer) {
    if (!m_callbacks) return Status::BadArgument;
    if (std::exchange(m_lastWrote, false)) m_filePosition.reset();
    Status status = PositionFile(position);
    if (!Failed(status)) status = m_callbacks->Read(buffer);
    if (!Failed(status)) m_filePosition = position + buffer.size();
    return status;
}

// Leaves the file's position unknown, as it is until the transfer that follows has succeeded.
Status Io::PositionFile(uint64_t position) {
    // An unknown position compares unequal to any number and so leads to a seek.
    return std::exchange(m_filePosition, std::nullopt) == position ? Status::Ok : m_callbacks->Seek(position);
}

Status Io::Note(Status status) {
    m_error |= Failed(status);
    return status;
}

uint64_t Io::ReadBigEndian(size_t size) {
    uint64_t value = 0;
    // The bytes 01 02 give 0x0102. A failed view gives no bytes and so 0, which only HasError
    // tells from a stored 0.
    for (const uint8_t byte : View(size).value_or(Bytes())) value = value << 8 | byte;
    return value;
}

uint64_t Io::ReadLittleEndian(size_t size) {
    const Bytes bytes = View(size).value_or(Bytes());
    uint64_t value = 0;
    // Widened before the shift, which reaches 56 bits for the eighth byte.
    for (size_t i = 0; i < bytes.size(); ++i) value |= uint64_t(bytes[i]) << (8 * i);
    return value;
}

Status Io::WriteBigEndian(uint64_t value, size_t size) {
    std::array<uint8_t, sizeof value> bytes{};
    // For a size of 3 the shifts are 16, 8 and 0, and higher bits of the value are dropped. The
    // size must not exceed 8.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(value >> (8 * (size - 1 - i)));
    return Write(Bytes(bytes).first(size));
}

size_t WideStringLength(const char16_t* text, size_t limit) {
    size_t length = 0;
    while (text && length < limit && text[length] != 0) ++length;
    return length;
}

}  // namespace KvMetaData::Mp4

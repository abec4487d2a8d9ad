// The container library's view of its file: a position, a small read buffer and a sticky error flag over the
// caller's callbacks. For a while, a block of memory can take the file's place.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "mp4container/IoCallbacks.h"

namespace KvMetaData::Mp4 {

class Io {
    // The bytes at hand: the read buffer's, or all that there are while memory stands in for the file.
    struct Window {
        Bytes bytes;
        uint64_t start = 0;
        bool isMemory = false;
    };

public:
    // While it lives, the reads go to `bytes`, which must last until the close; the first of them is at `start`.
    class MemoryScope {
    public:
        MemoryScope(Io& io, Bytes bytes, uint64_t start);
        MemoryScope(const MemoryScope&) = delete;
        MemoryScope& operator=(const MemoryScope&) = delete;
        ~MemoryScope();

    private:
        Io& m_io;
        Window m_outerWindow;
        uint64_t m_outerPosition;
    };

    Io() = default;
    Io(const Io&) = delete;
    Io& operator=(const Io&) = delete;
    ~Io() { Close(); }

    Status Open(ContainerIoCallbacks& callbacks, ContainerMode mode);
    Status Close();

    // Every failed transfer sets the flag; a seek clears it.
    bool HasError() const { return m_error; }
    void ClearError() { m_error = false; }

    bool InMemory() const { return m_window.isMemory; }
    uint64_t Tell() const { return m_position; }
    uint64_t FileSize() const { return m_fileSize; }
    uint64_t GetSize() const { return InMemory() ? m_window.start + m_window.bytes.size() : m_fileSize; }
    uint64_t LeftBefore(uint64_t end) const { return end > m_position ? end - m_position : 0; }

    // Seeking is free: the file is positioned only when bytes move, and only then can that fail.
    void Seek(uint64_t position);
    void Skip(uint32_t count) { Seek(m_position + count); }

    Status Read(std::span<uint8_t> buffer);
    // The next bytes without a copy, valid until the next read. Nothing is allocated for more than the file holds.
    std::optional<Bytes> View(uint64_t count);
    // The same, valid until the close.
    std::optional<Bytes> Keep(uint64_t count);
    // Fetches the next bytes in one call, so that reading them piecemeal costs no more.
    void Prefetch(uint64_t count);
    // Uninitialised memory that lasts until the close.
    std::span<uint8_t> Allocate(size_t count);

    // These give 0 after a failure.
    uint8_t ReadU8() { return uint8_t(ReadBigEndian(1)); }
    uint16_t ReadU16BE() { return uint16_t(ReadBigEndian(2)); }
    uint32_t ReadU24BE() { return uint32_t(ReadBigEndian(3)); }
    uint32_t ReadU32BE() { return uint32_t(ReadBigEndian(4)); }
    uint64_t ReadU64BE() { return ReadBigEndian(8); }
    uint16_t ReadU16LE() { return uint16_t(ReadLittleEndian(2)); }
    uint32_t ReadU32LE() { return uint32_t(ReadLittleEndian(4)); }
    uint64_t ReadU64LE() { return ReadLittleEndian(8); }

    Status Write(Bytes bytes);
    Status WriteU8(uint8_t value) { return WriteBigEndian(value, 1); }
    Status WriteU16BE(uint16_t value) { return WriteBigEndian(value, 2); }
    Status WriteU24BE(uint32_t value) { return WriteBigEndian(value, 3); }
    Status WriteU32BE(uint32_t value) { return WriteBigEndian(value, 4); }
    Status WriteU64BE(uint64_t value) { return WriteBigEndian(value, 8); }

private:
    Bytes Buffered() const;
    bool Fill(uint64_t count);
    Status Fetch(uint64_t position, std::span<uint8_t> buffer);
    Status PositionFile(uint64_t position);
    Status Note(Status status);
    uint64_t ReadBigEndian(size_t size);
    uint64_t ReadLittleEndian(size_t size);
    Status WriteBigEndian(uint64_t value, size_t size);

    ContainerIoCallbacks* m_callbacks = nullptr;
    uint64_t m_fileSize = 0;
    uint64_t m_position = 0;
    std::optional<uint64_t> m_filePosition;  // where the callbacks stand, when that is known
    bool m_lastWrote = false;
    bool m_error = false;
    Window m_window;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    std::vector<std::unique_ptr<uint8_t[]>> m_kept;
};

// The number of characters before the first zero, at most `limit`.
size_t WideStringLength(const char16_t* text, size_t limit);

}  // namespace KvMetaData::Mp4

// Reads a stream through one block, for parsers that take many small reads.
#pragma once

#include <memory>

#include "platform/StreamBase.h"

namespace KvMetaData {

/// Blocks are counted from the start of the stream; reading begins at its current position, which then belongs to the
/// reader. An error counts as the end of the data, and `Failed()` remembers it.
class CBufferedStreamReader {
public:
    /// The block size is at least 1024.
    CBufferedStreamReader(IStream* stream, uint32_t blockSize);

    int64_t Tell() const { return int64_t(m_blockStart + m_offset); }
    /// As it was when the reader was made.
    int64_t GetSize() const { return int64_t(m_size); }
    bool Failed() const { return m_failed; }

    /// False, with the position unchanged, for a target outside the stream (its end is inside) or an empty stream.
    bool Seek(int64_t distance, int origin = STREAM_SEEK_SET);

    /// The number of bytes copied.
    int64_t Read(void* destination, int64_t count);
    bool ReadExact(MutableBytes buffer) { return Read(buffer.data(), std::ssize(buffer)) == std::ssize(buffer); }

    /// 0 at the end.
    uint8_t ReadByte(bool* ok = nullptr) {
        const bool available = m_offset < m_count || Refill();
        if (ok) *ok = available;
        return available ? m_buffer[m_offset++] : 0;
    }

    /// The rest of the block that holds the position, in place; empty only at the end. `Consume` at most that much.
    Bytes Buffered() {
        if (m_offset >= m_count && !Refill()) return {};
        return {m_buffer.get() + m_offset, m_count - m_offset};
    }

    void Consume(size_t count) { m_offset += count; }

private:
    bool Refill();
    bool MoveTo(uint64_t position);

    Ref<IStream> m_stream;
    const size_t m_blockSize;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_size = 0;
    uint64_t m_blockStart = 0;
    size_t m_offset = 0;  // of the position within the block
    size_t m_count = 0;   // bytes that the buffer holds of the block
    bool m_failed = false;
};

}  // namespace KvMetaData

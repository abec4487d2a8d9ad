/*
 * Keeps one block of the stream in memory and expresses the position as block start plus offset.
 * Reading only advances the offset; MoveTo does the loading, for the constructor, for seeks and
 * for Refill once a block is used up.
 */
#include "foundation/BufferedStreamReader.h"

#include "base/Copy.h"

namespace KvMetaData {

CBufferedStreamReader::CBufferedStreamReader(IStream* stream, uint32_t blockSize)
    : m_stream(stream), m_blockSize(std::max<size_t>(blockSize, 1024)) {
    uint64_t position = 0;
    // Without a size, m_size becomes 0 and MoveTo returns before it touches the stream, which may
    // be null.
    const auto size = stream && SUCCEEDED(stream->Seek(0, STREAM_SEEK_CUR, &position)) ? SizeOf(*stream) : std::nullopt;
    m_failed = !size;
    m_size = std::min<uint64_t>(size.value_or(0), INT64_MAX);
    m_buffer = std::make_unique_for_overwrite<uint8_t[]>(std::min(m_blockSize, m_size));
    MoveTo(position);
}

bool CBufferedStreamReader::MoveTo(uint64_t position) {
    const uint64_t blockStart = position - position % m_blockSize;
    m_offset = position - blockStart;
    // The count matters: at construction both starts may be 0 with nothing loaded yet.
    if (blockStart == m_blockStart && m_count > 0) return true;

    m_blockStart = blockStart;
    m_count = 0;
    if (blockStart >= m_size) return true;
    const MutableBytes block(m_buffer.get(), std::min(m_blockSize, m_size - blockStart));
    if (FAILED(m_stream->Seek(int64_t(blockStart), STREAM_SEEK_SET, nullptr)) ||
        FAILED(ReadFully(*m_stream, block, m_count))) {
        m_count = 0;
        m_failed = true;
    }
    return m_count > 0;
}

bool CBufferedStreamReader::Refill() {
    // Only a full block has a successor. With 1500 bytes in blocks of 1024 the last block holds
    // 476, so the offset stops there and this reports the end.
    return m_offset == m_blockSize && MoveTo(m_blockStart + m_offset) && m_offset < m_count;
}

bool CBufferedStreamReader::Seek(int64_t distance, int origin) {
    const int64_t base = origin == STREAM_SEEK_CUR ? Tell() : origin == STREAM_SEEK_END ? GetSize() : 0;
    int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target) || target < 0 || target > GetSize() || m_size == 0)
        return false;
    return MoveTo(uint64_t(target));
}

int64_t CBufferedStreamReader::Read(void* destination, int64_t count) {
    int64_t copied = 0;
    while (copied < count) {
        const Bytes piece = Slice(Buffered(), 0, uint64_t(count - copied));
        if (piece.empty()) break;
        CopyBytes(piece, static_cast<uint8_t*>(destination) + copied);
        Consume(piece.size());
        copied += std::ssize(piece);
    }
    return copied;
}

}  // namespace KvMetaData

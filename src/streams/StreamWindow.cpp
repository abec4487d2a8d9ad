/*
 * Refills the window from a requested position, keeping the tail of the old bytes that still
 * applies and reading only what follows it.
 */
#include "streams/StreamWindow.h"

namespace KvMetaData {

void StreamWindow::Load(uint64_t position, size_t count) {
    // Going back keeps nothing; with 100 bytes from 1000, position 1060 keeps the last 40.
    const size_t kept = position >= m_start ? Slice(m_bytes, position - m_start).size() : 0;
    std::shift_left(m_bytes.begin(), m_bytes.end(), ptrdiff_t(m_bytes.size() - kept));
    m_bytes.resize(std::max(kept + m_blockSize, count));
    m_start = position;

    const MutableBytes room = MutableBytes(m_bytes).subspan(kept);
    const int64_t read = m_stream.SeekTo(position + kept) ? m_stream.Read(room.data(), std::ssize(room)) : -1;
    if (read < 0) m_error = FAILED(m_stream.LastResult()) ? m_stream.LastResult() : E_FAIL;
    m_atEnd = read < std::ssize(room);
    m_bytes.resize(kept + size_t(std::max<int64_t>(read, 0)));
}

}  // namespace KvMetaData

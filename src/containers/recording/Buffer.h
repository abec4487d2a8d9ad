// A queue of bytes that several threads may share.
#pragma once

#include <mutex>

#include "base/Bytes.h"

namespace KvMetaData {

/// Its room grows in steps of `kBlockSize`.
template <size_t kBlockSize>
class CBufferT {
public:
    void Reset() {
        const std::lock_guard lock(m_mutex);
        m_bytes = ByteVector();
        m_start = 0;
    }

    /// Valid until the queue changes.
    Bytes GetData() const {
        const std::lock_guard lock(m_mutex);
        return Slice(m_bytes, m_start);
    }

    size_t GetLength() const { return GetData().size(); }

    void Append(Bytes bytes) {
        const std::lock_guard lock(m_mutex);
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + ptrdiff_t(m_start));
        m_start = 0;
        const size_t length = m_bytes.size() + bytes.size();
        if (length > m_bytes.capacity()) m_bytes.reserve((length / kBlockSize + 1) * kBlockSize);
        KvMetaData::Append(m_bytes, bytes);
    }

    /// Removes the first `count` bytes, or all when there are fewer.
    ByteVector Consume(size_t count) {
        const std::lock_guard lock(m_mutex);
        ByteVector taken = ToVector(Slice(m_bytes, m_start, count));
        m_start += taken.size();
        return taken;
    }

private:
    mutable std::mutex m_mutex;
    ByteVector m_bytes;
    size_t m_start = 0;
};

}  // namespace KvMetaData

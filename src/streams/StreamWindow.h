// Views of a stream at any position, for searches that look far ahead and then go on from where they were.
#pragma once

#include <optional>

#include "base/Bytes.h"
#include "lib/Stream.h"

namespace KvMetaData {

/// Reads nothing before it is asked, and nothing twice on the way forward. It moves the stream's position.
class StreamWindow {
public:
    StreamWindow(CStream& stream, size_t blockSize) : m_stream(stream), m_blockSize(blockSize) {}

    /// At least `count` bytes unless the stream ends first, and any more that are at hand. Good until the next call.
    Bytes From(uint64_t position, size_t count) {
        const bool atHand = position >= m_start && (m_atEnd || Fits(position - m_start, count, m_bytes.size()));
        if (!atHand) Load(position, count);
        return Slice(m_bytes, position - m_start);
    }

    Bytes At(uint64_t position, size_t count) { return Slice(From(position, count), 0, count); }

    /// The first position in [from, end) that holds `syncByte` and passes `test`, which sees `lookAhead` bytes.
    template <class Test>
    std::optional<uint64_t> Find(uint64_t from, uint64_t end, uint8_t syncByte, size_t lookAhead, Test test) {
        for (Bytes ahead; from < end && !(ahead = Slice(From(from, 1), 0, end - from)).empty();) {
            const size_t skipped = std::min(AsText(ahead).find(char(syncByte)), ahead.size());
            from += skipped;
            if (skipped == ahead.size()) continue;
            if (test(Slice(At(from, lookAhead), 0, end - from))) return from;
            ++from;
        }
        return std::nullopt;
    }

    CStream& Stream() const { return m_stream; }

    /// A failure of the stream looks like its end; this tells them apart.
    HRESULT Error() const { return m_error; }

private:
    void Load(uint64_t position, size_t count);

    CStream& m_stream;
    size_t m_blockSize;
    ReadBuffer m_bytes;
    uint64_t m_start = 0;
    bool m_atEnd = false;
    HRESULT m_error = S_OK;
};

}  // namespace KvMetaData

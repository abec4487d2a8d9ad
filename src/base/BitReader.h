// The bounded reader for bit fields, most significant bit first.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData {

/// Bits past the end read as 0. The position moves on all the same, and `Ok()` tells whether it has passed the end.
class BitReader {
public:
    BitReader() = default;
    explicit BitReader(Bytes bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_position <= Size(); }
    /// All three count bits.
    uint64_t Size() const { return uint64_t(m_bytes.size()) * 8; }
    uint64_t Position() const { return m_position; }
    uint64_t Remaining() const { return Ok() ? Size() - m_position : 0; }

    /// The next 0 to 32 bits.
    uint32_t Peek(unsigned count) const {
        return count == 0 ? 0 : uint32_t(Window() << (m_position % 8) >> (64 - count));
    }

    uint32_t Read(unsigned count) {
        const uint32_t value = Peek(count);
        m_position += count;
        return value;
    }

    /// The next 0 to 64 bits.
    uint64_t Read64(unsigned count) {
        if (count <= 32) return Read(count);
        const uint64_t high = Read(count - 32);
        return high << 32 | Read(32);
    }

    bool Flag() { return Read(1) != 0; }
    void Skip(uint64_t count) { m_position += count; }
    void SeekTo(uint64_t position) { m_position = position; }
    void AlignToByte() { m_position = (m_position + 7) / 8 * 8; }
    void Fail() { m_position = std::max(m_position, Size() + 1); }

    /// Unsigned Exp-Golomb code. One with 32 leading zeros or more is no code: it yields 0 and fails the reader.
    uint32_t Ue() {
        const uint32_t ahead = Peek(32);
        if (ahead == 0) {
            Fail();
            return 0;
        }
        const auto zeros = unsigned(__builtin_clz(ahead));
        Skip(zeros);
        return Read(zeros + 1) - 1;
    }

    /// Signed Exp-Golomb code.
    int32_t Se() {
        const uint32_t code = Ue();
        return code % 2 ? int32_t(code / 2 + 1) : -int32_t(code / 2);
    }

private:
    /// The eight bytes from the one that holds the next bit.
    uint64_t Window() const {
        const Bytes ahead = Slice(m_bytes, m_position / 8, 8);
        if (ahead.size() == 8) return LoadBe<uint64_t>(ahead);
        uint64_t window = 0;
        for (size_t i = 0; i < ahead.size(); ++i) window |= uint64_t(ahead[i]) << (56 - 8 * i);
        return window;
    }

    Bytes m_bytes;
    uint64_t m_position = 0;
};

}  // namespace KvMetaData

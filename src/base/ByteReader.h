// The bounded reader under every parser.
#pragma once

#include <bit>

#include "KvMetaData/Types.h"
#include "base/Bytes.h"
#include "base/FourCc.h"

namespace KvMetaData {

/// Reads fields in order. One that does not fit yields zero (or no bytes), moves the reader to the end and turns
/// `Ok()` false for good, so a parser reads a whole record and asks once.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(Bytes bytes) : m_bytes(bytes) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return Remaining() == 0; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_bytes.size() - m_position; }
    /// What is left, without consuming it.
    Bytes Rest() const { return m_bytes.subspan(m_position); }
    /// Whether `count` records of `recordSize` bytes are left; ask before allocating for a count from a file.
    bool HasRoomFor(uint64_t count, size_t recordSize) const { return count <= Remaining() / recordSize; }

    void Fail() {
        m_position = m_bytes.size();
        m_ok = false;
    }

    Bytes Take(uint64_t size) {
        if (size > Remaining()) {
            Fail();
            return {};
        }
        const Bytes taken(m_bytes.data() + m_position, size);
        m_position += size;
        return taken;
    }

    Bytes TakeRest() { return Take(Remaining()); }
    std::string_view Text(uint64_t size) { return AsText(Take(size)); }
    void Skip(uint64_t size) { Take(size); }

    void SeekTo(uint64_t position) {
        m_position = 0;
        Skip(position);
    }

    /// The bytes up to the next NUL, which is consumed too; all that is left when there is none.
    Bytes TakeUntilNul() {
        const Bytes text = Take(UntilNul(Rest()).size());
        if (!AtEnd()) Skip(1);
        return text;
    }

    /// Consumes `pattern` when it stands next.
    bool Accept(std::string_view pattern) {
        if (!StartsWith(Rest(), pattern)) return false;
        Skip(pattern.size());
        return true;
    }

    uint8_t U8() { return LoadBe<uint8_t>(Take(1)); }
    uint16_t U16Be() { return LoadBe<uint16_t>(Take(2)); }
    uint32_t U24Be() { return LoadBe<uint32_t, 3>(Take(3)); }
    uint32_t U32Be() { return LoadBe<uint32_t>(Take(4)); }
    uint64_t U64Be() { return LoadBe<uint64_t>(Take(8)); }
    uint16_t U16Le() { return LoadLe<uint16_t>(Take(2)); }
    uint32_t U24Le() { return LoadLe<uint32_t, 3>(Take(3)); }
    uint32_t U32Le() { return LoadLe<uint32_t>(Take(4)); }
    uint64_t U64Le() { return LoadLe<uint64_t>(Take(8)); }

    int8_t I8() { return int8_t(U8()); }
    int16_t I16Be() { return int16_t(U16Be()); }
    int32_t I32Be() { return int32_t(U32Be()); }
    int64_t I64Be() { return int64_t(U64Be()); }
    int16_t I16Le() { return int16_t(U16Le()); }
    int32_t I32Le() { return int32_t(U32Le()); }
    int64_t I64Le() { return int64_t(U64Le()); }

    float F32Be() { return std::bit_cast<float>(U32Be()); }
    double F64Be() { return std::bit_cast<double>(U64Be()); }
    float F32Le() { return std::bit_cast<float>(U32Le()); }
    double F64Le() { return std::bit_cast<double>(U64Le()); }

    /// A big-endian integer of 0 to 8 bytes.
    uint64_t UBe(size_t size) {
        uint64_t value = 0;
        for (const uint8_t byte : Take(size)) value = value << 8 | byte;
        return value;
    }

    FourCC FourCc() { return U32Be(); }

    /// In the usual layout: three little-endian fields and eight bytes.
    GUID Guid() {
        GUID guid{U32Le(), U16Le(), U16Le()};
        std::ranges::copy(Take(sizeof guid.Data4), guid.Data4);
        return guid;
    }

private:
    Bytes m_bytes;
    size_t m_position = 0;
    bool m_ok = true;
};

}  // namespace KvMetaData

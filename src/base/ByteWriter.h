// Builds a block of bytes field by field; the mirror of ByteReader.
#pragma once

#include <bit>
#include <utility>

#include "KvMetaData/Types.h"
#include "base/Bytes.h"
#include "base/FourCc.h"

namespace KvMetaData {

/// Calls chain. Each integer call writes the low bytes of its argument.
class ByteWriter {
public:
    size_t Size() const { return m_bytes.size(); }
    Bytes View() const { return m_bytes; }
    /// Hands over the bytes and leaves the writer empty.
    ByteVector Take() { return std::exchange(m_bytes, {}); }
    void Reserve(size_t size) { m_bytes.reserve(size); }

    ByteWriter& Put(Bytes bytes) {
        Append(m_bytes, bytes);
        return *this;
    }

    ByteWriter& Fill(size_t count, uint8_t byte) {
        m_bytes.resize(Size() + count, byte);
        return *this;
    }

    ByteWriter& Zeros(size_t count) { return Fill(count, 0); }
    ByteWriter& Text(std::string_view text) { return Put(AsBytes(text)); }

    /// An integer of 0 to 8 bytes.
    ByteWriter& UBe(uint64_t value, size_t size) { return Zeros(size).PatchBe(Size() - size, value, size); }
    ByteWriter& ULe(uint64_t value, size_t size) { return Zeros(size).PatchLe(Size() - size, value, size); }

    ByteWriter& U8(uint64_t value) { return UBe(value, 1); }
    ByteWriter& U16Be(uint64_t value) { return UBe(value, 2); }
    ByteWriter& U24Be(uint64_t value) { return UBe(value, 3); }
    ByteWriter& U32Be(uint64_t value) { return UBe(value, 4); }
    ByteWriter& U64Be(uint64_t value) { return UBe(value, 8); }
    ByteWriter& U16Le(uint64_t value) { return ULe(value, 2); }
    ByteWriter& U24Le(uint64_t value) { return ULe(value, 3); }
    ByteWriter& U32Le(uint64_t value) { return ULe(value, 4); }
    ByteWriter& U64Le(uint64_t value) { return ULe(value, 8); }
    ByteWriter& F32Be(float value) { return U32Be(std::bit_cast<uint32_t>(value)); }
    ByteWriter& F64Be(double value) { return U64Be(std::bit_cast<uint64_t>(value)); }
    ByteWriter& FourCc(FourCC code) { return U32Be(code); }
    ByteWriter& Guid(const GUID& guid) { return U32Le(guid.Data1).U16Le(guid.Data2).U16Le(guid.Data3).Put(guid.Data4); }

    /// Overwrites a field written earlier, such as a size that is known only now.
    ByteWriter& PatchBe(size_t offset, uint64_t value, size_t size) {
        StoreBe(MutableBytes(m_bytes).subspan(offset, size), value);
        return *this;
    }

    ByteWriter& PatchLe(size_t offset, uint64_t value, size_t size) {
        StoreLe(MutableBytes(m_bytes).subspan(offset, size), value);
        return *this;
    }

private:
    ByteVector m_bytes;
};

}  // namespace KvMetaData

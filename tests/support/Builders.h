// Ways to write down the bytes of a test file, beside base/ByteWriter.h.
#pragma once

#include <initializer_list>
#include <string>

#include "base/ByteWriter.h"

namespace KvMetaData::Testing {

/// Hex("49 44 33"); white space is ignored.
ByteVector Hex(std::string_view digits);
/// The characters of a text; write one that holds NULs as "..."sv.
ByteVector Raw(std::string_view text);
ByteVector Join(std::initializer_list<Bytes> pieces);
/// Bytes without a short period, so that a misplaced copy shows.
ByteVector Noise(size_t size, uint32_t seed = 1);

/// The path and the bytes of a file below tests/data.
std::string DataPath(std::string_view name);
ByteVector DataFile(std::string_view name);
ByteVector LoadFile(const std::string& path);

/// Bit fields, most significant bit first. The last byte is filled with zeros.
class BitWriter {
public:
    BitWriter& Put(unsigned count, uint64_t value);
    BitWriter& Flag(bool value) { return Put(1, value); }
    BitWriter& Ue(uint32_t value);
    BitWriter& Se(int32_t value) { return Ue(value > 0 ? 2 * uint32_t(value) - 1 : 2 * uint32_t(-value)); }
    BitWriter& AlignToByte() { return Put((8 - m_bits % 8) % 8, 0); }
    ByteVector Take() const { return m_bytes; }

private:
    ByteVector m_bytes;
    size_t m_bits = 0;
};

}  // namespace KvMetaData::Testing

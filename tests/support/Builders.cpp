/*
 * Builds byte vectors for tests from hex text, plain text, noise, files and bit fields. Hex feeds
 * BitWriter four bits per digit, so an odd count leaves the low half of the last byte zero.
 */
#include "support/Builders.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/Ascii.h"

namespace KvMetaData::Testing {

ByteVector Hex(std::string_view digits) {
    BitWriter out;
    for (const char digit : digits) {
        if (!IsAsciiSpace(digit)) out.Put(4, HexDigitValue(digit));
    }
    return out.Take();
}

ByteVector Raw(std::string_view text) {
    return ToVector(AsBytes(text));
}

ByteVector Join(std::initializer_list<Bytes> pieces) {
    ByteVector all;
    for (const Bytes piece : pieces) Append(all, piece);
    return all;
}

ByteVector Noise(size_t size, uint32_t seed) {
    ByteVector bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525 + 1013904223;
        byte = uint8_t(seed >> 24);
    }
    return bytes;
}

std::string DataPath(std::string_view name) {
    return KV_TEST_DATA "/" + std::string(name);
}

ByteVector DataFile(std::string_view name) {
    return LoadFile(DataPath(name));
}

ByteVector LoadFile(const std::string& path) {
    // A missing file already throws here; an empty one passes the check below, since reading zero
    // bytes from an open file succeeds.
    ByteVector bytes(std::filesystem::file_size(path));
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

BitWriter& BitWriter::Put(unsigned count, uint64_t value) {
    for (; count-- > 0; ++m_bits) {
        if (m_bits % 8 == 0) m_bytes.push_back(0);
        // Bits above the 64th come out as zeros, because shifting by 64 or more is undefined.
        // Put(3, 5) on an empty writer gives 0xA0.
        if (count < 64 && (value >> count & 1)) m_bytes.back() |= 0x80 >> m_bits % 8;
    }
    return *this;
}

BitWriter& BitWriter::Ue(uint32_t value) {
    const uint64_t code = uint64_t(value) + 1;
    // Exp-Golomb code: 3 becomes 4, three bits wide, so five bits 00100 are put. UINT32_MAX takes
    // 65 bits and needs the guard in Put.
    return Put(2 * std::bit_width(code) - 1, code);
}

}  // namespace KvMetaData::Testing

/*
 * Serves reads from the one range held in memory when it covers them whole, and from the byte
 * source otherwise. The number and tag header readers go through ReadAt, so they profit from an
 * earlier Hold without knowing of it. The size is a cached value, which Reaches renews only when a
 * position lies beyond it.
 */
#include "containers/flv/FlvFile.h"

#include "base/ByteReader.h"
#include "base/Copy.h"

namespace KvMetaData {

using namespace std::string_view_literals;

bool FlvFile::Reaches(uint64_t position) {
    if (position > m_size) RefreshSize();
    return position <= m_size;
}

bool FlvFile::ReadAt(uint64_t position, MutableBytes buffer) {
    if (buffer.empty()) return true;
    // The first test must come first: a position before the range would wrap in the unsigned
    // subtraction. With bytes 100 to 199 held, 10 bytes at 195 come whole from the source.
    if (position < m_heldStart || !Fits(position - m_heldStart, buffer.size(), m_held.size())) {
        return m_io->ReadAt(position, buffer);
    }
    CopyBytes(Slice(m_held, position - m_heldStart, buffer.size()), buffer.data());
    return true;
}

std::optional<uint32_t> FlvFile::ReadU32At(uint64_t position) {
    std::array<uint8_t, sizeof(uint32_t)> bytes;
    if (!ReadAt(position, bytes)) return std::nullopt;
    return LoadBe<uint32_t>(bytes);
}

std::optional<FlvTagHeader> FlvFile::ReadTagHeaderAt(uint64_t position) {
    std::array<uint8_t, FlvTagHeader::kSize> bytes;
    if (!ReadAt(position, bytes)) return std::nullopt;
    ByteReader in(bytes);
    FlvTagHeader header{.type = FlvTagType(in.U8()), .dataSize = in.U24Be(), .milliseconds = in.U24Be()};
    // The last of the four time bytes is the highest: 00 00 01 02 gives 0x02000001.
    header.milliseconds |= uint32_t(in.U8()) << 24;
    header.streamId = in.U24Be();
    return header;
}

bool FlvFile::HoldsXmpPacket(uint64_t position) {
    constexpr std::string_view kName = "\x02\0\x09onXMPData"sv;  // a String of that length
    std::array<uint8_t, kName.size()> name;
    return ReadAt(position + FlvTagHeader::kSize, name) && StartsWith(name, kName);
}

Bytes FlvFile::Hold(uint64_t position, size_t size) {
    m_heldStart = position;
    m_held.resize(position < m_size ? std::min<uint64_t>(size, m_size - position) : 0);
    if (!m_held.empty() && !m_io->ReadAt(position, m_held)) m_held.clear();
    return m_held;
}

}  // namespace KvMetaData

// The bit reader with which the container library looks into codec data. It reports the end instead of reading past it.
#pragma once

#include "base/BitReader.h"
#include "mp4container/Status.h"
#include "streams/video/NalReader.h"

namespace KvMetaData::Mp4 {

/// Every operation gives Status::End, and leaves the reader as it was, when the data ends first.
class ContainerBitReader {
public:
    explicit ContainerBitReader(Bytes bytes, bool removeEmulationPrevention = false)
        : m_unescaped(removeEmulationPrevention ? UnescapeNal(bytes) : ByteVector()),
          m_bits(removeEmulationPrevention ? Bytes(m_unescaped) : bytes) {}
    ContainerBitReader(const ContainerBitReader&) = delete;
    ContainerBitReader& operator=(const ContainerBitReader&) = delete;

    /// 0 to 32 bits.
    Status Read(unsigned count, uint32_t& value) {
        return Attempt(value, [=](BitReader& bits) { return bits.Read(count); });
    }

    Status Skip(unsigned count) {
        if (count > m_bits.Remaining()) return Status::End;
        m_bits.Skip(count);
        return Status::Ok;
    }

    /// A code too long for 32 bits counts as the end.
    Status ReadUe(uint32_t& value) {
        return Attempt(value, [](BitReader& bits) { return bits.Ue(); });
    }

    Status ReadSe(int32_t& value) {
        return Attempt(value, [](BitReader& bits) { return bits.Se(); });
    }

private:
    Status Attempt(auto& value, const auto& read) {
        BitReader ahead = m_bits;
        const auto result = read(ahead);
        if (!ahead.Ok()) return Status::End;
        value = result;
        m_bits = ahead;
        return Status::Ok;
    }

    ByteVector m_unescaped;
    BitReader m_bits;
};

}  // namespace KvMetaData::Mp4

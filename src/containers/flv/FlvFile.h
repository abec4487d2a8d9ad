// The bytes of an FLV file as its reader sees them: a size that may grow, tag headers, and one range held in memory.
#pragma once

#include <optional>

#include "containers/ByteSource.h"

namespace KvMetaData {

using FlvIo = ByteSource;

enum class FlvTagType : uint8_t { Audio = 8, Video = 9, Script = 18 };

/// Every tag stands between two PreviousTagSize fields.
inline constexpr uint32_t kFlvSizeFieldLength = 4;

struct FlvTagHeader {
    static constexpr uint32_t kSize = 11;

    FlvTagType type{};  // the whole byte, so an encrypted tag is of no known type
    uint32_t dataSize = 0;
    uint32_t milliseconds = 0;
    uint32_t streamId = 0;

    uint32_t TagSize() const { return kSize + dataSize; }
    bool IsMedia() const { return type == FlvTagType::Audio || type == FlvTagType::Video; }
    bool HasKnownType() const { return IsMedia() || type == FlvTagType::Script; }
};

class FlvFile {
public:
    FlvFile() = default;
    explicit FlvFile(FlvIo& io) : m_io(&io) { RefreshSize(); }

    uint64_t KnownSize() const { return m_size; }
    void RefreshSize() { m_size = m_io->Size().value_or(m_size); }
    /// Whether the file has at least that many bytes; asks for the size again before it says no.
    bool Reaches(uint64_t position);

    bool ReadAt(uint64_t position, MutableBytes buffer);
    std::optional<uint32_t> ReadU32At(uint64_t position);
    std::optional<FlvTagHeader> ReadTagHeaderAt(uint64_t position);
    /// Whether the data of the script tag at `position` begins with the name of an XMP packet.
    bool HoldsXmpPacket(uint64_t position);

    /// Fetches as much of the range as exists and serves later reads within it from memory.
    /// The result is valid until the next call, and empty when the read fails.
    Bytes Hold(uint64_t position, size_t size);

private:
    FlvIo* m_io = nullptr;
    uint64_t m_size = 0;
    uint64_t m_heldStart = 0;
    ByteVector m_held;
};

}  // namespace KvMetaData

// The cache and the position through which the Matroska library reads a file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/Bytes.h"
#include "matroska/ebml/File.h"

namespace KvMetaData::Matroska {

/// Caches one page after a jump, and up to eight while the reader moves steadily forward or backward, so that skipping
/// over large frames reads little and walking small ones takes few calls. Bytes beyond the end of the file read as 0.
class EbmlReader {
public:
    static constexpr uint32_t kPageSize = 8192;

    bool Attach(iFile& file);
    void Close();

    uint64_t GetFileSize() const { return m_fileSize; }
    uint64_t GetPosition() const { return m_position; }
    /// Where the tests for the end of the file look. Every reader is its own owner.
    uint64_t GetOwnerPosition() const { return m_position; }
    void SetPosition(uint64_t position) { m_position = position; }
    uint64_t BytesLeft() const { return m_fileSize - std::min(GetOwnerPosition(), m_fileSize); }

    /// Moves to `position` and gives the byte there.
    uint8_t ByteAt(uint64_t position) {
        m_position = position;
        return IsCached(position) || LoadPage(position) ? m_cache[position - m_cacheStart] : 0;
    }

    uint8_t ReadByte() {
        const uint8_t byte = ByteAt(m_position);
        ++m_position;
        return byte;
    }

    /// Advances by `count` and gives as many of those bytes as the file holds.
    ByteVector ReadBytes(uint64_t count);

    /// The first or last position in [begin, end) at which `pattern` starts.
    std::optional<uint64_t> FindFirst(Bytes pattern, uint64_t begin, uint64_t end);
    std::optional<uint64_t> FindLast(Bytes pattern, uint64_t begin, uint64_t end);

    /// Writes at the position and gives the number of bytes that the file took.
    uint64_t Write(Bytes data);

    /// Parsing forgives cut and malformed elements and keeps what it could read. Whoever means to write the records
    /// back asks here whether they are complete.
    bool MetDamage() const { return m_metDamage; }
    void NoteDamage() { m_metDamage = true; }

    /// An empty element takes two bytes in the file but a whole record in memory, so the records of one file share an
    /// allowance in proportion to its size. False when that is spent.
    bool AllowRecord(size_t size);

private:
    bool IsCached(uint64_t position) const { return position >= m_cacheStart && position - m_cacheStart < m_cached; }
    bool LoadPage(uint64_t position);
    Bytes CachedFrom(uint64_t position);
    bool Matches(Bytes pattern, uint64_t position);

    iFile* m_file = nullptr;
    std::unique_ptr<uint8_t[]> m_cache;
    uint64_t m_cacheStart = 0;
    uint32_t m_cached = 0;
    uint64_t m_fileSize = 0;
    uint64_t m_position = 0;
    uint64_t m_recordBytes = 0;
    bool m_metDamage = false;
};

}  // namespace KvMetaData::Matroska

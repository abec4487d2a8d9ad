/*
 * Serves reads, searches and writes through one window of cached file bytes. Reads reach the file
 * only in LoadPage, which replaces the whole window, so a span or pointer into the cache holds
 * only until the next load. Attach has to come first, and the file must outlive its use here
 * because only a pointer to it is kept.
 */
#include "matroska/ebml/Reader.h"

#include <algorithm>
#include <cstring>

namespace KvMetaData::Matroska {
namespace {

constexpr uint32_t kCacheSize = 8 * EbmlReader::kPageSize;
constexpr size_t kLargestWrite = 1 << 30;
constexpr uint64_t kFreeRecordBytes = 1 << 20;
constexpr uint64_t kRecordBytesPerFileByte = 32;

}  // namespace

bool EbmlReader::Attach(iFile& file) {
    Close();
    m_cache = std::make_unique_for_overwrite<uint8_t[]>(kCacheSize);
    m_file = &file;
    m_fileSize = uint64_t(std::max<int64_t>(file.GetSize(), 0));
    return true;
}

void EbmlReader::Close() {
    *this = EbmlReader();
}

// A window that starts where the last one ended doubles, from 8192 to 16384 and on to 65536 bytes;
// a jump falls back to one page. Going backward, the size is rounded down to whole pages, since a
// window cut short by the end of the file would otherwise give a start off the page boundary. A
// position beyond the end is not damage, but a read that does not reach the position is.
bool EbmlReader::LoadPage(uint64_t position) {
    if (position >= m_fileSize) return false;

    uint64_t start = position - position % kPageSize;
    uint64_t size = kPageSize;
    const uint64_t grown = std::clamp(2 * m_cached, kPageSize, kCacheSize);
    if (start == m_cacheStart + m_cached) {
        size = grown;
    } else if (start + kPageSize == m_cacheStart) {
        size = std::min(grown - grown % kPageSize, m_cacheStart);
        start = m_cacheStart - size;
    }
    size = std::min(size, m_fileSize - start);

    m_cacheStart = start;
    // Emptied before the seek, so that a failure leaves no old bytes to be served under the new
    // start.
    m_cached = 0;
    if (m_file->Seek(int64_t(start), iFile::Origin::Start) >= 0) {
        while (m_cached < size) {
            const int32_t count = m_file->Read(&m_cache[m_cached], uint32_t(size - m_cached));
            if (count <= 0) break;
            m_cached += uint32_t(count);
        }
    }
    if (IsCached(position)) return true;
    NoteDamage();
    return false;
}

Bytes EbmlReader::CachedFrom(uint64_t position) {
    if (!IsCached(position) && !LoadPage(position)) return {};
    return Bytes(m_cache.get(), m_cached).subspan(position - m_cacheStart);
}

ByteVector EbmlReader::ReadBytes(uint64_t count) {
    // Cut to what the file holds before memory is reserved, so a false size cannot demand more
    // than the file's length.
    const uint64_t present = std::min(count, BytesLeft());
    ByteVector bytes;
    bytes.reserve(present);
    while (bytes.size() < present) {
        const Bytes cached = CachedFrom(m_position + bytes.size());
        if (cached.empty()) break;
        const Bytes piece = cached.first(std::min(cached.size(), present - bytes.size()));
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    if (bytes.size() < count) NoteDamage();
    m_position += count;
    return bytes;
}

// Needs a position within the file, or the subtraction wraps. ByteAt moves the reader's position
// and may replace the window.
bool EbmlReader::Matches(Bytes pattern, uint64_t position) {
    return pattern.size() <= m_fileSize - position &&
           std::ranges::all_of(pattern, [&](uint8_t byte) { return ByteAt(position++) == byte; });
}

std::optional<uint64_t> EbmlReader::FindFirst(Bytes pattern, uint64_t begin, uint64_t end) {
    while (begin < end) {
        const Bytes cached = CachedFrom(begin);
        if (cached.empty()) break;
        const size_t size = std::min(cached.size(), end - begin);
        const auto* hit = static_cast<const uint8_t*>(std::memchr(cached.data(), pattern[0], size));
        if (!hit) {
            begin += size;
            continue;
        }
        begin += uint64_t(hit - cached.data());
        if (Matches(pattern, begin)) return begin;
        ++begin;
    }
    return std::nullopt;
}

std::optional<uint64_t> EbmlReader::FindLast(Bytes pattern, uint64_t begin, uint64_t end) {
    end = std::min(end, m_fileSize);
    while (begin < end && !CachedFrom(end - 1).empty()) {
        const uint64_t low = std::max(begin, m_cacheStart);
        const uint8_t* data = &m_cache[low - m_cacheStart];
        const auto* hit = static_cast<const uint8_t*>(memrchr(data, pattern[0], end - low));
        // A hit that fails to match becomes the new exclusive end, so the next round looks only
        // below it.
        end = hit ? low + uint64_t(hit - data) : low;
        if (hit && Matches(pattern, end)) return end;
    }
    return std::nullopt;
}

uint64_t EbmlReader::Write(Bytes data) {
    if (!m_file || m_file->Seek(int64_t(m_position), iFile::Origin::Start) < 0) return 0;
    // Advances by the whole size even if the file then takes less; only the result tells how much
    // was written.
    m_position += data.size();
    m_cached = 0;

    size_t written = 0;
    while (written < data.size()) {
        const int32_t count = m_file->Write(&data[written], uint32_t(std::min(data.size() - written, kLargestWrite)));
        if (count <= 0) break;
        written += size_t(count);
    }
    return written;
}

// A file of 100000 bytes allows about 3.2 million bytes of records, while the first 1 MiB is free
// for a file of any size. Dividing the total avoids a product that could overflow.
bool EbmlReader::AllowRecord(size_t size) {
    m_recordBytes += size;
    return m_recordBytes <= kFreeRecordBytes || m_recordBytes / kRecordBytesPerFileByte <= m_fileSize;
}

}  // namespace KvMetaData::Matroska

// Matroska files written down in code, and a file in memory to read them from.
#pragma once

#include <bit>

#include "matroska/ebml/File.h"
#include "matroska/ebml/Writer.h"
#include "support/Builders.h"

namespace KvMetaData::Matroska::Building {

using namespace Testing;
using Children = std::initializer_list<Bytes>;

// Ids include their length marker. These take four bytes, so their top four bits are 1, which
// IndexedFile uses to recognise them.
constexpr uint32_t kSegment = 0x18538067, kSeekHead = 0x114D9B74, kInfo = 0x1549A966, kTracks = 0x1654AE6B,
                   kCluster = 0x1F43B675, kCues = 0x1C53BB6B, kTags = 0x1254C367, kAttachments = 0x1941A469,
                   kChapters = 0x1043A770;

// Writes id, size and data, with the children joined as the data. Elements nest by passing the
// result of one call to another; without children the element is empty.
inline ByteVector El(uint32_t id, Children children = {}) {
    EbmlWriteBuffer out;
    EbmlWriteBinaryElement(out, id, Join(children));
    return ToVector(out.Data());
}

// Stores eight bytes whatever the value, so a position can be filled in without changing the size
// of what holds it.
inline ByteVector Wide(uint32_t id, uint64_t value) {
    ByteVector data(8);
    StoreBe(data, value);
    return El(id, {data});
}

inline ByteVector UInt(uint32_t id, uint64_t value) {
    ByteVector data(EbmlByteCount(value));
    StoreBe(data, value);
    return El(id, {data});
}

inline ByteVector Real(uint32_t id, double value) {
    return Wide(id, std::bit_cast<uint64_t>(value));
}

inline ByteVector Str(uint32_t id, std::string_view text) {
    return El(id, {AsBytes(text)});
}

// The total includes the id and size of the Void itself, so it fills a gap exactly.
inline ByteVector Void(size_t total) {
    EbmlWriteBuffer out;
    EbmlWriteVoid(out, total);
    return ToVector(out.Data());
}

// The duration counts in timestamp units. No scale is stored, so Matroska's default of 1,000,000
// ns applies and a unit is one millisecond.
inline ByteVector Info(double durationMs) {
    return El(kInfo, {Real(0x4489, durationMs)});
}

/// The track's UID is 100 more than its number.
inline ByteVector Track(uint64_t number, uint64_t type, std::string_view codec, Children more = {}) {
    return El(0xAE, {UInt(0xD7, number), UInt(0x73C5, number + 100), UInt(0x83, type), Str(0x86, codec), Join(more)});
}

// The key frame bit in the flags of a SimpleBlock; flags of 0 make a frame that depends on others.
constexpr uint8_t kKey = 0x80;

// The track fits into one byte behind its length marker, so it must be below 127. The time is
// relative to the Cluster and signed, in 16 bits: -7 becomes FF F9.
inline ByteVector Block(uint8_t track, int time, uint8_t flags = kKey, const ByteVector& data = ByteVector(10)) {
    return El(0xA3, {ByteVector{uint8_t(0x80 | track), uint8_t(time >> 8), uint8_t(time), flags}, data});
}

inline ByteVector Cluster(uint64_t time, Children blocks) {
    return El(kCluster, {UInt(0xE7, time), Join(blocks)});
}

// The cue is for track 1. Its position counts from the start of the Segment's data, not of the
// file.
inline ByteVector CuePoint(uint64_t time, uint64_t position) {
    return El(0xBB, {UInt(0xB3, time), El(0xB7, {UInt(0xF7, 1), Wide(0xF1, position)})});
}

inline ByteVector Simple(std::string_view name, std::string_view value, Children more = {}) {
    return El(0x67C8, {Str(0x45A3, name), Str(0x4487, value), UInt(0x4484, 1), Join(more)});
}

inline ByteVector Tag(uint64_t level, Children simpleTags) {
    return El(0x7373, {El(0x63C0, {UInt(0x68CA, level)}), Join(simpleTags)});
}

// The entry's head takes 3 bytes, the id element 3 + 4 and the position 3 + 8. This holds for ids
// of four bytes, since UInt would store a shorter one in fewer.
constexpr size_t kSeekSize = 21;

inline ByteVector Seek(uint32_t id, uint64_t position) {
    return El(0x4DBB, {UInt(0x53AB, id), Wide(0x53AC, position)});
}

/// The Segment's size takes eight bytes, as muxers write it.
inline ByteVector File(Children children, std::string_view docType = "matroska") {
    const ByteVector data = Join(children);
    ByteVector size(8);
    // The bit at 2^56 marks a size of eight bytes. With 300 bytes of data the field reads 01 00 00
    // 00 00 00 01 2C.
    StoreBe(size, data.size() | uint64_t{1} << 56);
    return Join({El(0x1A45DFA3, {Str(0x4282, docType)}), Hex("18538067"), size, data});
}

// 5 bytes for the EBML header's head, 11 for the DocType element and 12 for the Segment's head.
constexpr size_t kDataStart = 28;  // of the Segment in a File with the default DocType

/// A file that opens with a SeekHead, in a room of 200 bytes, that lists the `children` other than Clusters and Voids.
inline ByteVector IndexedFile(Children children) {
    constexpr size_t kRoom = 200;
    ByteVector seeks;
    // Positions count from the start of the Segment's data, so the first child lies at 200 however
    // many entries there are. The SeekHead must stay smaller than this room, as the Void takes the
    // rest.
    size_t position = kRoom;
    for (const Bytes child : children) {
        // Looks at the first id of a child alone, so a child that joins several elements is judged
        // by its first.
        const auto id = LoadBe<uint32_t>(child);
        if (id >> 28 == 1 && id != kCluster) Append(seeks, Seek(id, position));
        position += child.size();
    }
    const ByteVector seekHead = El(kSeekHead, {seeks});
    return File({seekHead, Void(kRoom - seekHead.size()), Join(children)});
}

inline ByteVector WithUnknownSegmentSize(ByteVector file) {
    // Keeps the first size byte, 01, and sets the seven behind it to FF. A size with all its value
    // bits set means unknown. The offset fits a File with the default DocType.
    std::fill_n(file.begin() + kDataStart - 7, 7, 0xFF);
    return file;
}

class MemoryFile : public iFile {
public:
    explicit MemoryFile(ByteVector content) : bytes(std::move(content)) {}

    // Hands out at most largestRead bytes a call and nothing from readableSize on, though GetSize
    // still reports the full size. A caller thus meets short reads and a file that ends early.
    int32_t Read(void* buffer, uint32_t count) override {
        const Bytes part = Slice(Slice(bytes, 0, readableSize), m_position, std::min(count, largestRead));
        std::ranges::copy(part, static_cast<uint8_t*>(buffer));
        m_position += part.size();
        bytesRead += part.size();
        return int32_t(part.size());
    }

    int32_t Write(const void* buffer, uint32_t count) override {
        // With a capacity of 10 and the position at 8, a write of 5 takes 2 bytes and returns 2,
        // like a disk that fills up.
        const size_t taken = std::min<size_t>(count, capacity - std::min(capacity, m_position));
        bytes.resize(std::max(bytes.size(), m_position + taken));
        std::copy_n(static_cast<const uint8_t*>(buffer), taken, bytes.data() + m_position);
        m_position += taken;
        return int32_t(taken);
    }

    int64_t GetSize() override { return int64_t(bytes.size()); }

    int64_t Seek(int64_t offset, Origin origin) override {
        // The sum is unsigned and wraps, so a negative offset still counts back: -1 from the end
        // of 4 bytes gives 3. A position past the end is accepted.
        m_position = size_t(offset) + (origin == Origin::Start ? 0 : origin == Origin::End ? bytes.size() : m_position);
        return int64_t(m_position);
    }

    bool Truncate(uint64_t size) override {
        bytes.resize(size);
        return true;
    }

    ByteVector bytes;
    size_t capacity = SIZE_MAX;
    size_t readableSize = SIZE_MAX;
    uint32_t largestRead = UINT32_MAX;
    // Adds up what Read has handed out, so a test can tell how much of the file a parser touched.
    size_t bytesRead = 0;

private:
    size_t m_position = 0;
};

}  // namespace KvMetaData::Matroska::Building

// The chunks that WAV and AIFF files are made of: an id, a size, a body, and a pad byte behind an odd body.
#pragma once

#include <algorithm>
#include <bit>

#include "base/FourCc.h"
#include "lib/Stream.h"

namespace KvMetaData::Riff {

inline constexpr size_t kChunkHeaderSize = 8;
inline constexpr size_t kFormHeaderSize = 12;
/// What a program that cannot seek back leaves in a size field.
inline constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

/// What tells one family of files from the other.
struct Form {
    FourCC id;
    FourCC type;
    FourCC soundChunk;
    std::endian order;
    uint32_t largestSize;  // for the outer size field
};

struct Chunk {
    FourCC id = 0;
    uint64_t start = 0;  // of the header
    uint32_t declaredSize = 0;
    uint32_t size = 0;      // as much of that as the stream holds
    bool lacksPad = false;  // the next chunk follows an odd body at once

    uint64_t Body() const { return start + kChunkHeaderSize; }
    uint64_t BodyEnd() const { return Body() + size; }
    uint64_t PaddedEnd() const { return BodyEnd() + (lacksPad ? 0 : size % 2); }
    bool IsWhole() const { return size == declaredSize && size != kUnknownSize; }
};

/// Printable characters, as every chunk id that programs write.
inline bool IsReadableChunkId(FourCC id) {
    return std::ranges::all_of(FourCcText(id), [](char c) { return c >= ' ' && c <= '~'; });
}

/// Whether the chunk behind an odd body begins right behind it, without the pad byte that the format asks for.
/// `behind` holds bytes from the body's end on, of which the stream or list has `room`.
bool PadIsMissing(Bytes behind, std::endian order, uint64_t room);

/// Steps through the top-level chunks up to the end of the stream. The outer size is wrong too often to be heeded.
class ChunkWalker {
public:
    /// Nothing unless the form's header stands at `start`.
    static std::optional<ChunkWalker> Open(CStream& stream, const Form& form, uint64_t start = 0);
    /// Through the chunks of a list, up to its end.
    static ChunkWalker InList(CStream& stream, const Chunk& list, std::endian order) {
        return ChunkWalker(stream, order, list.start, list.BodyEnd());
    }

    std::optional<Chunk> Next();

private:
    ChunkWalker(CStream& stream, std::endian order, uint64_t start, uint64_t end)
        : m_stream(stream), m_order(order), m_end(end), m_position(start + kFormHeaderSize) {}

    bool LacksPad(const Chunk& chunk);

    CStream& m_stream;
    std::endian m_order;
    uint64_t m_end;  // all ones when the stream does not tell its size
    uint64_t m_position;
};

inline ByteVector ReadBody(CStream& stream, const Chunk& chunk) {
    return stream.ReadAt(chunk.Body(), chunk.size);
}

/// With its header and pad byte.
ByteVector BuildChunk(FourCC id, Bytes body, std::endian order);

}  // namespace KvMetaData::Riff

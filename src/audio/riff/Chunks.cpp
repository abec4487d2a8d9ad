#include "audio/riff/Chunks.h"

#include "base/ByteWriter.h"

namespace KvMetaData::Riff {

std::optional<ChunkWalker> ChunkWalker::Open(CStream& stream, const Form& form, uint64_t start) {
    const auto header = stream.ReadAt<kFormHeaderSize>(start);
    if (LoadBe<FourCC>(header) != form.id || LoadBe<FourCC>(header, kChunkHeaderSize) != form.type) return std::nullopt;
    return ChunkWalker(stream, form.order, start, stream.GetSize());
}

namespace {

bool LooksLikeChunkHeader(Bytes bytes, std::endian order, uint64_t room) {
    if (bytes.size() < kChunkHeaderSize || !IsReadableChunkId(LoadBe<FourCC>(bytes))) return false;
    const uint32_t size = order == std::endian::big ? LoadBe<uint32_t>(bytes, 4) : LoadLe<uint32_t>(bytes, 4);
    return Fits(kChunkHeaderSize, size, room);
}

}  // namespace

// Some writers leave out the pad byte. A readable id right behind the body then begins the next chunk, unless a
// chunk that fits begins one byte later, where the format has it.
bool PadIsMissing(Bytes behind, std::endian order, uint64_t room) {
    if (behind.size() < kChunkHeaderSize + 1 || !IsReadableChunkId(LoadBe<FourCC>(behind))) return false;
    return !LooksLikeChunkHeader(behind.subspan(1), order, room - 1);
}

bool ChunkWalker::LacksPad(const Chunk& chunk) {
    if (chunk.size % 2 == 0 || !Fits(chunk.BodyEnd(), kChunkHeaderSize, m_end)) return false;
    const auto behind = m_stream.ReadAt<kChunkHeaderSize + 1>(chunk.BodyEnd());
    return PadIsMissing(behind, m_order, m_end - chunk.BodyEnd());
}

std::optional<Chunk> ChunkWalker::Next() {
    while (Fits(m_position, kChunkHeaderSize, m_end)) {
        const auto header = m_stream.ReadAt<kChunkHeaderSize>(m_position);
        if (!header.Full()) return std::nullopt;
        // Eight zero bytes are an empty chunk without an id, which nobody reads: a run of them is passed at once.
        if (std::ranges::all_of(header, [](uint8_t byte) { return byte == 0; })) {
            const uint64_t start = std::exchange(m_position, m_stream.SkipZeros(m_position, m_end, kChunkHeaderSize));
            if (m_position != start) continue;
        }

        Chunk chunk{.id = LoadBe<FourCC>(header), .start = m_position};
        chunk.declaredSize = m_order == std::endian::big ? LoadBe<uint32_t>(header, 4) : LoadLe<uint32_t>(header, 4);
        chunk.size = uint32_t(std::min<uint64_t>(chunk.declaredSize, m_end - chunk.Body()));
        chunk.lacksPad = LacksPad(chunk);
        m_position = chunk.PaddedEnd();
        return chunk;
    }
    return std::nullopt;
}

ByteVector BuildChunk(FourCC id, Bytes body, std::endian order) {
    ByteWriter out;
    out.FourCc(id);
    order == std::endian::big ? out.U32Be(body.size()) : out.U32Le(body.size());
    return out.Put(body).Zeros(body.size() % 2).Take();
}

}  // namespace KvMetaData::Riff

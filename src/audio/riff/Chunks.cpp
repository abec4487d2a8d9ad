#include "audio/riff/Chunks.h"

#include "base/ByteWriter.h"

namespace KvMetaData::Riff {

std::optional<ChunkWalker> ChunkWalker::Open(CStream& stream, const Form& form) {
    const auto header = stream.ReadAt<kFormHeaderSize>(0);
    if (LoadBe<FourCC>(header) != form.id || LoadBe<FourCC>(header, kChunkHeaderSize) != form.type) return std::nullopt;
    return ChunkWalker(stream, form.order);
}

// Some writers leave out the pad byte behind an odd body, and the next chunk begins right behind the body. Its id
// shows where it begins: readable there and not one byte later. Where both are readable, the pad byte is taken to be
// there, as the format has it.
void ChunkWalker::StepOverMissingPad() {
    const auto bodyEnd = std::exchange(m_oddBodyEnd, std::nullopt);
    if (!bodyEnd || !Fits(*bodyEnd, kChunkHeaderSize, m_end)) return;
    const auto ids = m_stream.ReadAt<sizeof(FourCC) + 1>(*bodyEnd);
    if (ids.Full() && IsReadableChunkId(LoadBe<FourCC>(ids)) && !IsReadableChunkId(LoadBe<FourCC>(ids, 1))) {
        m_position = *bodyEnd;
    }
}

std::optional<Chunk> ChunkWalker::Next() {
    StepOverMissingPad();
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
        m_position = chunk.PaddedEnd();
        if (chunk.size % 2) m_oddBodyEnd = chunk.BodyEnd();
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

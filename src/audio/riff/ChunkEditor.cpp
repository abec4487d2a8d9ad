#include "audio/riff/ChunkEditor.h"

#include "platform/SystemError.h"

namespace KvMetaData::Riff {
namespace {

constexpr uint64_t kId3v1Size = 128;
/// Chunks behind the sound that are written again at their new place rather than moved, all together at most.
constexpr uint64_t kLargestRewrite = 16 * MiB;

/// Zeros, foreign tags and sound can all pass for a chunk that fits, but hardly for one with a readable id.
bool IsPlausible(const Chunk& chunk) {
    return chunk.IsWhole() && IsReadableChunkId(chunk.id);
}

/// An ID3v1 tag with a short title does look like a chunk.
bool IsFollowedById3v1(CStream& stream, const Chunk& chunk, uint64_t streamSize) {
    const uint64_t tagStart = streamSize - kId3v1Size;
    return (tagStart == chunk.BodyEnd() || tagStart == chunk.PaddedEnd()) &&
           StartsWith(stream.ReadAt<3>(tagStart), "TAG");
}

}  // namespace

std::optional<ChunkEditor> ChunkEditor::Open(CStream& stream, const Form& form) {
    auto walker = ChunkWalker::Open(stream, form);
    const int64_t size = stream.GetSize();
    if (!walker || stream.HasFailed()) return std::nullopt;
    ChunkEditor editor(stream, form, uint64_t(size));
    editor.FindEndOfChunks(*walker);
    return editor;
}

void ChunkEditor::FindEndOfChunks(ChunkWalker& walker) {
    std::optional<Chunk> last;
    const auto endsInEmptySound = [&] { return last && last->id == m_form.soundChunk && last->size == 0; };
    while (const auto chunk = walker.Next()) {
        if (IsPlausible(*chunk)) {
            last = chunk;
            if (chunk->id == m_form.soundChunk) m_soundEnd = chunk->PaddedEnd();
            if (IsFollowedById3v1(m_stream, *chunk, m_size)) break;
        } else if (chunk->id == m_form.soundChunk || endsInEmptySound()) {
            m_soundIsOpenEnded = true;
            m_soundEnd = UINT64_MAX;
            m_soundIsCutShort = chunk->id == m_form.soundChunk && chunk->size < chunk->declaredSize &&
                                chunk->declaredSize != kUnknownSize;
            break;
        }
    }
    if (!last) return;

    if (last->size % 2) {
        const auto behind = m_stream.ReadAt<2>(last->BodyEnd());
        const bool strayBytesFollow = behind.Full() && behind.storage[0] != 0;
        m_lacksPad = behind.size() == 0 || strayBytesFollow;
    }
    m_chunksEnd = m_lacksPad ? last->BodyEnd() : last->PaddedEnd();
    // Beyond 4 GiB the sound's size has wrapped around.
    if (m_chunksEnd < m_size && (endsInEmptySound() || m_size > UINT32_MAX)) m_soundIsOpenEnded = true;
}

void ChunkEditor::Replace(const Chunk& chunk, Bytes body) {
    Put(chunk, BuildChunk(chunk.id, body, m_form.order));
}

void ChunkEditor::Remove(const Chunk& chunk) {
    Put(chunk, {});
}

/// In place of the chunk with its pad byte, or of what the stream holds of them.
void ChunkEditor::Put(const Chunk& chunk, ByteVector bytes) {
    uint64_t end = std::min(chunk.PaddedEnd(), m_size);
    if (chunk.BodyEnd() == m_chunksEnd) end = m_chunksEnd;
    if (end >= m_chunksEnd) {
        m_chunksEnd = end;
        m_lacksPad = false;
    }
    m_edits.push_back({chunk.start, end, std::move(bytes)});
}

void ChunkEditor::Append(FourCC id, Bytes body) {
    PadLastChunk();
    KvMetaData::Append(m_appended, BuildChunk(id, body, m_form.order));
}

HRESULT ChunkEditor::Commit() {
    if (m_stream.HasFailed()) return E_FAIL;
    if (m_soundIsOpenEnded && !m_appended.empty()) {
        return HRESULT_FROM_WIN32(m_soundIsCutShort ? ERROR_FILE_CORRUPT : ERROR_UNSUPPORTED_TYPE);
    }
    if (m_padWanted && m_lacksPad && !m_soundIsOpenEnded) m_appended.insert(m_appended.begin(), 0);
    if (!m_appended.empty()) m_edits.push_back({m_chunksEnd, m_chunksEnd, std::move(m_appended)});
    std::ranges::sort(m_edits, {}, &Edit::start);
    if (!RewriteKeptTags()) return E_FAIL;

    uint64_t newSize = m_size;
    for (const Edit& edit : m_edits) newSize += edit.bytes.size() - (edit.end - edit.start);
    const uint64_t strayBytes = m_soundIsOpenEnded ? 0 : m_size - m_chunksEnd;

    // Readers walk the chunks from the front and look for nothing at the end, so a chunk there may grow or shrink where
    // it is. At no call does a chunk reach past the outer size, which a file that grows takes before its chunks change,
    // and one that shrinks after them.
    if (strayBytes == 0 && !m_soundIsOpenEnded) m_stream.SetEndFoundFromStart();
    if (newSize > m_size && !m_stream.SetSize(newSize)) return E_FAIL;
    if (!MoveKeptBytes()) return E_FAIL;
    const uint64_t outerEnd = newSize - strayBytes;
    if (newSize > m_size && !WriteOuterSize(outerEnd)) return E_FAIL;
    if (!WriteEdits() || (newSize <= m_size && !WriteOuterSize(outerEnd))) return E_FAIL;
    return newSize >= m_size || m_stream.SetSize(newSize) ? S_OK : E_FAIL;
}

/// The unchanged bytes between the edits and behind the last one, each with the place that the edits shift it to.
std::vector<ChunkEditor::Run> ChunkEditor::KeptRuns() const {
    std::vector<Run> runs;
    uint64_t shift = 0;  // wraps around for a move towards the start
    for (size_t i = 0; i < m_edits.size(); ++i) {
        const Edit& edit = m_edits[i];
        shift += edit.bytes.size() - (edit.end - edit.start);
        const uint64_t runEnd = i + 1 < m_edits.size() ? m_edits[i + 1].start : m_size;
        if (runEnd > edit.end) runs.push_back({edit.end, edit.end + shift, runEnd - edit.end});
    }
    return runs;
}

/// Chunks behind the sound that the edits shift are written again at their new place, so that no old byte moves and
/// the change can be made in the file itself; only the sound is moved.
bool ChunkEditor::RewriteKeptTags() {
    uint64_t room = kLargestRewrite;
    for (const Run& run : KeptRuns()) {
        if (run.to == run.from || run.from < m_soundEnd || run.size > room) continue;
        room -= run.size;
        ByteVector kept = m_stream.ReadAt(run.from, run.size);
        if (kept.size() != run.size) return false;
        m_edits.push_back({run.from, run.from + run.size, std::move(kept)});
    }
    std::ranges::stable_sort(m_edits, {}, &Edit::start);
    return true;
}

bool ChunkEditor::MoveKeptBytes() {
    std::vector<Run> runs = KeptRuns();
    // In these two orders no run lands on one that has yet to move.
    for (const Run& run : runs) {
        if (run.to < run.from && !m_stream.MoveData(run.from, run.to, int64_t(run.size))) return false;
    }
    std::ranges::reverse(runs);
    for (const Run& run : runs) {
        if (run.to > run.from && !m_stream.MoveData(run.from, run.to, int64_t(run.size))) return false;
    }
    return true;
}

bool ChunkEditor::WriteEdits() {
    uint64_t shift = 0;
    for (const Edit& edit : m_edits) {
        if (!m_stream.WriteAt(edit.start + shift, edit.bytes)) return false;
        shift += edit.bytes.size() - (edit.end - edit.start);
    }
    return true;
}

bool ChunkEditor::WriteOuterSize(uint64_t end) {
    const uint64_t size = std::min<uint64_t>(end - kChunkHeaderSize, m_form.largestSize);
    std::array<uint8_t, 4> field;
    m_form.order == std::endian::big ? StoreBe(field, size) : StoreLe(field, size);
    return m_stream.WriteAt(sizeof(FourCC), field);
}

}  // namespace KvMetaData::Riff

// Replacing and adding top-level chunks in place.
#pragma once

#include "audio/riff/Chunks.h"

namespace KvMetaData::Riff {

/// Collects the changes and makes them all at once, so that no byte moves twice. Whatever follows the last whole
/// chunk stays at the end of the stream, outside the outer size.
class ChunkEditor {
public:
    /// Nothing when the stream fails or is not of that form.
    static std::optional<ChunkEditor> Open(CStream& stream, const Form& form);

    /// At most once for each chunk, one of these two.
    void Replace(const Chunk& chunk, Bytes body);
    void Remove(const Chunk& chunk);
    void Append(FourCC id, Bytes body);
    /// Gives the last chunk its pad byte, should it lack one.
    void PadLastChunk() { m_padWanted = true; }
    bool HasChanges() const { return !m_edits.empty() || !m_appended.empty(); }

    /// Also corrects the outer size. Fails before the first change when the stream has failed a call or cannot grow,
    /// or when a chunk is to be added behind sound whose end is not known: as damage when the sound claims more than
    /// the stream holds, as in a file cut short, and else as sound of a size that cannot be known.
    HRESULT Commit();

private:
    struct Edit {
        uint64_t start;
        uint64_t end;
        ByteVector bytes;
    };

    struct Run {
        uint64_t from;
        uint64_t to;
        uint64_t size;
    };

    ChunkEditor(CStream& stream, const Form& form, uint64_t size) : m_stream(stream), m_form(form), m_size(size) {}

    void FindEndOfChunks(ChunkWalker& walker);
    void Put(const Chunk& chunk, ByteVector bytes);
    std::vector<Run> KeptRuns() const;
    bool RewriteKeptTags();
    bool MoveKeptBytes();
    bool WriteEdits();
    bool WriteOuterSize(uint64_t end);

    CStream& m_stream;
    const Form& m_form;
    uint64_t m_size;
    uint64_t m_chunksEnd = kFormHeaderSize;
    uint64_t m_soundEnd = 0;  // of the last sound chunk; all ones for sound that runs to the end
    bool m_lacksPad = false;
    bool m_padWanted = false;
    bool m_soundIsOpenEnded = false;
    bool m_soundIsCutShort = false;
    std::vector<Edit> m_edits;
    ByteVector m_appended;
};

}  // namespace KvMetaData::Riff

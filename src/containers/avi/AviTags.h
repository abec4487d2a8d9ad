// The tags of an AVI file: INFO lists, an XMP packet and a title to display, each a chunk of a RIFF form.
#pragma once

#include <vector>

#include "audio/riff/Chunks.h"
#include "lib/Properties.h"

namespace KvMetaData::Avi {

/// A write never moves the movie data or its index: a tag chunk that grows takes the room of what it replaces and of
/// the JUNK chunks beside it, or else goes to the end of the first form, and only where nothing follows that form.
class CAviTags {
public:
    /// E_FAIL unless the stream begins with an AVI form; what the stream answered when one of its calls failed.
    HRESULT Parse(CStream& stream);
    void Publish(const Properties& target) const;
    /// S_FALSE when the file holds the values already. Fails before any change when the new chunks find no room.
    HRESULT Write(CStream& stream, const Properties& source) const;

private:
    enum class Kind : uint8_t { Other, Junk, Info, Packet, Display };

    struct Part {
        Riff::Chunk chunk;
        uint32_t form = 0;  // 0 for the first, and then the OpenDML forms in their order
        Kind kind = Kind::Other;
        ByteVector body;  // of a tag chunk

        bool IsTag() const { return kind != Kind::Other && kind != Kind::Junk; }
    };

    /// A tag chunk on its way into the file, whole, and what it may be stretched with.
    struct Piece {
        ByteVector bytes;  // none for a chunk that goes
        uint8_t filler = 0;
    };

    struct Outcome {
        std::vector<Piece> parts;  // what each of `m_parts` becomes
        std::vector<Piece> added;
    };

    /// Tag and JUNK chunks that follow each other, which are rewritten as one, the JUNK last.
    struct Run {
        size_t first = 0;  // of `m_parts`
        size_t last = 0;
        uint64_t start = 0;
        uint64_t room = 0;
        ByteVector bytes;  // the chunks that it takes, in their order
        bool dirty = false;

        bool Take(const Piece& piece);
    };

    /// The end of the form; nothing unless one of that type stands at `start`.
    std::optional<uint64_t> WalkForm(CStream& stream, const Riff::Form& form, uint64_t start);
    void ClassifyParts(CStream& stream);
    void Classify(CStream& stream, Part& part, std::vector<Part*>& lastOfKind);
    /// The INFO texts and the displayed title, without the packet.
    void PublishOwnTags(const Properties& target) const;
    Outcome BuildChunks(const Properties& source) const;
    bool IsChanged(size_t part, const Outcome& outcome) const;
    std::vector<Run> FindRuns() const;
    HRESULT Place(CStream& stream, const Outcome& outcome) const;
    /// Where chunks that find no room in place go: the end of the form, when it is the end of the file.
    HRESULT AppendPosition(uint64_t& position) const;
    HRESULT AppendChunks(CStream& stream, ByteVector chunks) const;
    bool RewriteRun(CStream& stream, const Run& run) const;

    std::vector<Part> m_parts;  // the chunks of each form, in order
    size_t m_firstFormParts = 0;
    uint32_t m_forms = 0;
    bool m_isWalked = true;  // up to the end of the last form
    uint64_t m_fileSize = 0;
};

}  // namespace KvMetaData::Avi

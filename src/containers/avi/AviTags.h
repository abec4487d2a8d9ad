// The tags of an AVI file: INFO lists, an XMP packet and a title to display, each a chunk of a RIFF form.
#pragma once

#include <vector>

#include "audio/riff/Chunks.h"
#include "lib/Properties.h"

namespace KvMetaData::Avi {

/// A write never moves the movie data or its index: a tag chunk that grows takes the room of what it replaces and of
/// the JUNK chunks beside it, or else goes behind the index, at the end of the first form, and only where nothing
/// follows that form. There the INFO list comes first, for players that look for it only right behind the index.
/// Players read no INFO list behind the movie of a file whose streams have their own indexes: there it stays in
/// front, also in the JUNK of the header list. New bytes are written before the old ones change, and a chunk is
/// written where it goes before the old one turns into JUNK, so that each call leaves the old tags or the new; the size
/// of the form changes in one call with the chunks in front of the movie that a list leaves for the end.
class CAviTags {
public:
    /// E_FAIL unless the stream begins with an AVI form; what the stream answered when one of its calls failed.
    HRESULT Parse(CStream& stream);
    void Publish(const Properties& target) const;
    /// S_FALSE when the file holds the values already. Fails before any change when the new chunks find no room, or
    /// when a chunk runs past its form or the file, as in a damaged file, where the chunks behind it cannot be found.
    HRESULT Write(CStream& stream, const Properties& source) const;

private:
    enum class Kind : uint8_t { Other, Movie, Junk, Info, Packet, Display };

    struct Part {
        Riff::Chunk chunk;
        uint32_t form = 0;        // 0 for the first, and then the OpenDML forms in their order
        bool isInHeader = false;  // a chunk of the header list rather than of the form
        Kind kind = Kind::Other;
        ByteVector body;  // of a tag chunk

        bool IsTag() const { return kind >= Kind::Info; }
        bool IsRoom() const { return kind >= Kind::Junk; }
    };

    /// A tag chunk on its way into the file, whole, and what it may be stretched with.
    struct Piece {
        ByteVector bytes;  // none for a chunk that goes
        Kind kind = Kind::Other;
        uint8_t filler = 0;
    };

    struct Outcome {
        std::vector<Piece> parts;  // what each of `m_parts` becomes
        std::vector<Piece> added;
    };

    struct Change {
        uint64_t at = 0;
        ByteVector bytes;
    };

    /// Tag and JUNK chunks that follow each other, which are rewritten as one, the JUNK last.
    struct Run {
        size_t first = 0;  // of `m_parts`
        size_t end = 0;
        uint64_t start = 0;
        uint64_t room = 0;
        ByteVector bytes;  // the chunks that it takes, in their order
        bool dirty = false;
        bool isTail = false;         // at the end of the first form
        bool canGrow = false;        // as the tail of a form that ends the file
        bool takesOnlyInfo = false;  // in the header list

        bool Take(const Piece& piece);
        /// How far the chunks and the JUNK behind them reach from `start`.
        uint64_t Extent() const;
    };

    /// The end of the form; nothing unless one of that type stands at `start`.
    std::optional<uint64_t> WalkForm(CStream& stream, const Riff::Form& form, uint64_t start);
    /// The chunks from `start` on when they are all tag and JUNK chunks, up to the end of the file; else none.
    std::vector<Riff::Chunk> TagsBehind(CStream& stream, uint64_t start) const;
    /// The chunks of the header list and of the lists in it, of which those of the header list itself are parts.
    void WalkHeader(CStream& stream, const Riff::Chunk& list, uint32_t depth);
    void ClassifyParts(CStream& stream);
    void Classify(CStream& stream, Part& part, std::vector<Part*>& lastOfKind);
    /// A movie list whose size is wrong hides the movie from the walk, or spills it over into the form.
    bool EachFormHoldsAMovie() const;
    /// The INFO texts and the displayed title, without the packet.
    void PublishOwnTags(const Properties& target) const;
    Outcome BuildChunks(const Properties& source) const;
    bool IsChanged(size_t part, const Outcome& outcome) const;
    std::vector<Run> FindRuns() const;
    /// The last chunk of the first form itself.
    const Riff::Chunk& LastOfFirstForm() const;
    /// An empty run behind the last chunk of the first form, which ends at `end` of `m_parts`.
    Run TailOfFirstForm(size_t end) const;
    HRESULT Place(CStream& stream, const Outcome& outcome) const;
    /// Whether a piece must stay in front of the movie, where it then finds no room.
    bool StaysInFront(const Piece& piece) const { return m_readsInfoOnlyInFront && piece.kind == Kind::Info; }
    /// INFO lists first; fails when what the tail cannot hold finds no room elsewhere, or the form would be too large.
    HRESULT LayOutTail(std::vector<Run>& runs, size_t tail, std::vector<const Piece*> pieces) const;
    /// Also writes the runs in front of the movie that it writes together with the size of the form, and marks them
    /// clean.
    bool RewriteTail(CStream& stream, std::vector<Run>& runs, size_t tail) const;
    /// The size of the form and the dirty runs in front of the tail that lie close to it, as one write.
    bool WriteFormSizeWithFront(CStream& stream, Bytes formSize, std::vector<Run>& runs, size_t tail) const;
    /// The chunks of the run and the zeros over what the old ones leave in its JUNK.
    std::vector<Change> ChangesOf(const Run& run) const;
    bool RewriteRun(CStream& stream, const Run& run) const;
    /// The chunks of the run, and the JUNK that fills its room.
    ByteVector BlockOf(const Run& run) const;

    std::vector<Part> m_parts;  // the chunks of each form, in order, with the tags behind the first as its own
    size_t m_firstFormParts = 0;
    uint32_t m_forms = 0;
    bool m_isWalked = true;               // up to the end of the last form
    bool m_isDamaged = false;             // a chunk that does not lie whole inside its form and the file
    bool m_readsInfoOnlyInFront = false;  // streams with indexes of their own
    bool m_isFormOpen = false;            // the first form, of unknown size, runs to the end of the file
    bool m_endsOpen = false;              // and so does its last chunk, as the movie of a file written to a pipe
    uint64_t m_firstFormEnd = 0;          // as its size says, before the tags behind it
    uint64_t m_fileSize = 0;
};

}  // namespace KvMetaData::Avi

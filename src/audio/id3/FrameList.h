// The frames of an ID3v2 tag in their order, and the bytes that they make.
#pragma once

#include <list>
#include <optional>

#include "audio/id3/Frame.h"

namespace KvMetaData::Id3 {

class ID3v2FrameList {
public:
    explicit ID3v2FrameList(ID3v2TagState& tag) : m_tag(tag) {}

    /// Parses a tag's frame area as it is stored. When a frame runs past the area, the frames before it stay.
    bool Read(ReadBuffer area, bool undoUnsynchronisation);
    /// How much of the area that was read belongs to the tag: its frames and the zeros behind them. Unless only
    /// zeros follow, the rest is not padding: in damaged files it is audio, or what is left of a broken frame.
    size_t GetStoredSize() const { return m_storedSize; }

    /// The frame area: as it was read, padding included, until a frame changes. Then without the frames that hold
    /// nothing, which no version allows. Nothing when a frame is too long.
    std::optional<Bytes> Serialize();

    bool IsEmpty() const { return m_frames.empty(); }
    size_t GetCount() const { return m_frames.size(); }
    auto begin() const { return m_frames.begin(); }
    auto end() const { return m_frames.end(); }

    ID3v2Frame& AddFrame(FrameId id);
    /// Does nothing for null.
    void RemoveFrame(const ID3v2Frame* frame);
    template <class Predicate>
    void RemoveFrames(Predicate predicate) {
        if (m_frames.remove_if(predicate) > 0) m_tag.dirty = true;
    }

    /// Copies, in this tag's version, those frames of another tag that are of a kind that this list has none of.
    /// False, and nothing copied, when one of them has no place in this version.
    bool AddMissingFrames(const ID3v2FrameList& other);
    /// Removes the frames of a kind, but for `keep`. The kind is given, as `keep` may just have changed its own.
    void RemoveOthersOfKind(const ID3v2Frame& keep, const FrameKind& kind);

    // Each gives the first frame that fits, or null.
    ID3v2Frame* FindFrame(FrameId id);
    ID3v2Frame* FindTxxxFrame(std::u16string_view description);
    ID3v2Frame* FindUfidFrame(std::u16string_view owner);
    ID3v2Frame* FindPrivFrame(std::string_view owner);
    /// Prefers a comment without a description, and passes over those in which players keep data of their own.
    ID3v2Frame* FindCommentFrame(std::optional<std::string_view> language);
    ID3v2Frame* FindPreferredCommentFrame();
    ID3v2Frame* FindPopmFrame(std::optional<std::string_view> owner);
    ID3v2Frame* FindPreferredRatingFrame();

private:
    template <class Predicate>
    ID3v2Frame* Find(FrameId id, Predicate predicate);
    void DropDiscardableFrames();

    ID3v2TagState& m_tag;
    ReadBuffer m_stored;   // the frames that were read refer to this or to m_decoded
    ByteVector m_decoded;  // only for a tag that is unsynchronised as a whole
    ByteVector m_serialised;
    Bytes m_area;  // m_stored or m_serialised
    size_t m_storedSize = 0;
    std::list<ID3v2Frame> m_frames;
};

}  // namespace KvMetaData::Id3

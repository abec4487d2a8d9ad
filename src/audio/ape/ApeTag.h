// The APEv2 tag at the end of a stream as a list of items, whatever they mean.
#pragma once

#include <list>

#include "audio/ape/ApeFooter.h"
#include "lib/Stream.h"

namespace KvMetaData {

/// Refers to bytes that its tag owns.
struct CApeTagItem {
    static constexpr uint32_t kText = 0;
    static constexpr uint32_t kBinary = 2;
    static constexpr uint32_t kKindMask = 6;

    std::string_view key;
    Bytes value;  // UTF-8 unless binary
    uint32_t flags = kText;

    bool IsBinary() const { return (flags & kKindMask) == kBinary; }
};

/// Keys are compared without regard to case.
class CApeTag {
public:
    explicit CApeTag(CStream& stream) : m_stream(stream) {}
    CApeTag(const CApeTag&) = delete;
    CApeTag& operator=(const CApeTag&) = delete;

    /// Once, before all else. True also for a stream without a tag. A damaged item ends the list.
    bool Analyze();
    /// Once. Puts the tag in front of the tags that stood behind it; without items it removes the tag. Refuses a tag
    /// too large to be read again, and one whose footer gives a size that may reach into the audio.
    HRESULT Save();

    bool WasFound() const { return m_footer.has_value(); }
    const std::vector<CApeTagItem>& Items() const { return m_items; }
    const CApeTagItem* FindItem(std::string_view key) const;

    /// Leaves one item with that key. An existing one keeps its place and the spelling of its key.
    void SetItem(std::string_view key, Bytes value, uint32_t flags);
    /// Deletes all items with that key; false when there is none.
    bool DeleteItem(std::string_view key);
    template <class Predicate>
    bool DeleteItems(Predicate predicate) {
        return std::erase_if(m_items, predicate) > 0;
    }

    /// Into the order in which they are saved: the shortest value first.
    void SortItems();

private:
    Bytes Own(ByteVector bytes) { return m_buffers.emplace_back(std::move(bytes)); }
    bool StepOverId3v2EndTag();
    uint64_t FindStart();
    std::optional<ByteVector> Serialize();

    CStream& m_stream;
    uint64_t m_end = 0;  // of the tag: where the stream ends or the tags behind it begin
    std::optional<ApeTagFooter> m_footer;
    bool m_startsWithItem = false;
    ByteVector m_tagsBehind;  // an ID3v1 tag, and an ID3v2 tag with a footer before it
    std::vector<CApeTagItem> m_items;
    std::list<ByteVector> m_buffers;
};

}  // namespace KvMetaData

// Changes the global tags of a Matroska file without moving any of its media.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "matroska/FileBase.h"
#include "matroska/records/Segment.h"

namespace KvMetaData::Matroska {

struct MkvTopLevelEntry {
    uint64_t End() const { return position + totalSize; }

    uint64_t position;
    uint64_t totalSize;
    uint32_t id;
};

/// Load, change, and commit once. All Tags become one element, which takes the place of the first when it fits there
/// and goes to the end of the file otherwise.
class CMatroskaTagEditor : public CMatroskaFileBase {
public:
    /// Fails for WebM, and whenever the Tags or the SeekHead cannot be read whole: a commit would lose the rest.
    bool Load(iFile& file);
    /// Whether the file is Matroska, but damaged before its tags could be found, or cut short: after a failed load,
    /// or a commit that found no room, since a file cut short cannot grow.
    bool IsDamaged() const;

    /// At most one record after a successful load.
    const std::vector<MkvTags>& Tags() const { return m_tags; }

    /// Removes every global SimpleTag of that name with those nested in it. False when there is none.
    bool MatroskaRemoveTag(std::string_view name, uint32_t targetTypeValue);
    /// Changes the SimpleTag that reading takes, or adds one.
    void MatroskaSetTag(std::string_view name, uint32_t targetTypeValue, std::string_view value);

    /// Leaves the file as it was when nothing has changed, when readers could not find the new Tags, and when the file
    /// has to grow but cannot.
    bool Commit();
    /// Whether the tags differ from those that were loaded.
    bool HasChanges() const { return m_changed; }
    /// Whether the new Tags outgrow the room of the old ones in a file that cannot grow behind its content, as one
    /// whose Segment other bytes follow: a commit then finds no place for them.
    bool LacksRoom() const;

private:
    /// A run of top-level elements that may be overwritten.
    struct Region {
        uint64_t End() const { return position + size; }
        bool Contains(uint64_t at) const { return at >= position && at < End(); }

        uint64_t position = 0;
        uint64_t size = 0;
        uint64_t usedSize = 0;  // up to the end of the last element that is no Void
    };

    /// A region and its new beginning; the Void that ends it need not be written whole.
    struct Rewrite {
        Region region;
        EbmlWriteBuffer bytes;
    };

    bool IndexSegment();
    bool IndexesAllListedTags();
    void MergeTags();
    MkvTag& GlobalTag(uint32_t targetTypeValue);

    uint64_t SegmentEnd() const;
    bool CanGrow() const;
    /// The end of the file, or of the Segment where a killed write left something behind it.
    uint64_t ContentEnd() const;
    bool EndsInLeftover();
    const MkvTopLevelEntry* FirstEntry(uint32_t id) const;
    template <class Predicate>
    Region FirstRun(Predicate isFree) const;
    Region OldTagsRegion() const;
    static Rewrite Fill(const Region& region, uint32_t id, Bytes data);
    std::optional<Rewrite> PlaceTags() const;
    std::optional<Rewrite> PlaceSeekHead(const Region& tags) const;
    bool CanBeFound(const Region& tags, const std::optional<Rewrite>& seekHead) const;

    bool WriteAt(uint64_t position, Bytes bytes);
    bool WriteBeyondEnd(uint64_t position, Bytes bytes);
    bool WriteSegmentSize(uint64_t growth);
    bool VoidOldElements(const Region& tags, const std::optional<Rewrite>& seekHead);

    iFile* m_file = nullptr;
    bool m_damaged = false;
    EbmlElementHead m_segment{MkvSegment::kId};
    std::vector<MkvTopLevelEntry> m_index;
    std::vector<MkvTags> m_tags;
    std::optional<MkvSeekHead> m_seekHead;  // the first of the file
    bool m_changed = false;
    bool m_leftover = false;
};

}  // namespace KvMetaData::Matroska

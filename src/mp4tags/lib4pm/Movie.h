// A movie box as read: its tracks and the four places where it may hold tags.
#pragma once

#include <optional>
#include <vector>

#include "mp4tags/lib4pm/ChapterBoxes.h"
#include "mp4tags/lib4pm/ItemList.h"
#include "mp4tags/lib4pm/MakerTags.h"
#include "mp4tags/lib4pm/Msmeta.h"
#include "mp4tags/lib4pm/ThreeGpp.h"
#include "mp4tags/lib4pm/Track.h"

namespace KvMetaData::lib4pm {

/// All boxes of one type, of which at most one was read. A save replaces that one and copies the others.
template <typename Content>
struct tag_source {
    std::vector<Bytes> boxes;
    std::optional<Content> content;
    size_t index_read = 0;    // the box that `content` came from
    bool unreadable = false;  // one of the boxes could not be read

    void add(const atom& box, std::optional<Content> read) {
        content = std::move(read);
        index_read = boxes.size();
        boxes.push_back(box.whole);
    }
};

struct movie_box {
    qrt::shared_bytes payload;  // everything below points into it
    uint32_t options = kReadEverything;

    movie_header header;
    std::vector<track_info> tracks;
    bool fragmented = false;
    bool has_user_data = false;

    tag_source<item_list_source> item_list;
    tag_source<maker_tag_data> maker;
    tag_source<msmeta_model> msmeta;
    source_3gpp user_data_3gpp;

    std::vector<chapter_entry> chapters;
    std::vector<Bytes> chapter_boxes;
    index_map index;

    /// The first source that has a field decides it.
    entry_map merged_tags() const;
    /// The maker's pictures win over those of the item list.
    const cover_list& merged_covers() const;
};

movie_box read_movie(qrt::shared_bytes payload, uint32_t options);

}  // namespace KvMetaData::lib4pm

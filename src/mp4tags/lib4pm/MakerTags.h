// The maker's own tag box, moov/udta/tags. It holds what the item list cannot: any number of values under any name,
// tags per chapter, and pictures of several kinds.
#pragma once

#include <optional>
#include <vector>

#include "mp4tags/lib4pm/Box.h"
#include "mp4tags/lib4pm/Fields.h"

namespace KvMetaData::lib4pm {

/// The reader refuses a box with a higher chapter number.
constexpr uint32_t kMaxSegmentChapter = 1000;

struct chapter_segment {
    uint32_t chapter = 0;
    entry_map entries;
};

struct maker_tag_data {
    entry_map entries;
    cover_list covers;
    std::vector<chapter_segment> segments;
    std::vector<Bytes> other_children;
};

/// Nothing when the box is malformed. The result points into `payload`.
std::optional<maker_tag_data> read_maker_tags_box(const qrt::shared_bytes& payload, uint32_t options);

void write_maker_tags_payload(const maker_tag_data& data, memory_writer& out);

}  // namespace KvMetaData::lib4pm

// The top-level boxes of a file, and where a relayout moves them.
#pragma once

#include <optional>
#include <vector>

#include "mp4tags/lib4pm/Box.h"

namespace KvMetaData::lib4pm {

/// The extended type is BE7ACFCB-97A9-42E8-9C71-999491E3AFAC.
constexpr box_key kXmpBox = uuid_key("\xBE\x7A\xCF\xCB"_box);
constexpr uint8_t kXmpUuidTail[kUuidTailSize] = {0x97, 0xA9, 0x42, 0xE8, 0x9C, 0x71,
                                                 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};

struct box_layout {
    box_key type;
    uint64_t source;
    uint64_t size;
    bool among_fragments = false;  // fragments count distances to each other, so nothing between them may go
    bool runs_to_end = false;      // its size field holds 0, as the last box of a file may have it
    uint64_t target = 0;

    uint64_t source_end() const { return source + size; }

    /// Where a box that runs to the end of the file is no longer the last, its size field takes its real size.
    ByteVector stated_size() const;
    /// Throws when that size does not fit the size field, before anything is written.
    void check_size_can_be_stated() const;

    /// A save writes these anew.
    bool is_superseded() const { return type == "moov"_box || type == kXmpBox; }
    bool is_replaceable_box() const { return !among_fragments && (is_superseded() || type == "free"_box); }
};

using box_layout_list = std::vector<box_layout>;

/// Throws when anything but zeros follows the last box, since a save would not keep it.
box_layout_list list_top_level_boxes(file_reader& file);

/// Where a byte of the old file lies in the new one, if it is kept.
std::optional<uint64_t> find_new_offset(const box_layout_list& layout, uint64_t offset);
uint64_t remap_offset(const box_layout_list& layout, uint64_t offset);

/// The whole box.
ByteVector load_box(file_reader& file, const box_layout& box);

}  // namespace KvMetaData::lib4pm

// The 3GPP user-data boxes: one box a tag, directly in moov/udta.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mp4tags/lib4pm/Box.h"
#include "mp4tags/lib4pm/Fields.h"

namespace KvMetaData::lib4pm {

/// The content of a `loci` box. The coordinates are 16.16 fixed-point numbers.
struct location_3gpp {
    std::string name;
    uint8_t role = 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t altitude = 0;
    std::string body = "earth";
    std::string notes;
};

struct stored_3gpp_box {
    atom box;
    bool readable;
};

struct source_3gpp {
    entry_map entries;
    std::vector<stored_3gpp_box> boxes;
    std::optional<location_3gpp> location;  // of the first `loci`
    Bytes album_track;                      // the optional byte behind the text of the first `albm`
};

bool is_3gpp_box(box_key type);

/// A malformed box adds no field.
void read_3gpp_box(source_3gpp& source, const atom& box);

/// For a 3GPP brand: a box for each field of the update, copied where the field does not change.
void write_3gpp_boxes(const source_3gpp& stored, const tag_update& update, memory_writer& out);

/// For other brands: the stored boxes but those of removed fields. A changed location is written, for no other box
/// could hold it.
void carry_over_3gpp_boxes(const source_3gpp& stored, const tag_update& update, memory_writer& out);

}  // namespace KvMetaData::lib4pm

// The msmeta box: a `uuid` child of `moov` that begins "USMT" and holds a table of typed items.
#pragma once

#include <optional>
#include <vector>

#include "mp4tags/lib4pm/Box.h"
#include "mp4tags/lib4pm/Fields.h"

namespace KvMetaData::lib4pm {

constexpr box_key kMsmetaBox = uuid_key("USMT"_box);

struct msmeta_item {
    uint32_t type;
    Bytes bytes;  // the whole item
};

struct msmeta_model {
    entry_map entries;
    std::vector<msmeta_item> items;
    Bytes mtdf;
    Bytes mtsm;
    std::vector<Bytes> other_children;
};

/// Nothing when the box is malformed. The result points into `payload`.
std::optional<msmeta_model> read_msmeta_box(Bytes payload);

/// Appends the box, unless it would be empty. Stored items are copied unless their field changes.
void write_msmeta_box(const msmeta_model& stored, const tag_update& update, memory_writer& out);

}  // namespace KvMetaData::lib4pm

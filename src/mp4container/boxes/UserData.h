// The movie's user data: chapters, the 'tags' box, 3GPP strings, QuickTime's entries, and the two item lists.
// Reading it is best effort. What it holds goes into the file's item store, whose values point into the file's bytes.
#pragma once

#include "mp4container/MetadataItems.h"
#include "mp4container/boxes/Fields.h"

namespace KvMetaData::Mp4 {

struct ChapterList {
    std::vector<ChapterEntry> entries;
};

/// Stands for a 'meta' box; its items are in the store.
struct MetaBox {
    bool wasRead = false;  // adding an item makes the object too, and that must not hide a box still to come
};

struct VxrmBox {
    uint32_t value = 1;
    std::array<uint8_t, 3> bytes{};
};

struct UserData {
    Slot<VxrmBox> vxrm;
    Slot<MetaBox> meta;
    Slot<ChapterList> chpl;
    uint64_t start = 0;  // of the box as it was found
    uint64_t size = 0;
};

Status ReadUserDataBox(ContainerFile& file, const BoxHeader& header, UserData& box);

Status ReadUdtaMetaBox(ContainerFile& file, const BoxHeader& header, MetaBox& box);
/// Writes nothing when no item of the item list has a value.
Status WriteUdtaMetaBox(BoxWriter& out, const MetaBox& box);
/// The item list whose items go by their index in a list of keys. It is never written.
Status ReadMovieMetaBox(ContainerFile& file, const BoxHeader& header, MetaBox& box);

/// The rest of the box, valid until the close; empty when it cannot be read.
Bytes KeepBody(ContainerFile& file, const BoxHeader& header);
/// Adds the item when it is new, and a binary value that is not copied and so must last until the close.
void AddItemWithValue(ContainerFile& file, std::string_view name, ItemKind kind, uint32_t itemValueType,
                      const MetadataValue& value);

}  // namespace KvMetaData::Mp4

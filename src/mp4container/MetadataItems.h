// The one store of a file's named metadata items, whatever box they came from, and its list of chapters.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "mp4container/Status.h"

namespace KvMetaData::Mp4 {

struct ContainerFile;

enum class ItemKind {
    ItemList = 0,  // the 'ilst' in the user data
    ThreeGpp = 1,  // 3GPP strings
    TagsBox = 2,
    UserData = 3,  // QuickTime's user data and the keyed items of the movie's 'meta'
};

struct MetadataValue {
    Bytes data;  // valid until the close; text comes with its terminator
    uint32_t type = 0;
};

struct MetadataItem {
    static constexpr uint32_t kWritable = 1, kBinary = 2, kFreeform = 4, kMovieLevel = 8;

    std::string name;
    ItemKind kind = ItemKind::ItemList;
    uint32_t valueType = 0;
    uint32_t flags = 0;
    std::vector<MetadataValue> values;
};

/// Items stay in the order of their arrival. Names are compared without regard to ASCII case.
class MetadataItemStore {
public:
    static constexpr size_t kMaxNameLength = 255;

    /// The item that is there already, if there is one. The reference lasts until the next change of the store.
    MetadataItem& Add(std::string_view name, ItemKind kind, uint32_t valueType, uint32_t flags);
    std::optional<size_t> IndexOf(std::string_view name, ItemKind kind) const;
    void Remove(std::string_view name, ItemKind kind);

    std::span<MetadataItem> Items() { return m_items; }
    std::span<const MetadataItem> Items() const { return m_items; }

private:
    std::vector<MetadataItem> m_items;
    std::map<std::pair<ItemKind, std::string>, size_t> m_indexes;
};

/// Also creates the boxes that the item belongs in. Adding an item twice is no failure.
Status ContainerAddMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind, uint32_t valueType,
                                uint32_t flags);
/// The same, giving the new item or the one that was there, or null when the file has no movie. The pointer lasts
/// until the next change of the items.
MetadataItem* ContainerEnsureMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind, uint32_t valueType,
                                          uint32_t flags);
/// Copies the data. Unless the item is binary, the last byte is taken for a terminator and becomes 0.
Status ContainerAddMetadataValue(ContainerFile& file, std::string_view name, ItemKind kind, Bytes data,
                                 uint32_t valueType = 0);
MetadataItem* ContainerFindMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind);
/// Status::End when there is no such item or value.
Status ContainerGetMetadataItem(const ContainerFile& file, std::string_view name, ItemKind kind, size_t valueIndex,
                                MetadataValue& value);
void ContainerRemoveMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind);
void ContainerFreeMetadataItems(ContainerFile& file);

class MetadataItemIterator {
public:
    explicit MetadataItemIterator(const ContainerFile& file) : m_file(file) {}

    /// Null after the last item.
    const MetadataItem* Next();

private:
    const ContainerFile& m_file;
    size_t m_index = 0;
};

struct ChapterEntry {
    uint64_t startTime = 0;  // as 'chpl' stores it
    std::string title;
};

Status ContainerAddChapter(ContainerFile& file, uint64_t startTime, std::string_view title);
Status ContainerGetChapter(const ContainerFile& file, size_t index, ChapterEntry& chapter);
void ContainerRemoveChapter(ContainerFile& file, size_t index);

}  // namespace KvMetaData::Mp4

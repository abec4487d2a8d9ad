/*
 * Keeps metadata items in a list in the order they were added, and finds them through a map from
 * kind and lower-cased name to list index. List and map must change together, which Add and Remove
 * see to. The functions around the store also create the boxes that an item's kind needs in the
 * tree, and copy values into memory that the file's Io holds. Chapters bypass the store and live
 * in the tree itself.
 */
#include "mp4container/MetadataItems.h"

#include "base/Ascii.h"
#include "base/Copy.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {
namespace {

std::string StoredName(std::string_view name) {
    // Without a zero, find gives npos and the length limit wins. Names that differ only beyond the
    // limit, or after a zero, therefore mean the same item.
    return std::string(name.substr(0, std::min(name.find('\0'), MetadataItemStore::kMaxNameLength)));
}

ChapterList* FindChapterList(const ContainerFile& file) {
    return Below(MovieGetBox<BoxId::Udta>(file.root), &UserData::chpl);
}

}  // namespace

MetadataItem& MetadataItemStore::Add(std::string_view name, ItemKind kind, uint32_t valueType, uint32_t flags) {
    std::string stored = StoredName(name);
    std::pair key{kind, Lowered(stored)};
    // The place that the search found is where a new item's key goes.
    const auto place = m_indexes.lower_bound(key);
    // An existing item is returned as it is: its value type, its flags and the spelling of its
    // name stay, and the new arguments are ignored.
    if (place != m_indexes.end() && place->first == key) return m_items[place->second];
    m_items.push_back({.name = std::move(stored), .kind = kind, .valueType = valueType, .flags = flags});
    m_indexes.emplace_hint(place, std::move(key), m_items.size() - 1);
    return m_items.back();
}

std::optional<size_t> MetadataItemStore::IndexOf(std::string_view name, ItemKind kind) const {
    const auto found = m_indexes.find({kind, Lowered(StoredName(name))});
    return found == m_indexes.end() ? std::nullopt : std::optional(found->second);
}

void MetadataItemStore::Remove(std::string_view name, ItemKind kind) {
    const auto removed = IndexOf(name, kind);
    if (!removed) return;
    m_indexes.erase({kind, Lowered(StoredName(name))});
    m_items.erase(m_items.begin() + ptrdiff_t(*removed));
    // The comparison counts as 0 or 1, so only indexes behind the removed one drop. Removing 1
    // from 0, 1, 2, 3 leaves 0, 1, 2. Pointers to items taken earlier no longer hold after the
    // shift.
    for (auto& [key, index] : m_indexes) index -= index > *removed;
}

Status ContainerAddMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind, uint32_t valueType,
                                uint32_t flags) {
    return ContainerEnsureMetadataItem(file, name, kind, valueType, flags) ? Status::Ok : Status::NotFound;
}

MetadataItem* ContainerEnsureMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind, uint32_t valueType,
                                          uint32_t flags) {
    Movie* movie = file.root.moov.get();
    if (!movie) return nullptr;
    // User data marked as movie level needs a meta box directly in the movie. Everything else goes
    // below udta, where item lists and the tags box need a meta box as well. This happens even if
    // the item already exists.
    if (kind == ItemKind::UserData && (flags & MetadataItem::kMovieLevel)) {
        Ensure(movie->meta);
    } else {
        UserData& userData = Ensure(movie->udta);
        if (kind == ItemKind::ItemList || kind == ItemKind::TagsBox) Ensure(userData.meta);
    }
    return &file.items.Add(name, kind, valueType, flags);
}

Status ContainerAddMetadataValue(ContainerFile& file, std::string_view name, ItemKind kind, Bytes data,
                                 uint32_t valueType) {
    MetadataItem* item = ContainerFindMetadataItem(file, name, kind);
    // Values are not given to unknown names, so the item has to be added first. Repeated calls
    // append further values to it.
    if (!item) return Status::NotFound;
    const bool isText = !(item->flags & MetadataItem::kBinary);
    // Text takes at least one byte, so an empty text becomes a lone zero. Otherwise the last byte
    // is set to zero in place and nothing is appended, so the caller's data must include its
    // terminator.
    const MutableBytes copy = file.io.Allocate(std::max<size_t>(data.size(), isText));
    CopyBytes(data, copy.data());
    if (isText) copy.back() = 0;
    item->values.push_back({copy, valueType});
    return Status::Ok;
}

MetadataItem* ContainerFindMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind) {
    const auto index = file.items.IndexOf(name, kind);
    return index ? &file.items.Items()[*index] : nullptr;
}

Status ContainerGetMetadataItem(const ContainerFile& file, std::string_view name, ItemKind kind, size_t valueIndex,
                                MetadataValue& value) {
    const auto index = file.items.IndexOf(name, kind);
    // A missing item and an index past the last value both give End, so a caller can count up from
    // 0 until then.
    if (!index) return Status::End;
    const std::vector<MetadataValue>& values = file.items.Items()[*index].values;
    if (valueIndex >= values.size()) return Status::End;
    value = values[valueIndex];
    return Status::Ok;
}

void ContainerRemoveMetadataItem(ContainerFile& file, std::string_view name, ItemKind kind) {
    file.items.Remove(name, kind);
}

void ContainerFreeMetadataItems(ContainerFile& file) {
    // Only the store is emptied; boxes that were created in the tree for its items remain.
    file.items = {};
}

const MetadataItem* MetadataItemIterator::Next() {
    // The index moves on as the item is returned. Removing that item before the next call makes
    // the iterator pass over the one that followed it.
    return m_index < m_file.items.Items().size() ? &m_file.items.Items()[m_index++] : nullptr;
}

Status ContainerAddChapter(ContainerFile& file, uint64_t startTime, std::string_view title) {
    if (!file.root.moov) return Status::NotFound;
    // Chapters keep the order of the calls: they are not sorted by time, and equal ones are not
    // merged. Titles are cut like item names.
    Ensure(Ensure(file.root.moov->udta).chpl).entries.push_back({startTime, StoredName(title)});
    return Status::Ok;
}

Status ContainerGetChapter(const ContainerFile& file, size_t index, ChapterEntry& chapter) {
    const ChapterList* list = FindChapterList(file);
    if (!list || index >= list->entries.size()) return Status::End;
    chapter = list->entries[index];
    return Status::Ok;
}

void ContainerRemoveChapter(ContainerFile& file, size_t index) {
    ChapterList* list = FindChapterList(file);
    // An index out of range is ignored. Later chapters move down by one, so several are best
    // removed from the back.
    if (list && index < list->entries.size()) list->entries.erase(list->entries.begin() + ptrdiff_t(index));
}

}  // namespace KvMetaData::Mp4

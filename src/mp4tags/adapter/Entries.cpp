// The operations on the entries of a file and of its chapters.
#include <algorithm>

#include "mp4tags/adapter/Handle.h"

namespace KvMetaData {
namespace {

using lib4pm::checked_at;

// Doubles as the fallback of Mp4TagFindChapterEntry, so there -1 stands both for a name that is
// not in the set and for a call that failed.
constexpr int32_t kNoEntry = -1;

// Gives the one editable set of a chapter, made from the model when first asked for. Getters come
// through here too, which is why the chapter functions take a handle that is not const. A chapter
// nobody asked for stays empty in chapterSets, and CommitModel passes over it.
Mp4ChapterSet& SetOf(Mp4TagHandle* handle, uint32_t chapter) {
    std::optional<Mp4ChapterSet>& set = checked_at(handle->chapterSets, chapter);
    // Flattening again on a later call would throw away the edits made so far. The new set starts
    // without edited names, so reading alone gives a save nothing to write.
    if (!set) set = Mp4ChapterSet{.entries = FlattenEntries(handle->model.get_chapter_tags(chapter))};
    return *set;
}

const Mp4TagEntry& EntryOf(const Mp4TagEntrySet& entries, uint32_t entry) {
    return *checked_at(entries, entry);
}

const Mp4TagEntry& EntryOf(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry) {
    return EntryOf(SetOf(handle, chapter).entries, entry);
}

// Every change to an entry has to pass through here or record the name itself, because a save
// looks only at editedNames: a name still found in the set is written, one no longer found is
// removed.
Mp4TagEntry& Edit(Mp4ChapterSet& set, size_t entry) {
    Mp4TagEntry& edited = *checked_at(set.entries, entry);
    set.editedNames.insert(edited.name);
    return edited;
}

int32_t IndexOf(const Mp4TagEntrySet& entries, const char* name) {
    const size_t found = FindEntryIndex(entries, qrt::view_of(name));
    return found < entries.size() ? static_cast<int32_t>(found) : kNoEntry;
}

// Replaces all values of the entry with a single one, or adds the entry. Since the search ignores
// case, setting "TITLE" where "Title" exists changes that entry and keeps its spelling.
void SetValue(Mp4ChapterSet& set, const char* name, const char* value, bool userTag) {
    const size_t found = FindEntryIndex(set.entries, qrt::view_of(name));
    // The new entry lands at the index the search returned: with 3 entries a miss gives 3, and
    // after the push index 3 is the new entry, so the line below serves both cases.
    if (found == set.entries.size())
        set.entries.push_back(std::make_unique<Mp4TagEntry>(Mp4TagEntry{.name = qrt::dup_text(name)}));
    Edit(set, found).entry = {.user_tag = userTag, .values = {qrt::dup_text(value)}};
}

}  // namespace

// Copies names and fields, so edits to the result leave the model alone. The map's order becomes
// the index order that callers use.
Mp4TagEntrySet FlattenEntries(const lib4pm::entry_map& fields) {
    Mp4TagEntrySet entries;
    entries.reserve(fields.size());
    for (const auto& [name, field] : fields) entries.push_back(std::make_unique<Mp4TagEntry>(Mp4TagEntry{name, field}));
    return entries;
}

size_t FindEntryIndex(const Mp4TagEntrySet& entries, std::string_view name) {
    const auto found = std::ranges::find_if(
        entries, [&](const std::unique_ptr<Mp4TagEntry>& entry) { return qrt::equal_nocase(entry->name, name); });
    // A miss leaves the iterator at the end, which makes the result the size of the set.
    return static_cast<size_t>(found - entries.begin());
}

const Mp4TagEntry* FindEntry(const Mp4TagEntrySet& entries, std::string_view name) {
    const size_t found = FindEntryIndex(entries, name);
    return found < entries.size() ? entries[found].get() : nullptr;
}

// The file getters read fileEntries, which is filled at opening; neither edits to set 0 nor a save
// changes it.
uint32_t Mp4TagGetEntryCount(const Mp4TagHandle* handle) {
    return static_cast<uint32_t>(handle->fileEntries.size());
}

const char* Mp4TagGetEntryName(const Mp4TagHandle* handle, uint32_t entry) {
    // EntryOf returns a reference, so the pointer leads into the handle's own entry and not into a
    // temporary.
    return Mp4TagResultOr<const char*>(nullptr, [&] { return EntryOf(handle->fileEntries, entry).name.c_str(); });
}

int32_t Mp4TagFindEntry(const Mp4TagHandle* handle, const char* name) {
    return IndexOf(handle->fileEntries, name);
}

uint32_t Mp4TagGetValueCount(const Mp4TagHandle* handle, uint32_t entry) {
    // The type of the fallback decides the result type, so the size is narrowed to uint32_t here.
    return Mp4TagResultOr(0u, [&] { return EntryOf(handle->fileEntries, entry).entry.values.size(); });
}

const char* Mp4TagGetValue(const Mp4TagHandle* handle, uint32_t entry, uint32_t value) {
    return Mp4TagResultOr<const char*>(
        nullptr, [&] { return checked_at(EntryOf(handle->fileEntries, entry).entry.values, value).c_str(); });
}

bool Mp4TagIsUserTag(const Mp4TagHandle* handle, uint32_t entry) {
    return Mp4TagResultOr(false, [&] { return EntryOf(handle->fileEntries, entry).entry.user_tag; });
}

uint32_t Mp4TagGetChapterCount(const Mp4TagHandle* handle) {
    return static_cast<uint32_t>(handle->model.get_chapter_count());
}

double Mp4TagGetChapterDuration(const Mp4TagHandle* handle, uint32_t chapter) {
    // A chapter from 12.5 to 20.0 seconds gives 7.5.
    return Mp4TagResultOr(0.0, [&] {
        return handle->model.get_chapter_end_seconds(chapter) - handle->model.get_chapter_start_seconds(chapter);
    });
}

uint32_t Mp4TagGetChapterEntryCount(Mp4TagHandle* handle, uint32_t chapter) {
    return Mp4TagResultOr(0u, [&] { return SetOf(handle, chapter).entries.size(); });
}

const char* Mp4TagGetChapterEntryName(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry) {
    return Mp4TagResultOr<const char*>(nullptr, [&] { return EntryOf(handle, chapter, entry).name.c_str(); });
}

int32_t Mp4TagFindChapterEntry(Mp4TagHandle* handle, uint32_t chapter, const char* name) {
    return Mp4TagResultOr(kNoEntry, [&] { return IndexOf(SetOf(handle, chapter).entries, name); });
}

uint32_t Mp4TagGetChapterValueCount(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry) {
    return Mp4TagResultOr(0u, [&] { return EntryOf(handle, chapter, entry).entry.values.size(); });
}

const char* Mp4TagGetChapterValue(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry, uint32_t value) {
    return Mp4TagResultOr<const char*>(
        nullptr, [&] { return checked_at(EntryOf(handle, chapter, entry).entry.values, value).c_str(); });
}

bool Mp4TagIsChapterUserTag(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry) {
    return Mp4TagResultOr(false, [&] { return EntryOf(handle, chapter, entry).entry.user_tag; });
}

// The unnamed parameter is ignored. The set is fetched inside the lambda, so that an exception
// from there also becomes a result of 1.
int32_t Mp4TagSetChapterValue(Mp4TagHandle* handle, uint32_t chapter, const char* name, const char* value, uint32_t,
                              char* error) {
    return Mp4TagStatus(error, [&] { SetValue(SetOf(handle, chapter), name, value, true); });
}

// Setting a name here that was set as a user tag before turns the flag off, as the whole entry is
// replaced.
int32_t Mp4TagSetChapterTechnicalValue(Mp4TagHandle* handle, uint32_t chapter, const char* name, const char* value,
                                       uint32_t, char* error) {
    return Mp4TagStatus(error, [&] { SetValue(SetOf(handle, chapter), name, value, false); });
}

// Takes an index and so needs an existing entry, whereas Mp4TagSetChapterValue creates a missing
// one.
int32_t Mp4TagAddValue(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry, const char* value, char* error) {
    return Mp4TagStatus(
        error, [&] { lib4pm::append_field_value(Edit(SetOf(handle, chapter), entry).entry, qrt::dup_text(value)); });
}

int32_t Mp4TagRemoveChapterEntry(Mp4TagHandle* handle, uint32_t chapter, uint32_t entry, char* error) {
    return Mp4TagStatus(error, [&] {
        Mp4ChapterSet& set = SetOf(handle, chapter);
        // Must come before the erase, while the entry still has its name to record; it also puts
        // the index through checked_at, which the iterator arithmetic below does not do.
        Edit(set, entry);
        // Later entries move down by one: after removing entry 1 of 3, the former entry 2 is entry
        // 1.
        set.entries.erase(set.entries.begin() + entry);
    });
}

int32_t Mp4TagClearChapter(Mp4TagHandle* handle, uint32_t chapter, char* error) {
    return Mp4TagStatus(error, [&] {
        Mp4ChapterSet& set = SetOf(handle, chapter);
        // Without these names the save would not know what to remove, and the old tags would stay
        // in the file.
        for (const auto& entry : set.entries) set.editedNames.insert(entry->name);
        set.entries.clear();
    });
}

}  // namespace KvMetaData

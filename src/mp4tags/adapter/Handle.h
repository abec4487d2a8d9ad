// What stands behind a tag handle, and how its operations turn exceptions into results.
#pragma once

#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "mp4tags/adapter/Mp4Tag.h"
#include "mp4tags/lib4pm/Mp4File.h"
#include "platform/File.h"

namespace KvMetaData {

struct Mp4TagEntry {
    std::string name;
    lib4pm::meta_entry entry;
};

/// An entry keeps its place in memory while the set around it changes, so that the texts handed out stay valid.
using Mp4TagEntrySet = std::vector<std::unique_ptr<Mp4TagEntry>>;

Mp4TagEntrySet FlattenEntries(const lib4pm::entry_map& fields);

/// The first entry of that name, or the size of the set.
size_t FindEntryIndex(const Mp4TagEntrySet& entries, std::string_view name);

/// Null when the set has no such entry.
const Mp4TagEntry* FindEntry(const Mp4TagEntrySet& entries, std::string_view name);

struct Mp4ChapterSet {
    Mp4TagEntrySet entries;
    std::set<std::string, qrt::less_nocase> editedNames;  // a save passes on these and no others
};

struct Mp4TagHandle {
    std::unique_ptr<lib4pm::file_reader_writer> source;  // over one of these:
    IStream* stream = nullptr;
    CFile file;
    std::u16string path;  // of the file, also for the name of a copy that a save keeps
    lib4pm::mp4_file model;
    Mp4TagEntrySet fileEntries;
    std::vector<std::optional<Mp4ChapterSet>> chapterSets;  // each made when first asked for
};

/// A rewrite failed and the old content could not be put back: the new one stays in the temporary folder.
struct exception_copy_kept : std::runtime_error {
    explicit exception_copy_kept(const std::string& path) : std::runtime_error("new content kept as " + path) {}
};

/// Keeps the failure's result code for `Mp4TagLastFailure`.
void NoteMp4TagFailure(const std::exception& failure) noexcept;

template <typename Operation>
int32_t Mp4TagStatus(char* error, Operation operation) {
    try {
        operation();
        return 0;
    } catch (const std::exception& failure) {
        NoteMp4TagFailure(failure);
        if (error) error[qrt::view_of(failure.what()).copy(error, kMp4TagErrorSize - 1)] = '\0';
        return 1;
    }
}

template <typename Result, typename Operation>
Result Mp4TagResultOr(Result fallback, Operation operation) {
    Mp4TagStatus(nullptr, [&] { fallback = static_cast<Result>(operation()); });
    return fallback;
}

}  // namespace KvMetaData

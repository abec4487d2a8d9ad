// Testing, listing, creating and deleting files and folders.
#pragma once

#include "platform/Folder.h"

namespace KvMetaData {

/// Folders count too.
bool FileExists(std::u16string_view path);

/// Walks the entries that match a path whose last component may hold "*" and "?". Results are system error numbers.
class CWin32FindDataIterator {
public:
    /// Error 2 when nothing matches.
    DWORD First(std::u16string_view pattern);
    /// Error 1 before a successful `First`.
    DWORD Next(bool* hasResult);
    /// The entry that `Next` last found.
    bool GetFindData(const FolderEntry** entry) const;
    void Close();

private:
    bool m_started = false;
    std::vector<FolderEntry> m_matches;
    size_t m_taken = 0;
};

struct DirectoryListing {
    std::u16string_view pattern = u"*";
    bool includeDots = false;
    bool prefixWithFolder = false;
    bool recursive = false;  // into the folders that match, and never through a symbolic link
};

/// Appends the names that match; a folder that cannot be read has none.
HRESULT EnumerateDirectory(std::u16string_view folder, const DirectoryListing& listing,
                           std::vector<std::u16string>& names);

/// Creates the folder and every missing one above it. E_FAIL when a file is in the way.
HRESULT CreateDirectoryTree(std::u16string_view path);
/// Deletes a file or a tree. E_INVALIDARG for a path of under four characters or a folder of the system.
HRESULT DeletePathPermanently(std::u16string_view path);

}  // namespace KvMetaData

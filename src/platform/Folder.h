// Looking at, listing, making and deleting folders.
#pragma once

#include <string>
#include <vector>

#include "KvMetaData/Types.h"

namespace KvMetaData {

enum class EntryKind { Missing, File, Folder };

/// Follows symbolic links.
EntryKind KindOfPath(std::u16string_view path);

struct FolderEntry {
    std::u16string name;
    bool isFolder = false;  // never for a symbolic link
};

/// All entries, "." and ".." included, in ordinal order.
HRESULT ListFolder(std::u16string_view folder, std::vector<FolderEntry>& entries);
/// "*" stands for any run of characters and "?" for one; ASCII case is ignored.
bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern);

std::u16string CurrentFolder();
HRESULT MakeFolder(std::u16string_view path);
/// Removes a file or a whole tree; a symbolic link is removed, not followed.
HRESULT RemoveTree(std::u16string_view path);
/// Whether the absolute path, with the links above it resolved, is the root or one of the system's own folders.
bool IsSystemFolder(std::u16string_view path);

}  // namespace KvMetaData

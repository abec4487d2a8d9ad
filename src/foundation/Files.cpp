#include "foundation/Files.h"

#include "foundation/Paths.h"
#include "platform/FileName.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr size_t kShortestDeletablePath = 4;

/// A POSIX path made absolute the way the file system reads it; other forms stay as they are.
std::u16string Resolved(std::u16string_view path) {
    if (FormOfPath(path) != PathForm::Posix) return std::u16string(path);
    return CanonicalizePath(FileNameToText(AbsolutePath(TextToFileName(path))));
}

}  // namespace

bool FileExists(std::u16string_view path) {
    return KindOfPath(path) != EntryKind::Missing;
}

DWORD CWin32FindDataIterator::First(std::u16string_view pattern) {
    Close();
    const std::u16string_view name = LastComponentOf(pattern);
    const std::u16string_view folder = pattern.substr(0, pattern.size() - name.size());
    const HRESULT listed = ListFolder(folder.empty() ? u"." : folder, m_matches);
    if (FAILED(listed)) return DWORD(listed) & 0xFFFF;
    std::erase_if(m_matches, [name](const FolderEntry& entry) { return !MatchesWildcard(entry.name, name); });
    m_started = !m_matches.empty();
    return m_started ? 0 : ERROR_FILE_NOT_FOUND;
}

DWORD CWin32FindDataIterator::Next(bool* hasResult) {
    if (!hasResult) return ERROR_INVALID_PARAMETER;
    if (!m_started) return ERROR_INVALID_FUNCTION;
    *hasResult = ++m_taken <= m_matches.size();
    return 0;
}

bool CWin32FindDataIterator::GetFindData(const FolderEntry** entry) const {
    if (!entry || m_taken == 0 || m_taken > m_matches.size()) return false;
    *entry = &m_matches[m_taken - 1];
    return true;
}

void CWin32FindDataIterator::Close() {
    *this = {};
}

HRESULT EnumerateDirectory(std::u16string_view folder, const DirectoryListing& listing,
                           std::vector<std::u16string>& names) {
    std::u16string prefix(folder);
    AddTrailingSlash(prefix);
    std::vector<FolderEntry> entries;
    if (FAILED(ListFolder(prefix, entries))) return S_OK;
    for (const FolderEntry& entry : entries) {
        const bool isDots = entry.name == u"." || entry.name == u"..";
        if (!MatchesWildcard(entry.name, listing.pattern) || (isDots && !listing.includeDots)) continue;
        names.push_back(listing.prefixWithFolder ? prefix + entry.name : entry.name);
        if (listing.recursive && entry.isFolder && !isDots) EnumerateDirectory(prefix + entry.name, listing, names);
    }
    return S_OK;
}

HRESULT CreateDirectoryTree(std::u16string_view path) {
    if (path.empty()) return E_INVALIDARG;
    const std::u16string folder = Resolved(path);
    const EntryKind kind = KindOfPath(folder);
    if (kind != EntryKind::Missing) return kind == EntryKind::Folder ? S_OK : E_FAIL;
    const std::u16string parent = GetParentPath(folder);
    const HRESULT result = parent.empty() || !folder.starts_with(u'/') ? S_OK : CreateDirectoryTree(parent);
    return FAILED(result) ? result : MakeFolder(folder);
}

HRESULT DeletePathPermanently(std::u16string_view path) {
    if (path.size() < kShortestDeletablePath || path.find(u'\0') != path.npos) return E_INVALIDARG;
    const std::u16string target = Resolved(path);
    if (IsRelativePath(target) || IsSystemFolder(target)) return E_INVALIDARG;
    return RemoveTree(target);
}

}  // namespace KvMetaData

#include "platform/Folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/Ascii.h"
#include "base/Table.h"
#include "platform/File.h"
#include "platform/FileName.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

namespace fs = std::filesystem;

constexpr HRESULT kNoSuchPath = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);

constexpr std::string_view kSystemFolders[] = {
    "/",    "/bin",  "/boot", "/dev", "/etc", "/home", "/lib",     "/lib64",   "/opt",       "/proc",     "/root",
    "/run", "/sbin", "/srv",  "/sys", "/tmp", "/usr",  "/usr/bin", "/usr/lib", "/usr/lib64", "/usr/sbin", "/var",
};

}  // namespace

EntryKind KindOfPath(std::u16string_view path) {
    const auto native = NativePath(path);
    struct stat facts {};
    if (!native || stat(native->c_str(), &facts) != 0) return EntryKind::Missing;
    return S_ISDIR(facts.st_mode) ? EntryKind::Folder : EntryKind::File;
}

HRESULT ListFolder(std::u16string_view folder, std::vector<FolderEntry>& entries) {
    const auto native = NativePath(folder);
    if (!native) return kNoSuchPath;
    entries = {{u".", true}, {u"..", true}};
    std::error_code error;
    for (fs::directory_iterator entry(*native, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        std::error_code gone;
        entries.push_back(
            {FileNameToText(entry->path().filename().native()), !entry->is_symlink(gone) && entry->is_directory(gone)});
    }
    std::ranges::sort(entries, {}, &FolderEntry::name);
    if (!error) return S_OK;
    return error.value() == ENOENT ? kNoSuchPath : ResultOfErrno(error.value());
}

bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
    size_t at = 0;
    size_t behindStar = pattern.npos;
    size_t starEnd = 0;  // how far into the name the last star reaches
    for (size_t i = 0; i < name.size();) {
        if (at < pattern.size() && pattern[at] == u'*') {
            behindStar = ++at;
            starEnd = i;
        } else if (at < pattern.size() && (pattern[at] == u'?' || ToLowerAscii(pattern[at]) == ToLowerAscii(name[i]))) {
            ++at;
            ++i;
        } else if (behindStar != pattern.npos) {
            at = behindStar;
            i = ++starEnd;
        } else {
            return false;
        }
    }
    return pattern.find_first_not_of(u'*', at) == pattern.npos;
}

std::u16string CurrentFolder() {
    std::error_code error;
    return FileNameToText(fs::current_path(error).native());
}

HRESULT MakeFolder(std::u16string_view path) {
    const auto native = NativePath(path);
    if (!native) return kNoSuchPath;
    return mkdir(native->c_str(), 0777) == 0 ? S_OK : ResultOfErrno(errno);
}

HRESULT RemoveTree(std::u16string_view path) {
    const auto native = NativePath(path);
    if (!native) return kNoSuchPath;
    std::error_code error;
    const bool removedAny = fs::remove_all(*native, error) != 0;
    return error ? ResultOfErrno(error.value()) : removedAny ? S_OK : ResultOfErrno(ENOENT);
}

bool IsSystemFolder(std::u16string_view path) {
    const fs::path native = TextToFileName(path);
    const fs::path resolved = fs::path(RealPath(native.parent_path())) / native.filename();
    return Contains(kSystemFolders, native.native()) || Contains(kSystemFolders, resolved.native());
}

}  // namespace KvMetaData

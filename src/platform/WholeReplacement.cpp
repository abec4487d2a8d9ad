#include "platform/WholeReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "KvMetaData/Types.h"
#include "platform/FileName.h"
#include "platform/StreamBase.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kCopyBlockSize = 1 * MiB;

/// What the sample host looks for in the temporary folder when a write names a kept copy.
constexpr std::string_view kKeptCopyPrefix = "asl-";

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder;
}

/// Makes the entries of the folder that holds `path` durable, as a rename into it needs. Some file systems cannot
/// sync a folder, and need not.
HRESULT SyncFolderOf(const std::string& path) {
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return ResultOfErrno(errno);
    const int synced = fsync(folder);
    const int error = errno;
    close(folder);
    return synced == 0 || error == EINVAL ? S_OK : ResultOfErrno(error);
}

/// Whether the new file can take the target's place by a rename that keeps all that makes it that file: the target has
/// one name, and the new file lies on its disk in a folder that may be changed, and can be given its owner and group.
bool IsRenamedOver(const struct stat& target, const std::string& targetPath, const std::string& replacement) {
    struct stat facts {};
    const bool mayOwn = geteuid() == 0 || (target.st_uid == geteuid() && group_member(target.st_gid));
    return target.st_nlink == 1 && mayOwn && stat(replacement.c_str(), &facts) == 0 && facts.st_dev == target.st_dev &&
           access(FolderOf(targetPath).c_str(), W_OK) == 0;
}

/// Renames the finished new file over the target, the old one kept under a second name until the folder is synced, so
/// that a failure can put it back; where it cannot, the target has the new content.
HRESULT RenameOver(const std::string& replacement, const std::string& target) {
    CFile file;
    HRESULT result = file.Open(FileNameToText(replacement), CFile::Mode::Read);
    if (SUCCEEDED(result)) {
        if (const auto facts = FileFacts::Of(target)) facts->GiveTo(file.Descriptor());
        result = file.Flush();  // before it has the name, which must never lead to a file not yet on the disk
    }
    if (FAILED(result)) return result;
    const std::string old = replacement + ".old";
    const bool oldKept = link(target.c_str(), old.c_str()) == 0;
    if (rename(replacement.c_str(), target.c_str()) != 0) {
        result = ResultOfErrno(errno);
    } else if (result = SyncFolderOf(target); FAILED(result) && oldKept) {
        rename(old.c_str(), target.c_str());
    }
    if (oldKept) unlink(old.c_str());
    return result;
}

/// A path by which a file without a name can be opened once more.
std::string PathOfDescriptor(const CFile& file) {
    return "/proc/self/fd/" + std::to_string(file.Descriptor());
}

/// The old content of a file, whole and on the disk in the temporary folder under a name that the host can tell, for as
/// long as it lives or until it is kept.
class OldContent {
public:
    OldContent() = default;
    OldContent(const OldContent&) = delete;
    ~OldContent() {
        if (!m_path.empty()) unlink(m_path.c_str());
    }

    /// It has no name until it is whole and on the disk.
    HRESULT Copy(const std::string& target) {
        CFile old;
        HRESULT result = old.Open(FileNameToText(target), CFile::Mode::Read);
        if (SUCCEEDED(result)) result = m_file.OpenTemporary(kKeptCopyPrefix);
        if (SUCCEEDED(result)) result = WriteOver(old, PathOfDescriptor(m_file));
        if (SUCCEEDED(result)) result = KeepAsTemporary(m_file, PrefixOf(target), m_path);
        return result;
    }

    const CFile& File() const { return m_file; }
    void Keep() { m_path.clear(); }

private:
    static std::string PrefixOf(const std::string& target) {
        return std::string(kKeptCopyPrefix) + std::filesystem::path(target).filename().string() + '-';
    }

    CFile m_file;
    std::string m_path;
};

/// Writes the new file over the target, which keeps its place and every name, while its old content is kept.
HRESULT WriteOverKeepingOld(const std::string& replacement, const std::string& target) {
    CFile source;
    HRESULT result = source.Open(FileNameToText(replacement), CFile::Mode::Read);
    OldContent old;
    if (SUCCEEDED(result)) result = old.Copy(target);
    if (FAILED(result)) return result;  // and the target is as it was
    result = WriteOver(source, target);
    if (SUCCEEDED(result) || SUCCEEDED(WriteOver(old.File(), target))) return result;
    old.Keep();
    return KV_E_KEPT_OLD_COPY;
}

}  // namespace

std::unique_ptr<PrivateFolder> WorkFolderFor(const std::string& target) {
    auto folder = std::make_unique<PrivateFolder>(target);
    if (folder->Path().empty()) folder = std::make_unique<PrivateFolder>(TemporaryFolder() + "/work");
    return folder;
}

HRESULT PutWholeInPlace(const std::string& replacement, const std::string& target) {
    struct stat facts {};
    HRESULT result = stat(target.c_str(), &facts) == 0 ? S_OK : ResultOfErrno(errno);
    if (SUCCEEDED(result) && IsRenamedOver(facts, target, replacement)) {
        result = RenameOver(replacement, target);
    } else if (SUCCEEDED(result)) {
        result = WriteOverKeepingOld(replacement, target);
    }
    unlink(replacement.c_str());
    return result;
}

HRESULT CopyStreamRange(IStream& from, uint64_t begin, uint64_t count, const CFile& to, uint64_t at) {
    ByteVector buffer(std::min(count, kCopyBlockSize));
    HRESULT result = S_OK;
    for (uint64_t done = 0; SUCCEEDED(result) && done < count; done += buffer.size()) {
        const MutableBytes block(buffer.data(), std::min<uint64_t>(buffer.size(), count - done));
        result = ReadWholeAt(from, begin + done, block);
        if (SUCCEEDED(result)) result = to.WriteAt(at + done, block);
    }
    return result;
}

HRESULT RewriteWhole(const std::string& target, const std::function<HRESULT(const CFile&)>& fill) {
    const auto folder = WorkFolderFor(target);
    if (folder->Path().empty()) return ResultOfErrno(errno);
    const std::string path = folder->Path() + "/new";
    CFile file;
    HRESULT result = file.Open(FileNameToText(path), CFile::Mode::CreateNew, kPrivateFileAccess);
    if (SUCCEEDED(result)) result = fill(file);
    file.Close();
    return SUCCEEDED(result) ? PutWholeInPlace(path, target) : result;
}

}  // namespace KvMetaData

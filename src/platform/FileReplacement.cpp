#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <tuple>

#include "platform/FileName.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kLeftoverPrefix = ".kv";
constexpr std::string_view kFileExtension = ".tmp";
constexpr std::string_view kFolderExtension = ".work";
constexpr uint64_t kCopyBlockSize = 1 * MiB;

std::optional<struct stat> FactsOf(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? std::optional(facts) : std::nullopt;
}

/// The names of the file's extended attributes that this process may read, each ended by a zero.
std::string AttributeNamesOf(const std::string& path) {
    std::string names;
    for (ssize_t size = listxattr(path.c_str(), nullptr, 0); size > 0; size = listxattr(path.c_str(), nullptr, 0)) {
        names.resize(size_t(size));
        size = listxattr(path.c_str(), names.data(), names.size());
        if (size >= 0) return names.substr(0, size_t(size));
        if (errno != ERANGE) break;  // else the list grew meanwhile
    }
    return {};
}

std::optional<std::string> AttributeOf(const std::string& path, const char* name) {
    std::string value;
    for (ssize_t size = getxattr(path.c_str(), name, nullptr, 0); size >= 0;
         size = getxattr(path.c_str(), name, nullptr, 0)) {
        value.resize(size_t(size));
        size = getxattr(path.c_str(), name, value.data(), value.size());
        if (size >= 0) return value.substr(0, size_t(size));
        if (errno != ERANGE) break;
    }
    return std::nullopt;
}

std::vector<FileAttribute> AttributesOf(const std::string& path) {
    std::vector<FileAttribute> attributes;
    const std::string names = AttributeNamesOf(path);
    for (size_t begin = 0, end = 0; begin < names.size(); begin = end + 1) {
        end = names.find('\0', begin);
        if (end == names.npos) end = names.size();
        std::string name = names.substr(begin, end - begin);
        if (auto value = AttributeOf(path, name.c_str())) attributes.push_back({std::move(name), std::move(*value)});
    }
    return attributes;
}

}  // namespace

std::optional<FileFacts> FileFacts::Of(const std::string& path) {
    auto status = FactsOf(path);
    if (!status) return std::nullopt;
    return FileFacts{*status, AttributesOf(path)};
}

/// The owner first, since a change of owner drops attributes that grant privileges; the access lists last, since
/// they hold the mode's bits as well.
void FileFacts::GiveTo(int descriptor) const {
    if (fchown(descriptor, status.st_uid, status.st_gid) != 0)
        std::ignore = fchown(descriptor, uid_t(-1), status.st_gid);
    fchmod(descriptor, status.st_mode & ALLPERMS);
    // Those of a namespace that this process may not set (trusted., security.) stay behind, as a copy by hand would.
    for (const FileAttribute& attribute : attributes) {
        fsetxattr(descriptor, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0);
    }
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
}

std::string UnusedNameBeside(const std::string& path, std::string_view extension) {
    return FolderOf(path) + '/' + std::string(kLeftoverPrefix) + std::to_string(std::random_device()()) +
           std::string(extension);
}

/// As `UnusedNameBeside` makes them.
bool IsLeftoverName(std::string_view name) {
    if (!name.starts_with(kLeftoverPrefix)) return false;
    name.remove_prefix(kLeftoverPrefix.size());
    const size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == name.npos) return false;
    name.remove_prefix(digits);
    return name == kFileExtension || name == kFolderExtension;
}

/// Whatever a killed process left in `folder`: its own files and folders, which no live writer holds locked.
void RemoveLeftovers(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!IsLeftoverName(entry->path().filename().native())) continue;
        const int descriptor = open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (descriptor < 0) continue;
        struct stat facts {};
        if (fstat(descriptor, &facts) == 0 && facts.st_uid == geteuid() && flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
        close(descriptor);
    }
}

/// The first `size` bytes of `source` over those of `target`.
HRESULT CopyContent(const CFile& source, const CFile& target, uint64_t size) {
    ByteVector buffer(std::min(size, kCopyBlockSize));
    HRESULT result = S_OK;
    for (uint64_t done = 0; SUCCEEDED(result) && done < size; done += buffer.size()) {
        const MutableBytes block(buffer.data(), std::min<uint64_t>(buffer.size(), size - done));
        result = source.ReadWholeAt(done, block);
        if (SUCCEEDED(result)) result = target.WriteAt(done, block);
    }
    return result;
}

/// Writes all of `source` over the file at `target`, which keeps its place and all its names. Its room is taken first,
/// and given back when the copy fails, so that nothing is left appended to the file.
HRESULT CopyOver(const CFile& source, const std::string& target) {
    CFile file;
    STATSTG from{};
    STATSTG to{};
    HRESULT result = file.Open(FileNameToText(target), CFile::Mode::Overwrite);
    if (SUCCEEDED(result)) result = source.Stat(from);
    if (SUCCEEDED(result)) result = file.Stat(to);
    const bool grows = SUCCEEDED(result) && from.cbSize > to.cbSize;
    if (grows) result = file.SetSize(from.cbSize);
    if (SUCCEEDED(result)) result = CopyContent(source, file, from.cbSize);
    if (FAILED(result) && grows) std::ignore = file.SetSize(to.cbSize);
    if (SUCCEEDED(result) && from.cbSize < to.cbSize) result = file.SetSize(from.cbSize);
    return SUCCEEDED(result) ? file.Flush() : result;
}

/// A copy under a new name, for a file system that cannot give a name to a file without one.
HRESULT CopyToTemporary(const CFile& file, std::string_view prefix, std::string& path) {
    CFile copy;
    STATSTG status{};
    std::string name;
    HRESULT result = file.Stat(status);
    if (SUCCEEDED(result)) result = copy.CreateTemporary(prefix, name);
    if (SUCCEEDED(result)) result = CopyContent(file, copy, status.cbSize);
    if (SUCCEEDED(result)) result = copy.Flush();
    if (FAILED(result) && !name.empty()) unlink(name.c_str());
    if (SUCCEEDED(result)) path = std::move(name);
    return result;
}

/// Whether a file that had `facts` is written over rather than replaced, so that all of its hard links see the change.
bool IsWrittenOver(const std::optional<FileFacts>& facts) {
    return facts && facts->status.st_nlink > 1;
}

/// Puts the complete `file`, which has the name `name` and is on the disk, in the place of `target`, which had
/// `facts` when the write began. A rename is on the disk when the folder is; a folder that cannot be synced leaves the
/// name with the old file or the new one, either whole, so that is no failure of the write.
HRESULT TakePlace(const CFile& file, const std::string& name, const std::string& target,
                  const std::optional<FileFacts>& facts) {
    if (IsWrittenOver(facts)) return CopyOver(file, target);
    if (rename(name.c_str(), target.c_str()) != 0) return ResultOfErrno(errno);
    std::ignore = SyncFolder(FolderOf(target));
    return S_OK;
}

std::string ResolvedTarget(const std::string& path) {
    std::string real = RealPath(path);
    return real.empty() ? path : real;
}

}  // namespace

CReplacementFile::CReplacementFile(std::string target)
    : m_target(std::move(target)), m_before(FileFacts::Of(m_target)) {}

CReplacementFile::~CReplacementFile() {
    if (!m_name.empty()) unlink(m_name.c_str());
}

/// Without a name until it is complete, where the file system allows that, and else under one that marks it as a
/// leftover should this process be killed. A file that replaces another is private until it has that one's facts.
HRESULT CReplacementFile::Create() {
    const unsigned access = m_before ? kPrivateFileAccess : kNewFileAccess;
    HRESULT result = m_file.OpenUnnamed(FolderOf(m_target), access);
    if (FAILED(result)) {
        std::string name = UnusedNameBeside(m_target, kFileExtension);
        result = m_file.Open(FileNameToText(name), CFile::Mode::CreateNew, access);
        if (SUCCEEDED(result)) m_name = std::move(name);
    }
    if (SUCCEEDED(result) && m_before) m_before->GiveTo(m_file.Descriptor());
    return result;
}

bool CReplacementFile::IsRenamedWithAllFacts() const {
    struct stat now {};
    if (!m_before || IsWrittenOver(m_before) || fstat(m_file.Descriptor(), &now) != 0) return false;
    const struct stat& before = m_before->status;
    const auto isGiven = [&](const FileAttribute& attribute) {
        std::string value(attribute.value.size(), '\0');
        const ssize_t size = fgetxattr(m_file.Descriptor(), attribute.name.c_str(), value.data(), value.size());
        return size == ssize_t(value.size()) && value == attribute.value;
    };
    return now.st_uid == before.st_uid && now.st_gid == before.st_gid &&
           (now.st_mode & ALLPERMS) == (before.st_mode & ALLPERMS) &&
           std::ranges::all_of(m_before->attributes, isGiven);
}

HRESULT CReplacementFile::TakePlace() {
    const bool writesOver = IsWrittenOver(m_before);
    // On the disk before it has a name, so that a crash cannot leave an empty file in the old one's place.
    HRESULT result = writesOver ? S_OK : m_file.Flush();
    if (SUCCEEDED(result) && !writesOver && m_name.empty()) {
        std::string name = UnusedNameBeside(m_target, kFileExtension);
        result = m_file.LinkAs(name);
        if (SUCCEEDED(result)) m_name = std::move(name);
    }
    if (SUCCEEDED(result)) result = KvMetaData::TakePlace(m_file, m_name, m_target, m_before);
    if (SUCCEEDED(result) && !writesOver) m_name.clear();
    return result;
}

HRESULT WriteFileAtomically(std::u16string_view path, Bytes content) {
    return ReplaceFile(path, [&](const CFile& file) { return file.WriteAt(0, content); });
}

HRESULT ReplaceFile(std::u16string_view path, const std::function<HRESULT(const CFile&)>& fill) {
    const auto native = NativePath(path);
    if (!native) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::string target = ResolvedTarget(*native);
    RemoveLeftovers(FolderOf(target));  // which may hold a link to the file
    CReplacementFile file(target);
    HRESULT result = file.Create();
    if (SUCCEEDED(result)) result = fill(file.File());
    return SUCCEEDED(result) ? file.TakePlace() : result;
}

std::unique_ptr<CReplacementFile> RenamedReplacementOf(const CFile& file, std::u16string_view path) {
    const auto native = NativePath(path);
    if (!native || !file.IsWritable() || !file.IsFileAt(*native)) return nullptr;
    const std::string target = ResolvedTarget(*native);
    RemoveLeftovers(FolderOf(target));
    auto replacement = std::make_unique<CReplacementFile>(target);
    if (FAILED(replacement->Create()) || !replacement->IsRenamedWithAllFacts()) return nullptr;
    return replacement;
}

HRESULT PutInPlace(const std::string& replacement, const std::string& target) {
    const auto facts = FileFacts::Of(target);
    CFile file;
    HRESULT result = file.Open(FileNameToText(replacement), CFile::Mode::Read);
    if (SUCCEEDED(result) && !IsWrittenOver(facts)) {
        if (facts) facts->GiveTo(file.Descriptor());
        result = file.Flush();
    }
    if (SUCCEEDED(result)) result = TakePlace(file, replacement, target, facts);
    unlink(replacement.c_str());
    return result;
}

HRESULT KeepAsTemporary(const CFile& file, std::string_view prefix, std::string& path) {
    constexpr int kNamesToTry = 8;
    const std::string start = TemporaryFolder() + '/' + std::string(prefix);
    for (int tried = 0; tried < kNamesToTry; ++tried) {
        std::string name = start + std::to_string(std::random_device()() % 1'000'000);
        const HRESULT result = file.LinkAs(name);
        if (SUCCEEDED(result)) {
            // Named, it stays even when the disk does not confirm its bytes: it may be the one whole copy left, and
            // the caller must be told where it is.
            file.Flush();
            path = std::move(name);
            return S_OK;
        }
        if (result != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) break;
    }
    return CopyToTemporary(file, prefix, path);
}

HRESULT SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return ResultOfErrno(errno);
    const HRESULT result = fsync(descriptor) == 0 ? S_OK : ResultOfErrno(errno);
    close(descriptor);
    return result;
}

bool IsSameFile(const std::string& one, const std::string& other) {
    const auto first = FactsOf(one);
    const auto second = FactsOf(other);
    return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

KeptPermissions::KeptPermissions(std::string path) : m_path(std::move(path)), m_before(FileFacts::Of(m_path)) {}

KeptPermissions::~KeptPermissions() {
    const auto now = FactsOf(m_path);
    if (!m_before || !now || now->st_ino == m_before->status.st_ino) return;
    CFile file;
    if (SUCCEEDED(file.Open(FileNameToText(m_path), CFile::Mode::Read))) m_before->GiveTo(file.Descriptor());
}

PrivateFolder::PrivateFolder(const std::string& beside) {
    RemoveLeftovers(FolderOf(beside));
    std::string path = UnusedNameBeside(beside, kFolderExtension);
    if (mkdir(path.c_str(), kPrivateFolderAccess) != 0) return;
    m_lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lock >= 0 && flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
        m_path = std::move(path);
    } else {
        rmdir(path.c_str());
    }
}

std::string PrivateFolder::Link(const std::string& target, const std::string& name) const {
    if (m_path.empty()) return {};
    std::string path = m_path + '/' + name;
    return link(target.c_str(), path.c_str()) == 0 ? path : std::string();
}

PrivateFolder::~PrivateFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    if (m_lock >= 0) close(m_lock);
}

HRESULT WriteOver(const CFile& source, const std::string& target) {
    return CopyOver(source, target);
}

}  // namespace KvMetaData

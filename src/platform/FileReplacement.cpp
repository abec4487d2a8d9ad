#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <tuple>

#include "platform/FileName.h"
#include "platform/StreamBase.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr std::string_view kLeftoverPrefix = ".kv";
constexpr std::string_view kFileExtension = ".tmp";
constexpr std::string_view kFolderExtension = ".work";
/// What the sample host and the user look for in the temporary folder: "asl-", the file's name and "-".
constexpr std::string_view kKeptCopyPrefix = "asl-";
constexpr uint64_t kCopyBlockSize = 1 * MiB;
/// On a copy that a failed write kept: the result code of that failure, in hexadecimal.
constexpr const char* kReasonAttribute = "user.kvmetadata.reason";
/// On a file or folder that a write made beside a file, and on the old file once it has come out of the exchange: the
/// disk and number of what it was set on, so that a copy made with its attributes is not taken for one of ours.
constexpr const char* kOursAttribute = "user.kvmetadata.ours";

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
        if (name == kOursAttribute) continue;  // it tells of that file alone
        if (auto value = AttributeOf(path, name.c_str())) attributes.push_back({std::move(name), std::move(*value)});
    }
    return attributes;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? std::string(".") : path.substr(0, std::max<size_t>(slash, 1));
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? path : path.substr(slash + 1);
}

std::string RandomDigits() {
    return std::to_string(std::random_device()());
}

/// What a name leads to, opened without following a link there, for a look at a file that may not be ours.
class OpenEntry {
public:
    explicit OpenEntry(const std::string& path)
        : m_descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW)) {}
    OpenEntry(const OpenEntry&) = delete;
    ~OpenEntry() {
        if (m_descriptor >= 0) close(m_descriptor);
    }

    int Descriptor() const { return m_descriptor; }
    std::optional<FileIdentity> Identity() const {
        struct stat facts {};
        if (m_descriptor < 0 || fstat(m_descriptor, &facts) != 0) return std::nullopt;
        return FileIdentity{facts.st_dev, facts.st_ino};
    }

private:
    int m_descriptor;
};

std::string IdentityText(const FileIdentity& identity) {
    return std::to_string(identity.device) + '.' + std::to_string(identity.inode);
}

std::optional<FileIdentity> IdentityOf(int descriptor) {
    struct stat facts {};
    if (fstat(descriptor, &facts) != 0) return std::nullopt;
    return FileIdentity{facts.st_dev, facts.st_ino};
}

/// Marks what `descriptor` has open as a write's own, which the next write may remove when a killed one left it. A
/// file system without extended attributes keeps no mark, and nothing there is ever taken for ours.
void MarkAsOurs(int descriptor) {
    const auto identity = IdentityOf(descriptor);
    if (!identity) return;
    const std::string value = IdentityText(*identity);
    fsetxattr(descriptor, kOursAttribute, value.data(), value.size(), 0);
}

/// Once the file has taken a name of the user's, it is no longer a write's own.
void Unmark(int descriptor) {
    fremovexattr(descriptor, kOursAttribute);
}

enum class Mark : uint8_t { Ours, None, Unknown };

/// Unknown where the file system keeps no extended attributes, or would not tell.
Mark MarkOf(int descriptor) {
    const auto identity = IdentityOf(descriptor);
    char value[64];
    const ssize_t size = identity ? fgetxattr(descriptor, kOursAttribute, value, sizeof value) : -1;
    if (!identity || size < 0) return identity && errno == ENODATA ? Mark::None : Mark::Unknown;
    return std::string_view(value, size_t(size)) == IdentityText(*identity) ? Mark::Ours : Mark::None;
}

/// Removes the name only while it leads to the file `identity`: another may have taken it meanwhile.
void UnlinkIfIs(const std::string& name, const std::optional<FileIdentity>& identity) {
    if (identity && OpenEntry(name).Identity() == identity) unlink(name.c_str());
}

std::string NameBeside(const std::string& path, const std::string& digits, std::string_view extension) {
    return FolderOf(path) + '/' + std::string(kLeftoverPrefix) + digits + std::string(extension);
}

std::string UnusedNameBeside(const std::string& path, std::string_view extension) {
    return NameBeside(path, RandomDigits(), extension);
}

/// The name that a new file takes beside the one it replaces: after the exchange, the old file has it until it goes,
/// and should the disk refuse that, `KeptCopiesOf` finds it by the new file's number.
std::string NameBesideFor(const std::string& path, const FileIdentity& made) {
    return NameBeside(path, std::to_string(made.inode), kFileExtension);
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

/// Whatever a killed process left in `folder`: its own files and folders, which no live writer holds locked. Only
/// what carries the mark of ours goes; a name alone could be that of another program's file, which an exchange that
/// could not be taken back left there.
void RemoveLeftovers(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!IsLeftoverName(entry->path().filename().native())) continue;
        const OpenEntry opened(entry->path());
        const int descriptor = opened.Descriptor();
        if (descriptor < 0) continue;
        struct stat facts {};
        if (fstat(descriptor, &facts) == 0 && facts.st_uid == geteuid() && MarkOf(descriptor) == Mark::Ours &&
            flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(entry->path(), ignored);
        }
    }
}

ContentReader ReaderOf(const CFile& file) {
    return [&file](uint64_t position, MutableBytes buffer) { return file.ReadWholeAt(position, buffer); };
}

uint64_t SizeOfFile(const CFile& file, HRESULT& result) {
    STATSTG status{};
    result = file.Stat(status);
    return status.cbSize;
}

/// Writes all of `source` over `file`, which keeps its place and all its names. Its room is taken first, and given
/// back when the copy fails, so that nothing is left appended to the file.
HRESULT CopyOver(const CFile& source, const CFile& file) {
    HRESULT result = S_OK;
    const uint64_t from = SizeOfFile(source, result);
    const uint64_t to = SUCCEEDED(result) ? SizeOfFile(file, result) : 0;
    if (FAILED(result)) return result;
    const bool grows = from > to;
    if (grows) result = file.SetSize(from);
    if (SUCCEEDED(result)) result = CopyRange(ReaderOf(source), 0, from, file, 0);
    if (FAILED(result) && grows) std::ignore = file.SetSize(to);
    if (SUCCEEDED(result) && from < to) result = file.SetSize(from);
    return SUCCEEDED(result) ? file.Flush() : result;
}

/// A copy under a new name, for a file system that cannot give a name to a file without one.
HRESULT CopyToTemporary(const CFile& file, std::string_view prefix, std::string& path) {
    CFile copy;
    std::string name;
    HRESULT result = S_OK;
    const uint64_t size = SizeOfFile(file, result);
    if (SUCCEEDED(result)) result = copy.CreateTemporary(prefix, name);
    if (SUCCEEDED(result)) result = CopyRange(ReaderOf(file), 0, size, copy, 0);
    if (SUCCEEDED(result)) result = copy.Flush();
    if (FAILED(result) && !name.empty()) unlink(name.c_str());
    if (SUCCEEDED(result)) path = std::move(name);
    return result;
}

/// Whether a file that had `facts` is written over rather than replaced, so that all of its hard links see the change.
bool IsWrittenOver(const std::optional<FileFacts>& facts) {
    return facts && facts->status.st_nlink > 1;
}

int Exchange(const std::string& one, const std::string& other) {
    return renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
}

/// A name that another program took away or gave to another file.
HRESULT ReplacedOrAnswer(int error) {
    return error == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_REPLACED) : ResultOfErrno(error);
}

/// For a file system that cannot exchange two names: the target is looked at just before the rename, and the old
/// file keeps a second name until the folder is on the disk, so that a failure can put it back.
HRESULT RenameWithoutExchange(const std::string& name, const std::string& target, const FileIdentity& read) {
    const auto now = FileIdentity::At(target);
    if (!now) return ReplacedOrAnswer(errno);
    if (*now != read) return HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
    const std::string old = name + ".old";
    const bool oldKept = link(target.c_str(), old.c_str()) == 0;
    HRESULT result = rename(name.c_str(), target.c_str()) == 0 ? S_OK : ResultOfErrno(errno);
    if (SUCCEEDED(result)) {
        result = SyncFolder(FolderOf(target));
        if (FAILED(result) && oldKept) rename(old.c_str(), target.c_str());
    }
    if (oldKept) unlink(old.c_str());
    return result;
}

/// S_OK where what `out` has open is the file `read`.
HRESULT CheckCameOut(const OpenEntry& out, const FileIdentity& read) {
    if (out.Descriptor() < 0) return errno == ELOOP ? HRESULT_FROM_WIN32(ERROR_FILE_REPLACED) : ResultOfErrno(errno);
    const auto identity = out.Identity();
    if (!identity) return ResultOfErrno(errno);
    return *identity == read ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
}

/// Gives `target` the complete file `made`, named `name` beside it and on the disk, where the target still is the file
/// `read`. The two names are exchanged, and what came out is looked at: when it is another file, it gets its name
/// back. So at no moment can a file that another program put there be lost. The old file is marked as ours, and goes
/// once the folder is on the disk; where the folder cannot be synced, the old file gets its name back, and the disk's
/// answer is the write's. Where the name cannot be given back, the other program's file stays under `name`, without
/// the mark, so that no later write takes it for a leftover; `KeptCopiesOf` tells where it is.
HRESULT RenameOver(const CFile& made, const std::string& name, const std::string& target, const FileIdentity& read) {
    if (Exchange(name, target) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return ReplacedOrAnswer(error);
        const HRESULT result = RenameWithoutExchange(name, target, read);
        if (SUCCEEDED(result)) Unmark(made.Descriptor());
        return result;
    }
    const OpenEntry out(name);
    HRESULT result = CheckCameOut(out, read);
    // Should this process be killed before the old file goes, the next write removes it.
    if (SUCCEEDED(result)) MarkAsOurs(out.Descriptor());
    if (SUCCEEDED(result)) result = SyncFolder(FolderOf(target));
    if (FAILED(result)) {
        if (Exchange(name, target) != 0) return result;
        if (out.Descriptor() >= 0) Unmark(out.Descriptor());  // the old file, back under its name, or another's
        UnlinkIfIs(name, FileIdentity::Of(made));
        return result;
    }
    Unmark(made.Descriptor());
    UnlinkIfIs(name, read);
    return result;
}

/// Gives the complete `file` a name of ours beside `target`, with the mark of ours, from where it can take the target's
/// place: the name by its number that `KeptCopiesOf` looks for, unless that is taken.
HRESULT NameBesideTarget(const CFile& file, const std::string& target, std::string& name) {
    MarkAsOurs(file.Descriptor());
    const auto made = FileIdentity::Of(file);
    std::string beside = made ? NameBesideFor(target, *made) : UnusedNameBeside(target, kFileExtension);
    HRESULT result = file.LinkAs(beside);
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)) {
        beside = UnusedNameBeside(target, kFileExtension);
        result = file.LinkAs(beside);
    }
    if (SUCCEEDED(result)) name = std::move(beside);
    return result;
}

std::string ResolvedTarget(const std::string& path) {
    std::string real = RealPath(path);
    return real.empty() ? path : real;
}

HRESULT PutBackFrom(const ContentReader& old, uint64_t oldSize, const CFile& file) {
    HRESULT result = CopyRange(old, 0, oldSize, file, 0);
    STATSTG status{};
    if (SUCCEEDED(result)) result = file.Stat(status);
    if (SUCCEEDED(result) && status.cbSize != oldSize) result = file.SetSize(oldSize);
    return SUCCEEDED(result) ? file.Flush() : result;
}

/// Writes `source` over the file at `target`, which keeps its place and every name, while its old content is kept.
HRESULT WriteFileOverKeepingOld(const CFile& source, const std::string& target) {
    CFile file;
    const HRESULT result = file.Open(FileNameToText(target), CFile::Mode::Overwrite);
    if (FAILED(result)) return result;
    return WriteOverKeepingOld(file, NameOf(target),
                               [&](const CFile&, const CFile& over) { return CopyOver(source, over); });
}

/// Puts the complete `file`, which has the name `name` and is on the disk, in the place of `target`, which had
/// `facts` when the write began.
HRESULT TakePlace(const CFile& file, const std::string& name, const std::string& target,
                  const std::optional<FileFacts>& facts, const std::optional<FileIdentity>& read) {
    if (IsWrittenOver(facts)) return WriteFileOverKeepingOld(file, target);
    if (!facts) {
        // A new file takes a name that must still be free.
        if (link(name.c_str(), target.c_str()) != 0) return ResultOfErrno(errno);
        Unmark(file.Descriptor());
        unlink(name.c_str());
        return SyncFolder(FolderOf(target));
    }
    return RenameOver(file, name, target, read.value_or(FileIdentity{facts->status.st_dev, facts->status.st_ino}));
}

}  // namespace

std::optional<FileIdentity> FileIdentity::At(const std::string& path) {
    const auto facts = FactsOf(path);
    return facts ? std::optional(FileIdentity{facts->st_dev, facts->st_ino}) : std::nullopt;
}

std::optional<FileIdentity> FileIdentity::Of(const CFile& file) {
    struct stat facts {};
    if (!file.IsOpen() || fstat(file.Descriptor(), &facts) != 0) return std::nullopt;
    return FileIdentity{facts.st_dev, facts.st_ino};
}

HRESULT CheckStillAt(const CFile& file, const std::string& path) {
    const HRESULT result = file.CheckFileAt(path);
    return result == S_FALSE ? HRESULT_FROM_WIN32(ERROR_FILE_REPLACED) : result;
}

HRESULT CopyRange(const ContentReader& from, uint64_t begin, uint64_t count, const CFile& to, uint64_t at) {
    ByteVector buffer(std::min(count, kCopyBlockSize));
    HRESULT result = S_OK;
    for (uint64_t done = 0; SUCCEEDED(result) && done < count; done += buffer.size()) {
        const MutableBytes block(buffer.data(), std::min<uint64_t>(buffer.size(), count - done));
        result = from(begin + done, block);
        if (SUCCEEDED(result)) result = to.WriteAt(at + done, block);
    }
    return result;
}

HRESULT CopyStreamRange(IStream& from, uint64_t begin, uint64_t count, const CFile& to, uint64_t at) {
    return CopyRange([&](uint64_t position, MutableBytes block) { return ReadWholeAt(from, position, block); }, begin,
                     count, to, at);
}

HRESULT SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return ResultOfErrno(errno);
    const int synced = fsync(descriptor);
    const int error = errno;
    close(descriptor);
    return synced == 0 || error == EINVAL ? S_OK : ResultOfErrno(error);
}

bool IsSameFile(const std::string& one, const std::string& other) {
    const auto first = FileIdentity::At(one);
    const auto second = FileIdentity::At(other);
    return first && second && *first == *second;
}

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

bool FileFacts::AreAllOn(int descriptor) const {
    struct stat now {};
    if (fstat(descriptor, &now) != 0) return false;
    const auto isGiven = [&](const FileAttribute& attribute) {
        std::string value(attribute.value.size(), '\0');
        const ssize_t size = fgetxattr(descriptor, attribute.name.c_str(), value.data(), value.size());
        return size == ssize_t(value.size()) && value == attribute.value;
    };
    return now.st_uid == status.st_uid && now.st_gid == status.st_gid &&
           (now.st_mode & ALLPERMS) == (status.st_mode & ALLPERMS) && std::ranges::all_of(attributes, isGiven);
}

std::string KeptCopyPrefix(const std::string& fileName, const std::optional<FileIdentity>& of) {
    std::string prefix = std::string(kKeptCopyPrefix) + fileName + '-';
    if (of) prefix += std::to_string(of->device) + '.' + std::to_string(of->inode) + '-';
    return prefix;
}

bool IsSameContent(const ContentReader& one, const ContentReader& other, uint64_t size) {
    ByteVector first(std::min(size, kCopyBlockSize));
    ByteVector second(first.size());
    for (uint64_t done = 0; done < size; done += first.size()) {
        const size_t count = size_t(std::min<uint64_t>(first.size(), size - done));
        if (FAILED(one(done, {first.data(), count})) || FAILED(other(done, {second.data(), count})) ||
            !std::equal(first.begin(), first.begin() + ptrdiff_t(count), second.begin()))
            return false;
    }
    return true;
}

std::vector<KeptFile> KeptCopiesOf(const std::string& path) {
    const std::string target = ResolvedTarget(path);
    const auto identity = FileIdentity::At(target);
    if (!identity) return {};
    // Whatever the file's name was when the copy was made.
    const std::string mark = '-' + std::to_string(identity->device) + '.' + std::to_string(identity->inode) + '-';
    std::vector<KeptFile> copies;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(TemporaryFolder(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().native();
        if (!name.starts_with(kKeptCopyPrefix) || name.find(mark) == name.npos) continue;
        KeptFile copy{.path = entry->path()};
        if (const auto reason = AttributeOf(copy.path, kReasonAttribute))
            copy.reason = HRESULT(std::strtoul(reason->c_str(), nullptr, 16));
        copies.push_back(std::move(copy));
    }
    // The old file that a rename left beside the new one; without the mark of ours, the file that another program put
    // in the place of the one that was read, which the exchange could not give its name back.
    const std::string old = NameBesideFor(target, *identity);
    if (const OpenEntry beside(old); beside.Identity()) {
        const bool others = MarkOf(beside.Descriptor()) == Mark::None;
        copies.push_back({old, others ? HRESULT_FROM_WIN32(ERROR_FILE_REPLACED) : S_OK});
    }
    std::ranges::sort(copies, {}, &KeptFile::path);
    return copies;
}

CKeptCopy::~CKeptCopy() {
    if (!m_path.empty()) unlink(m_path.c_str());
}

HRESULT CKeptCopy::Make(const ContentReader& read, uint64_t size, const std::optional<FileIdentity>& of,
                        const std::string& fileName) {
    HRESULT result = m_file.OpenTemporary(kKeptCopyPrefix);
    if (SUCCEEDED(result)) result = CopyRange(read, 0, size, m_file, 0);
    if (SUCCEEDED(result)) result = m_file.Flush();
    std::string path;
    if (SUCCEEDED(result)) result = KeepAsTemporary(m_file, KeptCopyPrefix(fileName, of), path);
    if (!path.empty()) m_path = std::move(path);
    if (SUCCEEDED(result)) result = SyncFolder(TemporaryFolder());
    return result;
}

void CKeptCopy::Keep(HRESULT reason) {
    if (FAILED(reason)) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%08X", unsigned(reason));
        fsetxattr(m_file.Descriptor(), kReasonAttribute, text, size_t(length), 0);
    }
    m_path.clear();
}

HRESULT CKeptCopy::Remove() {
    if (m_path.empty() || unlink(m_path.c_str()) == 0 || errno == ENOENT) {
        m_path.clear();
        return S_OK;
    }
    Keep();
    return KV_S_KEPT_OLD_COPY;
}

HRESULT WriteOverKeepingOld(const ContentReader& readOld, uint64_t oldSize, const std::optional<FileIdentity>& of,
                            const std::string& fileName, const std::function<HRESULT(const CFile& old)>& write,
                            const std::function<HRESULT(const CFile& old)>& putBack,
                            const std::function<bool(const CFile& old)>& isAsItWas) {
    CKeptCopy copy;
    if (const HRESULT result = copy.Make(readOld, oldSize, of, fileName); FAILED(result)) return result;
    const HRESULT result = write(copy.File());
    if (FAILED(result)) {
        // A write that failed before it changed a byte leaves nothing to put back.
        if (SUCCEEDED(putBack(copy.File())) || SUCCEEDED(putBack(copy.File())) || isAsItWas(copy.File())) return result;
        copy.Keep(result);
        return KV_E_KEPT_OLD_COPY;
    }
    return copy.Remove();
}

HRESULT WriteOverKeepingOld(const CFile& file, const std::string& fileName,
                            const std::function<HRESULT(const CFile& old, const CFile& file)>& write) {
    HRESULT result = S_OK;
    const uint64_t oldSize = SizeOfFile(file, result);
    if (FAILED(result)) return result;
    return WriteOverKeepingOld(
        ReaderOf(file), oldSize, FileIdentity::Of(file), fileName,
        [&](const CFile& old) {
            const HRESULT written = write(old, file);
            return SUCCEEDED(written) ? file.Flush() : written;
        },
        [&](const CFile& old) { return PutBackFrom(ReaderOf(old), oldSize, file); },
        [&](const CFile& old) {
            HRESULT measured = S_OK;
            return SizeOfFile(file, measured) == oldSize && SUCCEEDED(measured) &&
                   IsSameContent(ReaderOf(file), ReaderOf(old), oldSize);
        });
}

HRESULT WriteOver(const CFile& source, const std::string& target) {
    CFile file;
    const HRESULT result = file.Open(FileNameToText(target), CFile::Mode::Overwrite);
    return SUCCEEDED(result) ? CopyOver(source, file) : result;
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

CReplacementFile::CReplacementFile(std::string target, std::optional<FileIdentity> read)
    : m_target(std::move(target)), m_before(FileFacts::Of(m_target)), m_read(read) {}

CReplacementFile::~CReplacementFile() {
    if (!m_name.empty()) UnlinkIfIs(m_name, FileIdentity::Of(m_file));
}

/// Without a name until it is complete, where the file system allows that, and else under one that marks it as a
/// leftover should this process be killed. A file that replaces another is private until it has that one's facts.
HRESULT CReplacementFile::Create() {
    const unsigned access = m_before ? kPrivateFileAccess : kNewFileAccess;
    HRESULT result = m_file.OpenUnnamed(FolderOf(m_target), access);
    if (result == E_NOTIMPL) {
        std::string name = UnusedNameBeside(m_target, kFileExtension);
        result = m_file.Open(FileNameToText(name), CFile::Mode::CreateNew, access);
        if (SUCCEEDED(result)) m_name = std::move(name);
    }
    if (SUCCEEDED(result)) MarkAsOurs(m_file.Descriptor());
    if (SUCCEEDED(result) && m_before) m_before->GiveTo(m_file.Descriptor());
    return result;
}

bool CReplacementFile::IsRenamedWithAllFacts() const {
    return m_before && !IsWrittenOver(m_before) && m_before->AreAllOn(m_file.Descriptor());
}

HRESULT CReplacementFile::TakePlace() {
    const bool writesOver = IsWrittenOver(m_before);
    // On the disk before it has a name, so that a crash cannot leave an empty file in the old one's place.
    HRESULT result = writesOver ? S_OK : m_file.Flush();
    if (SUCCEEDED(result) && !writesOver && m_name.empty()) result = NameBesideTarget(m_file, m_target, m_name);
    if (SUCCEEDED(result)) result = KvMetaData::TakePlace(m_file, m_name, m_target, m_before, m_read);
    if (SUCCEEDED(result) && !writesOver) m_name.clear();
    return result;
}

bool IsOutOfRoom(HRESULT result) {
    return result == HRESULT_FROM_WIN32(ERROR_DISK_FULL) || result == STG_E_MEDIUMFULL;
}

HRESULT WriteFileAtomically(std::u16string_view path, Bytes content, const std::optional<FileIdentity>& read) {
    return ReplaceFile(
        path, [&](const CFile& file) { return file.WriteAt(0, content); }, read);
}

/// Beside the file where it has one name and its folder the room; else over it, from a new file in the temporary
/// folder.
HRESULT ReplaceFile(std::u16string_view path, const std::function<HRESULT(const CFile&)>& fill,
                    std::optional<FileIdentity> read) {
    const auto native = NativePath(path);
    if (!native) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::string target = ResolvedTarget(*native);
    RemoveLeftovers(FolderOf(target));  // which may hold a link to the file
    const auto now = FileIdentity::At(target);
    if (read && now != read) return HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
    read = now;
    {
        CReplacementFile file(target, read);
        HRESULT result = file.Create();
        const bool over = SUCCEEDED(result) && read && !file.IsRenamedWithAllFacts();
        if (SUCCEEDED(result) && !over) result = fill(file.File());
        if (SUCCEEDED(result) && !over) return file.TakePlace();
        if (!over && !(read && (IsOutOfRoom(result) || result == E_ACCESSDENIED))) return result;
    }
    CFile made;
    HRESULT result = made.OpenTemporary("kv");
    if (SUCCEEDED(result)) result = fill(made);
    if (SUCCEEDED(result) && FileIdentity::At(target) != read) result = HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
    return SUCCEEDED(result) ? WriteFileOverKeepingOld(made, target) : result;
}

std::unique_ptr<CReplacementFile> RenamedReplacementOf(const CFile& file, std::u16string_view path) {
    const auto native = NativePath(path);
    if (!native || !file.IsWritable() || !file.IsFileAt(*native)) return nullptr;
    const std::string target = ResolvedTarget(*native);
    RemoveLeftovers(FolderOf(target));
    auto replacement = std::make_unique<CReplacementFile>(target, FileIdentity::Of(file));
    if (FAILED(replacement->Create()) || !replacement->IsRenamedWithAllFacts()) return nullptr;
    return replacement;
}

/// By a rename where the file has one name, the new one lies on its disk and can be given all its facts; else over it.
HRESULT PutInPlace(const std::string& replacement, const std::string& target, std::optional<FileIdentity> read) {
    const auto facts = FileFacts::Of(target);
    const auto now = facts ? std::optional(FileIdentity{facts->status.st_dev, facts->status.st_ino}) : std::nullopt;
    if (read && now != read) {
        unlink(replacement.c_str());
        return HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
    }
    read = now;
    CFile file;
    HRESULT result = file.Open(FileNameToText(replacement), CFile::Mode::Read);
    bool renamed = false;
    if (SUCCEEDED(result) && facts && !IsWrittenOver(facts)) {
        facts->GiveTo(file.Descriptor());
        const auto made = FileIdentity::Of(file);
        renamed = made && made->device == facts->status.st_dev && facts->AreAllOn(file.Descriptor());
    }
    if (SUCCEEDED(result) && renamed) result = file.Flush();
    // From beside the target, so that what comes out of the exchange lands there, and not in a folder of ours that
    // goes with everything in it.
    std::string beside;
    if (SUCCEEDED(result) && renamed) result = NameBesideTarget(file, target, beside);
    if (SUCCEEDED(result) && renamed) result = RenameOver(file, beside, target, *read);
    if (!beside.empty() && FAILED(result)) UnlinkIfIs(beside, FileIdentity::Of(file));
    // A folder that may not be changed takes no rename.
    if (renamed && result == E_ACCESSDENIED) {
        renamed = false;
        result = S_OK;
    }
    if (SUCCEEDED(result) && !renamed && facts) {
        if (FileIdentity::At(target) != read) result = HRESULT_FROM_WIN32(ERROR_FILE_REPLACED);
        if (SUCCEEDED(result)) result = WriteFileOverKeepingOld(file, target);
    } else if (SUCCEEDED(result) && !renamed) {
        result = TakePlace(file, replacement, target, facts, read);
    }
    unlink(replacement.c_str());
    return result;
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
        MarkAsOurs(m_lock);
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

std::unique_ptr<PrivateFolder> WorkFolderFor(const std::string& target, bool beside) {
    auto folder = beside ? std::make_unique<PrivateFolder>(target) : nullptr;
    if (!folder || folder->Path().empty()) folder = std::make_unique<PrivateFolder>(TemporaryFolder() + "/work");
    return folder;
}

void RemoveLeftoversBeside(const std::string& path) {
    RemoveLeftovers(FolderOf(ResolvedTarget(path)));
}

}  // namespace KvMetaData

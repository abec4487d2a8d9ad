#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "platform/FileName.h"
#include "platform/SystemError.h"
#include "platform/Time.h"

namespace KvMetaData {
namespace {

int OpenFlags(CFile::Mode mode) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    constexpr int kAlways = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
        case CFile::Mode::Read: return kAlways | O_RDONLY;
        case CFile::Mode::Update:
        case CFile::Mode::Overwrite: return kAlways | O_RDWR;
        case CFile::Mode::OpenOrCreate: return kAlways | O_RDWR | O_CREAT;
        case CFile::Mode::CreateNew: break;
    }
    return kAlways | O_RDWR | O_CREAT | O_EXCL;
}

HRESULT ResultOfCall(int returned) {
    return returned < 0 ? ResultOfErrno(errno) : S_OK;
}

HRESULT CheckOpened(int descriptor, CFile::Mode mode) {
    struct stat facts {};
    if (fstat(descriptor, &facts) < 0) return ResultOfErrno(errno);
    if (!S_ISREG(facts.st_mode)) return E_ACCESSDENIED;
    // A file system without locks is no reason to refuse the write.
    const bool locks = mode != CFile::Mode::Read && mode != CFile::Mode::Overwrite;
    const bool taken = locks && flock(descriptor, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK;
    return taken ? HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) : S_OK;
}

FILETIME ToFileTime(const statx_timestamp& time) {
    return UnixTimeToFileTime(time.tv_sec, time.tv_nsec);
}

}  // namespace

std::optional<std::string> NativePath(std::u16string_view path) {
    const PathForm form = FormOfPath(path);
    if (form == PathForm::Drive || form == PathForm::Unc || path.find(u'\0') != path.npos) return std::nullopt;
    return TextToFileName(path);
}

CFile::CFile(CFile&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

CFile& CFile::operator=(CFile&& other) noexcept {
    std::swap(m_descriptor, other.m_descriptor);
    return *this;
}

CFile::~CFile() {
    Close();
}

HRESULT CFile::Open(std::u16string_view path, Mode mode, unsigned access) {
    Close();
    const auto native = NativePath(path);
    if (!native) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    m_descriptor = int(TEMP_FAILURE_RETRY(open(native->c_str(), OpenFlags(mode), access)));
    const HRESULT result = IsOpen() ? CheckOpened(m_descriptor, mode) : ResultOfErrno(errno);
    if (FAILED(result)) Close();
    return result;
}

std::string TemporaryFolder() {
    const char* folder = secure_getenv("TMPDIR");
    struct stat facts {};
    // One that is not there, or no folder, is no place for a copy that the user must find.
    const bool given = folder && *folder && stat(folder, &facts) == 0 && S_ISDIR(facts.st_mode);
    return given ? folder : "/tmp";
}

HRESULT CFile::OpenTemporary(std::string_view prefix) {
    if (const HRESULT result = OpenUnnamed(TemporaryFolder()); result != E_NOTIMPL) return result;
    // The name is gone at once, but a process killed in between would leave it.
    std::string name;
    const HRESULT result = CreateTemporary(prefix, name);
    return FAILED(result) ? result : ResultOfCall(unlink(name.c_str()));
}

HRESULT CFile::CreateTemporary(std::string_view prefix, std::string& nativePath) {
    Close();
    std::string name = TemporaryFolder() + '/' + std::string(prefix) + "XXXXXX";
    m_descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (!IsOpen()) return ResultOfErrno(errno);
    nativePath = std::move(name);
    return S_OK;
}

HRESULT CFile::OpenUnnamed(const std::string& folder, unsigned access) {
    Close();
    m_descriptor = int(TEMP_FAILURE_RETRY(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, access)));
    // Old kernels take the flag for a folder to open.
    const bool unknown = !IsOpen() && (errno == EOPNOTSUPP || errno == EISDIR);
    const HRESULT result = IsOpen()  ? CheckOpened(m_descriptor, Mode::CreateNew)
                           : unknown ? E_NOTIMPL
                                     : ResultOfErrno(errno);
    if (FAILED(result)) Close();
    return result;
}

HRESULT CFile::LinkAs(const std::string& nativePath) const {
    // Through its entry in /proc, since a link from the descriptor itself takes a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(m_descriptor);
    return ResultOfCall(linkat(AT_FDCWD, self.c_str(), AT_FDCWD, nativePath.c_str(), AT_SYMLINK_FOLLOW));
}

bool CFile::IsWritable() const {
    const int flags = fcntl(m_descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

HRESULT CFile::CheckFileAt(const std::string& nativePath) const {
    struct stat open {};
    struct stat named {};
    if (fstat(m_descriptor, &open) != 0) return ResultOfErrno(errno);
    if (stat(nativePath.c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? S_FALSE : ResultOfErrno(errno);
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino ? S_OK : S_FALSE;
}

void CFile::Close() {
    if (IsOpen()) close(std::exchange(m_descriptor, -1));
}

HRESULT CFile::ReadAt(uint64_t position, MutableBytes buffer, size_t& read) const {
    read = 0;
    if (!Fits(position, buffer.size(), INT64_MAX)) return S_OK;  // no file reaches that far
    const ssize_t count = TEMP_FAILURE_RETRY(pread(m_descriptor, buffer.data(), buffer.size(), off_t(position)));
    if (count < 0) return ResultOfErrno(errno);
    read = size_t(count);
    return S_OK;
}

HRESULT CFile::ReadWholeAt(uint64_t position, MutableBytes buffer) const {
    while (!buffer.empty()) {
        size_t read = 0;
        if (const HRESULT result = ReadAt(position, buffer, read); FAILED(result)) return result;
        if (read == 0) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);  // shorter than it said
        position += read;
        buffer = buffer.subspan(read);
    }
    return S_OK;
}

HRESULT CFile::WriteAt(uint64_t position, Bytes bytes) const {
    while (!bytes.empty()) {
        const ssize_t count = TEMP_FAILURE_RETRY(pwrite(m_descriptor, bytes.data(), bytes.size(), off_t(position)));
        if (count <= 0) return ResultOfErrno(count < 0 ? errno : ENOSPC);
        position += uint64_t(count);
        bytes = bytes.subspan(size_t(count));
    }
    return S_OK;
}

HRESULT CFile::SetSize(uint64_t size) const {
    if (size > INT64_MAX) return E_INVALIDARG;
    STATSTG status;
    if (const HRESULT result = Stat(status); FAILED(result)) return result;
    const auto oldSize = off_t(status.cbSize);
    if (off_t(size) <= oldSize) return ResultOfCall(ftruncate(m_descriptor, off_t(size)));

    int error = EINTR;
    while (error == EINTR) error = posix_fallocate(m_descriptor, oldSize, off_t(size) - oldSize);
    if (error == 0) return S_OK;
    // A reservation that fails halfway may have extended the file.
    return ResultOfErrno(ftruncate(m_descriptor, oldSize) < 0 ? errno : error);
}

HRESULT CFile::ReserveBeyondEnd(uint64_t count) const {
    STATSTG status;
    if (const HRESULT result = Stat(status); FAILED(result)) return result;
    if (!Fits(status.cbSize, count, INT64_MAX)) return E_INVALIDARG;
    if (fallocate(m_descriptor, FALLOC_FL_KEEP_SIZE, off_t(status.cbSize), off_t(count)) == 0) return S_OK;
    const int error = errno;
    if (error == EOPNOTSUPP || error == ENOSYS) return E_NOTIMPL;
    // What a reservation that fails halfway took stays beyond the end until the file is cut there.
    std::ignore = ftruncate(m_descriptor, off_t(status.cbSize));
    return ResultOfErrno(error);
}

HRESULT CFile::Stat(STATSTG& status) const {
    struct statx facts {};
    if (statx(m_descriptor, "", AT_EMPTY_PATH, STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME, &facts) < 0) {
        return ResultOfErrno(errno);
    }
    const bool knowsBirth = (facts.stx_mask & STATX_BTIME) && facts.stx_btime.tv_sec != 0;
    status = {
        .cbSize = facts.stx_size,
        .mtime = ToFileTime(facts.stx_mtime),
        .ctime = ToFileTime(knowsBirth ? facts.stx_btime : facts.stx_mtime),
        .atime = ToFileTime(facts.stx_atime),
    };
    return S_OK;
}

HRESULT CFile::Flush() const {
    return ResultOfCall(fsync(m_descriptor));
}

}  // namespace KvMetaData

/*
 * Runs a write in a forked child on a nearly full tmpfs and reports how it ended. The child mounts
 * the tmpfs over the folder, restores the file there, fills the disk and calls the write. Its exit
 * code carries the flags and a copy beside the folder carries the file, since the mount itself is
 * not visible to the parent.
 */
#include "support/FullDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/SystemError.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

ptrdiff_t FileCount(const std::string& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

}  // namespace

std::optional<OnFullDisk> WriteOnFullDisk(const TempFolder& folder, const std::string& name, uint64_t room,
                                          const std::function<HRESULT()>& write) {
    const std::string path = folder.Path() + '/' + name;
    const std::string out = folder.Path() + ".out";
    // Read before the fork, as the mount hides the original file from the child.
    const ByteVector bytes = LoadFile(path);
    const pid_t child = fork();
    if (child == 0) {
        const std::string size = "size=" + std::to_string(4 * bytes.size() + 4 * room + MiB);
        // Making the mounts private keeps the tmpfs from spreading to the parent's namespace.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.Path().c_str(), "tmpfs", 0, size.c_str()) != 0) {
            _exit(2);
        }
        folder.Put(name, bytes);
        if (!FillDisk(folder.Path(), room)) _exit(2);
        const HRESULT written = write();
        fs::copy_file(path, out, fs::copy_options::overwrite_existing);
        const bool full = written == HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        // Bits 1, 4 and 8 leave 2 free to mean a failed setup: a write that fails with a full disk
        // and no stray file gives 9. Two files are expected, the written one and the filler. _exit
        // skips the exit handlers inherited from the parent.
        _exit(int(FAILED(written)) | (FileCount(folder.Path()) > 2 ? 4 : 0) | (full ? 8 : 0));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return std::nullopt;
    OnFullDisk result{.failed = (WEXITSTATUS(status) & 1) != 0,
                      .file = LoadFile(out),
                      .stray = (WEXITSTATUS(status) & 4) != 0,
                      .full = (WEXITSTATUS(status) & 8) != 0};
    fs::remove(out);
    return result;
}

bool FillDisk(const std::string& folder, uint64_t room) {
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) != 0) return false;
    const uint64_t free = uint64_t(disk.f_bavail) * disk.f_frsize;
    if (free <= room) return true;
    const int filler = open((folder + "/.filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    struct stat facts {};
    // Allocation starts at the filler's present end, so a repeated call takes new space instead of
    // blocks it already holds. The length is above zero thanks to the early return;
    // posix_fallocate rejects zero.
    const bool filled =
        filler >= 0 && fstat(filler, &facts) == 0 && posix_fallocate(filler, facts.st_size, off_t(free - room)) == 0;
    if (filler >= 0) close(filler);
    return filled;
}

}  // namespace KvMetaData::Testing

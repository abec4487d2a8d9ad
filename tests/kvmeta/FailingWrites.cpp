// Loaded into the sample host before the C library: a disk that refuses every write to a file from the one that
// KV_WRITES_FAIL_FROM counts (from 1) on, and still lets files be read and cut; or, with KV_READS_FAIL_FROM, every
// read of a file likewise. KV_LOOKS_FAIL=statx refuses to tell the facts of a file through its descriptor, and
// KV_LOOKS_FAIL=stat by its name, while the other calls still tell them.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> writes = 0;
std::atomic<long> reads = 0;

long FirstFailing(const char* variable) {
    const char* from = std::getenv(variable);
    return from ? std::atol(from) : 0;
}

bool Fails(int file, long first, std::atomic<long>& count) {
    struct stat facts {};
    if (first <= 0 || fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode) || ++count < first) return false;
    errno = EIO;
    return true;
}

bool Fails(int file) {
    static const long first = FirstFailing("KV_WRITES_FAIL_FROM");
    return Fails(file, first, writes);
}

bool ReadFails(int file) {
    static const long first = FirstFailing("KV_READS_FAIL_FROM");
    return Fails(file, first, reads);
}

bool LooksFail(const char* call) {
    static const char* const failing = std::getenv("KV_LOOKS_FAIL");
    return failing && std::strcmp(failing, call) == 0;
}

int Refused(long result, bool regular, const char* call) {
    if (result != 0 || !regular || !LooksFail(call)) return int(result);
    errno = EIO;
    return -1;
}

template <class Facts>
int StatByName(const char* path, Facts* facts) {
    const long result = syscall(SYS_newfstatat, AT_FDCWD, path, facts, 0);
    return Refused(result, result == 0 && S_ISREG(facts->st_mode), "stat");
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int stat(const char* path, struct stat* facts) {
    return StatByName(path, facts);
}

__attribute__((visibility("default"))) int stat64(const char* path, struct stat64* facts) {
    return StatByName(path, facts);
}

__attribute__((visibility("default"))) int statx(int file, const char* path, int flags, unsigned mask,
                                                 struct statx* facts) {
    const long result = syscall(SYS_statx, file, path, flags, mask, facts);
    return Refused(result, result == 0 && S_ISREG(facts->stx_mode), "statx");
}

__attribute__((visibility("default"))) ssize_t pwrite(int file, const void* buffer, size_t size, off_t position) {
    return Fails(file) ? -1 : ssize_t(syscall(SYS_pwrite64, file, buffer, size, position));
}

__attribute__((visibility("default"))) ssize_t pread(int file, void* buffer, size_t size, off_t position) {
    return ReadFails(file) ? -1 : ssize_t(syscall(SYS_pread64, file, buffer, size, position));
}

__attribute__((visibility("default"))) ssize_t pread64(int file, void* buffer, size_t size, off_t position) {
    return pread(file, buffer, size, position);
}

__attribute__((visibility("default"))) ssize_t pwrite64(int file, const void* buffer, size_t size, off_t position) {
    return pwrite(file, buffer, size, position);
}
}

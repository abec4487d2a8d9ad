// Loaded into the sample host before the C library: a disk that refuses every write to a file from the one that
// KV_WRITES_FAIL_FROM counts (from 1) on, and still lets files be read and cut.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<long> writes = 0;

bool Fails(int file) {
    static const long first = [] {
        const char* from = std::getenv("KV_WRITES_FAIL_FROM");
        return from ? std::atol(from) : 0;
    }();
    struct stat facts {};
    if (first <= 0 || fstat(file, &facts) != 0 || !S_ISREG(facts.st_mode) || ++writes < first) return false;
    errno = EIO;
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t pwrite(int file, const void* buffer, size_t size, off_t position) {
    return Fails(file) ? -1 : ssize_t(syscall(SYS_pwrite64, file, buffer, size, position));
}

__attribute__((visibility("default"))) ssize_t pwrite64(int file, const void* buffer, size_t size, off_t position) {
    return pwrite(file, buffer, size, position);
}
}

// A disk whose n-th call fails, for the wrapped calls of FailuresTest.cpp and the toolkit's calls of
// ToolkitFailuresTest.cpp alike.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace KvMetaData::Testing {

struct Disk {
    size_t failingCall = 0;  // counted from 1; 0: none
    size_t longestTransfer = SIZE_MAX;
    size_t calls = 0;
    size_t killingCall = 0;  // the process dies before this one, as when its user stops it; 0: never

    bool Fails() {
        if (++calls == killingCall) raise(SIGKILL);
        if (calls != failingCall) return false;
        errno = EIO;
        return true;
    }
};

/// Of the thread that writes, so that other threads of the test program are left alone.
extern thread_local Disk disk;

}  // namespace KvMetaData::Testing

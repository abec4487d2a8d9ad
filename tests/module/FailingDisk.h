// A disk whose n-th call fails, for the wrapped calls of FailuresTest.cpp and the toolkit's calls of
// ToolkitFailuresTest.cpp alike.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace KvMetaData::Testing {

enum class DiskCall : uint8_t { Read, Write, Resize, Other };

struct Disk {
    size_t failingCall = 0;               // counted from 1; 0: none
    bool keepsFailing = false;            // every call from the failing one on fails, as on a disk that is going bad
    std::optional<DiskCall> countedOnly;  // only these calls are counted and fail; the others all succeed
    size_t longestTransfer = SIZE_MAX;
    size_t calls = 0;
    size_t killingCall = 0;                   // the process dies before this one, as when its user stops it; 0: never
    std::function<void()> beforeWriterReads;  // once, before the first read of a file that is open for writing

    bool Fails(DiskCall call = DiskCall::Other) {
        if (countedOnly && call != *countedOnly) return false;
        if (++calls == killingCall) raise(SIGKILL);
        if (failingCall == 0 || calls < failingCall || (calls > failingCall && !keepsFailing)) return false;
        errno = EIO;
        return true;
    }

    /// What another program does meanwhile, at the first read of a file open for writing.
    void BeforeRead(bool writable) {
        if (writable && beforeWriterReads) std::exchange(beforeWriterReads, {})();
    }
};

/// Of the thread that writes, so that other threads of the test program are left alone.
extern thread_local Disk disk;

}  // namespace KvMetaData::Testing

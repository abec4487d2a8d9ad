// A full disk, for code that writes to real files.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "support/Harness.h"

namespace KvMetaData::Testing {

/// Runs `write` while no file can grow beyond `size`.
template <class Write>
HRESULT WithRoomFor(size_t size, Write write) {
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    const rlimit tight{size, usual.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    const HRESULT result = write();
    setrlimit(RLIMIT_FSIZE, &usual);
    std::signal(SIGXFSZ, handler);
    return result;
}

/// What a write left on a disk that had little room.
struct OnFullDisk {
    bool failed = false;
    ByteVector file;
    bool stray = false;  // another file beside it
    bool full = false;   // the write said that the disk is full
};

/// Runs `write` on the file `name` of `folder` in a child process that sees a small file system of its own in the
/// folder's place, with `room` bytes free. Unlike a limit on the size of files, such a disk lets a file grow before
/// its bytes arrive. Nothing where no file system can be mounted so.
std::optional<OnFullDisk> WriteOnFullDisk(const TempFolder& folder, const std::string& name, uint64_t room,
                                          const std::function<HRESULT()>& write);
/// Leaves `room` bytes free on the disk of `folder`, as another program that fills it would; its filler counts as no
/// stray file of the write.
bool FillDisk(const std::string& folder, uint64_t room);

}  // namespace KvMetaData::Testing

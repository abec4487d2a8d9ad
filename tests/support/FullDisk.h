// A full disk, for code that writes to real files.
#pragma once

#include <sys/resource.h>

#include <csignal>

#include "KvMetaData/Types.h"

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

}  // namespace KvMetaData::Testing

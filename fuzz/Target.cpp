// The entry for libFuzzer, compiled once for each exercise.

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "Exercises.h"

/// A write that runs away is a finding, and must not fill the disk first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    constexpr rlimit kFileSize{128 * KvMetaData::MiB, 128 * KvMetaData::MiB};
    setrlimit(RLIMIT_FSIZE, &kFileSize);
    std::signal(SIGXFSZ, [](int) { std::abort(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KvMetaData::Fuzz::KV_EXERCISE({data, size});
    return 0;
}

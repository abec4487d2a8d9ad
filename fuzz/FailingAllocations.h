// Makes memory run out on purpose, to see that the library gives up cleanly wherever an allocation fails.
#pragma once

#include <cstdint>

namespace KvMetaData::Fuzz {

/// While one lives, the allocations that this program's own code makes on this thread throw `std::bad_alloc` once
/// `allowed` of them have succeeded. Those of the shared libraries beside it (the C++ runtime, exempi) go on as
/// before: how they give up is theirs to answer for.
class FailingAllocations {
public:
    explicit FailingAllocations(uint32_t allowed);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    /// Whether an allocation on this thread was refused since the last one began.
    static bool AnyRefused();
};

}  // namespace KvMetaData::Fuzz

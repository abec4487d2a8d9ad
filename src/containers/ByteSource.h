// What the FLV and WTV readers need of a file.
#pragma once

#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

class ByteSource {
public:
    /// False unless all of `buffer` was filled.
    virtual bool ReadAt(uint64_t position, MutableBytes buffer) = 0;
    /// May grow from one call to the next.
    virtual std::optional<uint64_t> Size() = 0;

protected:
    ~ByteSource() = default;
};

}  // namespace KvMetaData

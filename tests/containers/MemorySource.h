// A byte source over a vector that the test may change between calls.
#pragma once

#include "containers/ByteSource.h"

namespace KvMetaData::Testing {

struct MemorySource final : ByteSource {
    explicit MemorySource(ByteVector contents) : bytes(std::move(contents)) {}

    bool ReadAt(uint64_t position, MutableBytes buffer) override {
        if (!Fits(position, buffer.size(), bytes.size())) return false;
        std::ranges::copy(Slice(bytes, position, buffer.size()), buffer.begin());
        bytesRead += buffer.size();
        return true;
    }

    std::optional<uint64_t> Size() override { return bytes.size(); }

    ByteVector bytes;
    size_t bytesRead = 0;
};

}  // namespace KvMetaData::Testing

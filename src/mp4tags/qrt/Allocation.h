// Raw heap blocks whose allocation either succeeds or throws.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace KvMetaData::qrt {

struct bad_allocation : std::bad_alloc {
    const char* what() const noexcept override { return "bad allocation"; }
};

struct block_deleter {
    void operator()(void* block) const { std::free(block); }
};

using heap_block = std::unique_ptr<void, block_deleter>;

template <typename T>
T* require_alloc(T* allocated) {
    if (!allocated) throw bad_allocation();
    return allocated;
}

/// Keeps the leading content. Size 0 frees the block; a failure leaves it as it was.
inline void realloc_or_throw(heap_block& block, size_t size) {
    if (size == 0) return block.reset();
    void* resized = require_alloc(std::realloc(block.get(), size));
    static_cast<void>(block.release());
    block.reset(resized);
}

inline heap_block alloc_or_throw(size_t size) {
    heap_block block;
    realloc_or_throw(block, size);
    return block;
}

/// The heap cannot resize a block without leave to move it, so only "no block, no size" succeeds.
inline bool expand_in_place(const heap_block& block, size_t size) {
    return !block && size == 0;
}

}  // namespace KvMetaData::qrt

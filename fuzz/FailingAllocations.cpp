// The program's own allocation functions: they count down while a `FailingAllocations` lives, and else only pass the
// request on to malloc, where the sanitizers still watch it.

#include "FailingAllocations.h"

#include <cstdlib>
#include <new>

// Where the linker put the program's code, as opposed to that of the shared libraries it loads.
extern "C" const char __executable_start;
// The linker defines both symbols, and only their addresses mean anything; the chars behind them
// are never read.
extern "C" const char etext;

namespace KvMetaData::Fuzz {
namespace {

// Outside the range of the constructor's uint32_t, so no allowance, not even 0 or the largest, can
// be taken for it.
constexpr int64_t kUnlimited = -1;

thread_local int64_t t_allowed = kUnlimited;
thread_local bool t_refused = false;

bool FromThisProgram(const void* caller) {
    const auto code = reinterpret_cast<uintptr_t>(caller);
    return code >= reinterpret_cast<uintptr_t>(&__executable_start) && code < reinterpret_cast<uintptr_t>(&etext);
}

// With 2 allowed, two calls bring the count to 1 and 0; the third is refused and leaves it at 0,
// so later ones are refused too. Calls from outside the program do not count.
bool Refuse(const void* caller) {
    if (t_allowed == kUnlimited || !FromThisProgram(caller)) return false;
    if (t_allowed > 0) {
        --t_allowed;
        return false;
    }
    t_refused = true;
    return true;
}

void* Allocate(size_t size, const void* caller) {
    if (Refuse(caller)) throw std::bad_alloc();
    // malloc may answer a size of 0 with null, which would pass for exhaustion here, while
    // operator new must return a real pointer.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void* AllocateAligned(size_t size, std::align_val_t alignment, const void* caller) {
    if (Refuse(caller)) throw std::bad_alloc();
    const auto bytes = size_t(alignment);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc may demand: 20 bytes
    // aligned to 16 become 32.
    if (void* memory = std::aligned_alloc(bytes, (size + bytes - 1) / bytes * bytes)) return memory;
    throw std::bad_alloc();
}

}  // namespace

FailingAllocations::FailingAllocations(uint32_t allowed) {
    t_allowed = allowed;
    t_refused = false;
}

FailingAllocations::~FailingAllocations() {
    // Leaves t_refused as it is, so that AnyRefused still answers after the object is gone.
    t_allowed = kUnlimited;
}

bool FailingAllocations::AnyRefused() {
    return t_refused;
}

}  // namespace KvMetaData::Fuzz

using KvMetaData::Fuzz::Allocate;
using KvMetaData::Fuzz::AllocateAligned;

// The return address is taken in the operator itself: within Allocate it could name this file's
// code, and a shared library's request would then count as the program's.
void* operator new(size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](size_t size) {
    return Allocate(size, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment, __builtin_return_address(0));
}
// Goes through the same count, but a refusal reaches the caller as null, since nothing may leave a
// noexcept function.
void* operator new(size_t size, const std::nothrow_t&) noexcept try {
    return Allocate(size, __builtin_return_address(0));
} catch (const std::bad_alloc&) {
    return nullptr;
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept try {
    return Allocate(size, __builtin_return_address(0));
} catch (const std::bad_alloc&) {
    return nullptr;
}
// Memory from malloc and from aligned_alloc both goes back through free, so all forms of delete
// are alike.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept {
    std::free(memory);
}

// The toolkit's names for owning holders and heap buffers.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Module.h"  // CFreeLibrary

namespace KvMetaData {

template <class T>
using CObjectDeleter = std::default_delete<T>;

template <class T>
using CArrayDeleter = std::default_delete<T[]>;

template <class T>
struct CMemoryFree {
    void operator()(T* block) const { std::free(block); }
};

template <class T, class Deleter>
class CAutoDestructor : public std::unique_ptr<T, Deleter> {
public:
    using std::unique_ptr<T, Deleter>::unique_ptr;

    T* Get() const { return this->get(); }

    /// Unlike `reset`, it is safe with the value that is held already.
    T* Assign(T* value) {
        if (value != Get()) this->reset(value);
        return value;
    }
};

template <class T>
using CAutoObjectDeleter = CAutoDestructor<T, CObjectDeleter<T>>;

template <class T>
using CAutoArrayDeleter = CAutoDestructor<T, CArrayDeleter<T>>;

/// Cuts a buffer down to the text in it and its terminator; false when it holds no terminator.
template <class Char>
bool ShrinkToFit(std::vector<Char>& buffer) {
    const size_t length = std::basic_string_view<Char>(buffer.data(), buffer.size()).find(Char());
    if (length == std::string::npos) return false;
    buffer.resize(length + 1);
    buffer.shrink_to_fit();
    return true;
}

}  // namespace KvMetaData

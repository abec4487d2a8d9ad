// The containers that the tag library's model is made of: the standard ones under the names of this layer.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "mp4tags/qrt/Search.h"

namespace KvMetaData::qrt {

/// Held by value: unlike a counted text it may cross threads, and no edit shows through another holder.
using shared_string = std::string;

template <typename T>
using counted_ref = std::shared_ptr<T>;

/// Allocates the payload and its count together.
template <typename T, typename... Arguments>
counted_ref<T> make_rc_container(Arguments&&... arguments) {
    return std::make_shared<T>(std::forward<Arguments>(arguments)...);
}

template <typename T>
using linked_list = std::list<T>;

template <typename T>
using dyn_array = std::vector<T>;

struct less_nocase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compare_nocase(a, b) < 0; }
};

/// Keys that differ only in the case of ASCII letters are one key, spelt as it was first inserted.
template <typename Key, typename Value>
using sorted_map = std::map<Key, Value, less_nocase>;

/// Immutable bytes that keep their buffer alive, so that a picture inside a movie box is never copied.
class shared_bytes {
public:
    shared_bytes() = default;
    explicit shared_bytes(ByteVector bytes)
        : m_buffer(make_rc_container<const ByteVector>(std::move(bytes))), m_view(*m_buffer) {}

    /// For bytes that somebody else keeps alive.
    static shared_bytes borrow(Bytes bytes) { return shared_bytes().share(bytes); }

    /// `inner` must lie inside these bytes.
    shared_bytes share(Bytes inner) const {
        shared_bytes shared = *this;
        shared.m_view = inner;
        return shared;
    }

    Bytes view() const { return m_view; }
    size_t size() const { return m_view.size(); }
    bool empty() const { return m_view.empty(); }

private:
    counted_ref<const ByteVector> m_buffer;
    Bytes m_view;
};

}  // namespace KvMetaData::qrt

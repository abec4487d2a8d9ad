// Views of bytes, and integers of either byte order within them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace KvMetaData {

using Bytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;
using ByteVector = std::vector<uint8_t>;

/// Leaves new elements as they are instead of clearing them, for room that a read fills straight away.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };

    template <class U>
    void construct(U* place) {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

/// Bytes that are read into as soon as they are made: growing it does not write them twice.
using ReadBuffer = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

inline constexpr size_t KiB = 1024;
inline constexpr size_t MiB = 1024 * KiB;

inline Bytes AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline ByteVector ToVector(Bytes bytes) {
    return {bytes.begin(), bytes.end()};
}

inline void Append(ByteVector& target, Bytes bytes) {
    target.insert(target.end(), bytes.begin(), bytes.end());
}

/// As much of the range as lies within `bytes`.
constexpr Bytes Slice(Bytes bytes, uint64_t offset, uint64_t size = UINT64_MAX) {
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset, std::min<uint64_t>(size, bytes.size() - offset));
}

/// The bytes before the first NUL.
inline Bytes UntilNul(Bytes bytes) {
    return Slice(bytes, 0, AsText(bytes).find('\0'));
}

inline bool Equal(Bytes a, Bytes b) {
    return AsText(a) == AsText(b);
}

/// Whether `pattern` stands at `offset`. Write a pattern that holds NULs as "..."sv.
inline bool HasAt(Bytes bytes, uint64_t offset, std::string_view pattern) {
    return AsText(Slice(bytes, offset)).starts_with(pattern);
}

inline bool StartsWith(Bytes bytes, std::string_view pattern) {
    return AsText(bytes).starts_with(pattern);
}

/// Whether `size` bytes at `offset` lie within `total` bytes, without overflow.
constexpr bool Fits(uint64_t offset, uint64_t size, uint64_t total) {
    return offset <= total && size <= total - offset;
}

/// The unsigned integer of `kSize` bytes at `offset`; 0 when they are not all there.
template <class T, size_t kSize = sizeof(T)>
constexpr T LoadBe(Bytes bytes, size_t offset = 0) {
    if (!Fits(offset, kSize, bytes.size())) return 0;
    const uint8_t* first = bytes.data() + offset;
    T value = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < kSize; ++i) value |= T(T(first[i]) << 8 * (kSize - 1 - i));
    return value;
}

template <class T, size_t kSize = sizeof(T)>
constexpr T LoadLe(Bytes bytes, size_t offset = 0) {
    if (!Fits(offset, kSize, bytes.size())) return 0;
    const uint8_t* first = bytes.data() + offset;
    T value = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < kSize; ++i) value |= T(T(first[i]) << 8 * i);
    return value;
}

/// Fills all of `target`, at most 8 bytes, with the low bytes of `value`.
constexpr void StoreBe(MutableBytes target, uint64_t value) {
    for (size_t i = target.size(); i-- > 0; value >>= 8) target[i] = uint8_t(value);
}

constexpr void StoreLe(MutableBytes target, uint64_t value) {
    for (size_t i = 0; i < target.size(); ++i, value >>= 8) target[i] = uint8_t(value);
}

/// Up to `kCapacity` bytes without an allocation. Converts to `Bytes`.
template <size_t kCapacity>
struct SmallBytes {
    std::array<uint8_t, kCapacity> storage;
    size_t used = 0;

    const uint8_t* data() const { return storage.data(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + used; }
    size_t size() const { return used; }
    bool Full() const { return used == kCapacity; }
};

}  // namespace KvMetaData

// The ordinal order of UTF-16 texts, quick for those with a long common prefix, as property names have.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace KvMetaData {

inline bool OrdinalLess(std::u16string_view a, std::u16string_view b) {
    constexpr size_t kStride = sizeof(uint64_t) / sizeof(char16_t);
    const size_t shorter = std::min(a.size(), b.size());
    size_t i = 0;
    for (; i + kStride <= shorter; i += kStride) {
        uint64_t left = 0;
        uint64_t right = 0;
        std::memcpy(&left, &a[i], sizeof left);
        std::memcpy(&right, &b[i], sizeof right);
        if (left == right) continue;
        // In memory order the first unit that differs holds the lowest bit that differs.
        if constexpr (std::endian::native == std::endian::little) i += size_t(std::countr_zero(left ^ right)) / 16;
        break;
    }
    while (i < shorter && a[i] == b[i]) ++i;
    return i < shorter ? a[i] < b[i] : a.size() < b.size();
}

/// Names of one family share a long prefix and differ towards their end, so their length and last three units tell
/// most of them apart: a key to look them up by, before the texts themselves are compared.
constexpr uint64_t NameKey(std::u16string_view name) {
    uint64_t key = name.size();
    for (size_t i = name.size() - std::min<size_t>(name.size(), 3); i < name.size(); ++i) key = key << 16 | name[i];
    return key;
}

inline bool OrdinalEqual(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

}  // namespace KvMetaData

// The ordinal order of UTF-16 texts, quick for those with a long common prefix, as property names have.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

namespace KvMetaData {

inline bool OrdinalLess(std::u16string_view a, std::u16string_view b) {
    constexpr size_t kStride = 4;
    const size_t shorter = std::min(a.size(), b.size());
    size_t i = 0;
    while (i + kStride <= shorter && std::memcmp(&a[i], &b[i], kStride * sizeof(char16_t)) == 0) i += kStride;
    while (i < shorter && a[i] == b[i]) ++i;
    return i < shorter ? a[i] < b[i] : a.size() < b.size();
}

inline bool OrdinalEqual(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

}  // namespace KvMetaData

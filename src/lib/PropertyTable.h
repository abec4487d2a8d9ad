// Indexed property names. The table itself is reached through Name2PropertyId, Id2PropertyName and Id2PropertyType.
#pragma once

#include <cstdint>
#include <string_view>

namespace KvMetaData {

struct IndexedPropertyName {
    static constexpr int32_t kGroupSize = 1000;

    std::u16string_view key;  // the group's prefix, or the whole of a plain name
    int32_t index = 0;

    /// Whether the group's ids reach this far.
    bool HasId() const { return index >= 0 && index < kGroupSize; }
};

IndexedPropertyName SplitIndexedPropertyName(std::u16string_view name);

}  // namespace KvMetaData

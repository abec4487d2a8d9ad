// A registry that lives in memory for as long as the process does. Names ignore ASCII case.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/Ascii.h"
#include "base/Bytes.h"

namespace KvMetaData {

struct RegistryValue {
    uint32_t type = 0;
    ByteVector data;
};

struct RegistryNameOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return Lowered(a) < Lowered(b); }
};

struct RegistryNode {
    std::map<std::u16string, RegistryNode, RegistryNameOrder> subKeys;
    std::map<std::u16string, RegistryValue, RegistryNameOrder> values;
};

/// Runs `use` on the key at a backslash-separated path below a root, with the registry locked. With `create`, missing
/// keys are made; otherwise the result is false for them.
bool WithRegistryKey(uint32_t root, std::u16string_view path, bool create,
                     const std::function<void(RegistryNode&)>& use);

}  // namespace KvMetaData

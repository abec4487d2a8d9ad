#include "platform/Registry.h"

#include <mutex>

#include "base/Text.h"

namespace KvMetaData {

bool WithRegistryKey(uint32_t root, std::u16string_view path, bool create,
                     const std::function<void(RegistryNode&)>& use) {
    static std::mutex mutex;
    static std::map<uint32_t, RegistryNode> roots;

    const std::lock_guard guard(mutex);
    RegistryNode* key = &roots[root];
    for (const std::u16string_view component : Split(path, u'\\')) {
        const std::u16string name(component);
        if (name.empty()) continue;
        if (!create && !key->subKeys.contains(name)) return false;
        key = &key->subKeys[name];
    }
    use(*key);
    return true;
}

}  // namespace KvMetaData

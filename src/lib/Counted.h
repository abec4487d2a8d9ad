// The reference count of the two containers, whose AddRef and Release report success and not the count.
#pragma once

#include <atomic>

#include "KvMetaData/Types.h"

namespace KvMetaData {

template <class Interface>
class TCounted : public Interface {
public:
    TCounted() = default;
    /// A copy has no holders yet.
    TCounted(const TCounted&) : Interface() {}

    HRESULT AddRef() final { return ++m_references >= INT32_MAX ? E_FAIL : S_OK; }

    HRESULT Release() final {
        if (--m_references == 0) delete this;
        return S_OK;
    }

private:
    std::atomic<uint32_t> m_references = 0;
};

}  // namespace KvMetaData

// The factory's access to the media runtime, which may be missing as a whole or in part.
#pragma once

#include "platform/asf/Runtime.h"

namespace KvMetaData::Asf {

class CWmvCoreLibrary {
public:
    /// Null for a system without the runtime.
    explicit CWmvCoreLibrary(const Runtime* runtime) : m_runtime(runtime) {}

    HRESULT CreateSyncReader(std::unique_ptr<SyncReader>& target) const {
        return Create(&Runtime::WMCreateSyncReader, target);
    }

    HRESULT CreateMetadataEditor(std::unique_ptr<MetadataEditor>& target) const {
        return Create(&Runtime::WMCreateEditor, target);
    }

    /// Nothing when the test cannot be made.
    std::optional<bool> IsContentProtected(std::u16string_view path) const {
        if (!m_runtime || !m_runtime->WMIsContentProtected) return std::nullopt;
        bool isProtected = false;
        if (FAILED(m_runtime->WMIsContentProtected(path, isProtected))) return std::nullopt;
        return isProtected;
    }

private:
    HRESULT Create(auto entry, auto& target) const {
        target.reset();
        if (!m_runtime) return E_POINTER;
        if (!(m_runtime->*entry)) return E_FAIL;
        target = (m_runtime->*entry)();
        return S_OK;
    }

    const Runtime* m_runtime;
};

}  // namespace KvMetaData::Asf

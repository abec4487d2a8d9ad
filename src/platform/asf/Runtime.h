// The entry points of the media runtime. Ours is linked in, so there is nothing to load.
#pragma once

#include "platform/asf/MetadataEditor.h"
#include "platform/asf/SyncReader.h"

namespace KvMetaData::Asf {

/// An entry is null in a runtime that lacks it.
struct Runtime {
    std::unique_ptr<SyncReader> (*WMCreateSyncReader)() = nullptr;
    std::unique_ptr<MetadataEditor> (*WMCreateEditor)() = nullptr;
    HRESULT (*WMIsContentProtected)(std::u16string_view path, bool& isProtected) = nullptr;
};

extern const Runtime kBuiltInRuntime;

}  // namespace KvMetaData::Asf

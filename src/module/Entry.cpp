// The exports that tell the version and make and end handlers.

#include "KvMetaData/KvMetaData.h"
#include "lib/Extractor.h"

int32_t GetMetaDataInterfaceVersion() {
    return 12;
}

int32_t GetMetaDataGeneration() {
    return 1010;
}

KvMetaData2::IMetaDataHandler2* GetMetaData2Handler() {
    // An exception from the allocation or the constructor ends here, and the caller gets null.
    try {
        return new KvMetaData::CMetaDataExtractor;
    } catch (...) {
        return nullptr;
    }
}

KvMetaData::IMetaDataHandler* GetMetaDataHandler2() {
    return GetMetaData2Handler();
}

HRESULT ReleaseMetaDataHandler2(KvMetaData::IMetaDataHandler* handler) {
    // The cast gives null for a null handler as well as for an object of another class, and
    // neither is deleted.
    auto* own = dynamic_cast<KvMetaData::CMetaDataExtractor*>(handler);
    if (!own) return E_FAIL;
    delete own;
    return S_OK;
}

HRESULT ReleaseMetaData2Handler(KvMetaData2::IMetaDataHandler2* handler) {
    return ReleaseMetaDataHandler2(handler);
}

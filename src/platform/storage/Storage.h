// Read-only access to the streams in the root of an OLE compound file, versions 3 and 4.
#pragma once

#include <memory>
#include <string_view>

#include "base/Bytes.h"
#include "platform/storage/LockBytes.h"

namespace KvMetaData {

class IStorage {
public:
    /// Fetches a stream that is a child of the root; names are compared without case.
    /// STG_E_FILENOTFOUND when there is none, STG_E_DOCFILECORRUPT for damage on the way to it.
    virtual HRESULT OpenStream(std::u16string_view name, ByteVector& contents) = 0;

    virtual ~IStorage() = default;
};

/// The storage keeps a reference to `bytes`, and reads only the sectors that a request leads through.
HRESULT StgOpenStorageOnILockBytes(ILockBytes& bytes, std::unique_ptr<IStorage>& storage);

}  // namespace KvMetaData

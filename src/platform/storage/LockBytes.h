// The array of bytes under a compound file, and the result codes of structured storage.
#pragma once

#include "KvMetaData/Stream.h"
#include "base/Guid.h"

namespace KvMetaData {

inline constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);
inline constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001E);
inline constexpr HRESULT STG_E_INVALIDHEADER = HRESULT(0x800300FB);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = HRESULT(0x80030109);

inline constexpr GUID IID_IUnknown = "00000000-0000-0000-C000-000000000046"_guid;
inline constexpr GUID IID_ILockBytes = "0000000A-0000-0000-C000-000000000046"_guid;

/// Like `IStream`, but every access names its offset. Out pointers for counts may be null.
class ILockBytes {
public:
    virtual HRESULT QueryInterface(const GUID& id, void** object) = 0;
    /// Both return the new count; the object destroys itself at 0.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    /// Reads fewer than `size` bytes only at the end.
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void* buffer, ULONG size, ULONG* written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t size, DWORD type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t size, DWORD type) = 0;
    virtual HRESULT Stat(STATSTG* status, DWORD flags) = 0;

    virtual ~ILockBytes() = default;
};

}  // namespace KvMetaData

// The byte stream through which the library reads and changes a file. Host.h has one over a file.
#pragma once

#include "KvMetaData/Types.h"

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

struct STATSTG {
    /// The absolute path, from `CoTaskMemAlloc`; the caller frees it. Null without a file or with `STATFLAG_NONAME`.
    char16_t* pwcsName = nullptr;
    uint64_t cbSize = 0;
    FILETIME mtime;  // last modification
    FILETIME ctime;  // creation
    FILETIME atime;  // last access
};

/// A seekable, reference-counted stream. Out pointers for counts and positions may be null.
class IStream {
public:
    /// Both return the new count; the stream destroys itself at 0.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    /// Reads up to `size` bytes. Reading nothing at or beyond the end is no failure.
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    /// Writes at the position, extending the stream when needed.
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;
    /// Moves the position. Beyond the end is allowed, before the start is not.
    virtual HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) = 0;
    /// Cuts or extends the stream. Extending must reserve the room, so that a full disk is met here and not halfway
    /// through a write.
    virtual HRESULT SetSize(uint64_t size) = 0;
    /// Tells the current size, the times and, unless `flags` is `STATFLAG_NONAME`, the path.
    virtual HRESULT Stat(STATSTG* status, DWORD flags) = 0;

    /// Makes what was written durable. A stream need not override this or the region locks.
    virtual HRESULT Commit(DWORD /*flags*/) { return S_OK; }
    virtual HRESULT LockRegion(uint64_t /*offset*/, uint64_t /*size*/, DWORD /*type*/) { return STG_E_INVALIDFUNCTION; }
    virtual HRESULT UnlockRegion(uint64_t /*offset*/, uint64_t /*size*/, DWORD /*type*/) {
        return STG_E_INVALIDFUNCTION;
    }

    virtual ~IStream() = default;
};

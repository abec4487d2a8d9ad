// The plain types and result codes that cross the library's interface.
// The public headers are C++17 as well as C++20, for the many hosts that are not on C++20 yet: hence the hand-written
// comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

using HRESULT = int32_t;  // negative: failure
using BOOL = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;

constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;  // no failure, but nothing was done
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);

inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
inline constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);

inline constexpr HRESULT ZEL_E_NOT_FOUND = HRESULT(0x80040001);
inline constexpr HRESULT ZEL_E_ALREADY_EXISTS = HRESULT(0x80040002);
inline constexpr HRESULT ZEL_E_CANNOT_SEEK = HRESULT(0x80040003);
inline constexpr HRESULT ZEL_E_TIMEOUT = HRESULT(0x80040004);
inline constexpr HRESULT ZEL_E_EMPTY = HRESULT(0x80040005);
inline constexpr HRESULT ZEL_E_OUT_OF_RANGE = HRESULT(0x80040006);
inline constexpr HRESULT ZEL_E_CATASTROPHIC = HRESULT(0x8004FFFF);

/// A write failed and the file could not be put back as it was. Its new content is kept whole in the temporary folder
/// (TMPDIR, or else /tmp), as "asl-", the file's name, "-" and digits.
inline constexpr HRESULT KV_E_KEPT_COPY = HRESULT(0x80040101);
/// A write failed and the file could not be put back as it was. Its old content is kept whole in the temporary folder,
/// named as above.
inline constexpr HRESULT KV_E_KEPT_OLD_COPY = HRESULT(0x80040102);
/// A write failed after it had changed some of a file's tags, which could not be put back: those that readers take
/// after the first one (an MP3 file's ID3v1 and APE tags) may hold new values, and the tag that they take first is as
/// it was.
inline constexpr HRESULT KV_E_LATER_TAGS_CHANGED = HRESULT(0x80040103);
/// A write went well, but the copy of the old content that it kept while it worked could not be removed: it is still
/// in the temporary folder, named as above.
inline constexpr HRESULT KV_S_KEPT_OLD_COPY = HRESULT(0x00040102);

/// A system error number (2 file not found, 5 access denied, 112 disk full ...) as a result code.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
    return HRESULT(error) <= 0 ? HRESULT(error) : HRESULT(0x80070000 | (error & 0xFFFF));
}

/// A moment in 100-nanosecond ticks since the start of 1601.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;

    static constexpr FILETIME FromTicks(uint64_t ticks) { return {DWORD(ticks), DWORD(ticks >> 32)}; }
    constexpr uint64_t Ticks() const { return uint64_t(dwHighDateTime) << 32 | dwLowDateTime; }
    friend constexpr bool operator==(const FILETIME& a, const FILETIME& b) { return a.Ticks() == b.Ticks(); }
    friend constexpr bool operator!=(const FILETIME& a, const FILETIME& b) { return !(a == b); }
};

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        bool same = a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3;
        for (size_t i = 0; same && i < sizeof a.Data4; ++i) same = a.Data4[i] == b.Data4[i];
        return same;
    }
    friend constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
};

/// The allocator of the one block that changes hands across the interface: the name in a `STATSTG`.
inline void* CoTaskMemAlloc(size_t size) {
    return std::malloc(size);
}

inline void CoTaskMemFree(void* block) {
    std::free(block);
}

namespace KvMetaData {

/// Width and height.
struct TDimension {
    int32_t x = 0;
    int32_t y = 0;

    friend constexpr bool operator==(const TDimension& a, const TDimension& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const TDimension& a, const TDimension& b) { return !(a == b); }
};

}  // namespace KvMetaData

// Reads the simple values of an OLE property set, such as a document's summary information.
#pragma once

#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/Bytes.h"
#include "platform/storage/LockBytes.h"

namespace KvMetaData {

enum VARTYPE : uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
};

/// Numbers are widened: the signed types, booleans and file times to `int64_t`, the unsigned ones to `uint64_t`,
/// floats and dates to `double`. A type that is not listed above has no value.
struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    std::variant<std::monostate, int64_t, uint64_t, double, std::string, std::u16string> value;
};

/// One section of a property-set stream; a view of that stream's bytes.
class PropertyStorage {
public:
    PropertyStorage() = default;
    explicit PropertyStorage(Bytes section) : m_section(section) {}

    /// One value for each id, `VT_EMPTY` for an absent one. Every text comes as `VT_LPWSTR`, converted from the
    /// set's own code page.
    HRESULT ReadMultiple(std::span<const uint32_t> ids, std::vector<PROPVARIANT>& values) const;

private:
    Bytes m_section;
};

/// STG_E_FILENOTFOUND when the stream has no section of that format.
HRESULT StgOpenPropStg(Bytes stream, const GUID& formatId, PropertyStorage& storage);

}  // namespace KvMetaData

// The one exception of the installation locator and its registry keys.
#pragma once

#include <exception>
#include <string>

#include "KvMetaData/Types.h"

namespace KvMetaData {

class CKelvraSXSError : public std::exception {
public:
    enum Origin : uint32_t {
        kLookup = 0x10000,
        kDocument = 0x20000,
        kLocation = 0x30000,
        kHost = 0x40000,
        kRegistry = 0x50000,
        kConversion = 0x70000,
    };

    /// Beside the system's own error numbers.
    enum Code : DWORD {
        kKindOutOfRange = 1,
        kUnknownDocument = 2,
        kNoLocation = 3,
        kAttributeMissing = 9,
        kUnknownRoot = 12,
        kInvalidData = 13,
        kWrongValueType = 1629,
        kNotFound = 1630,
    };

    CKelvraSXSError(DWORD code, Origin origin);

    DWORD GetCode() const { return m_code; }
    Origin GetOrigin() const { return m_origin; }
    /// The system's text for the code; empty when there is none.
    std::u16string GetErrorText() const;
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    DWORD m_code;
    Origin m_origin;
    std::string m_message;
};

/// The non-throwing form of any operation of the locator or a key: `Attempt([&] { size = key.ReadNumber(u"Size"); })`.
template <class Operation>
HRESULT Attempt(Operation operation) {
    try {
        operation();
        return S_OK;
    } catch (const CKelvraSXSError& error) {
        return HRESULT_FROM_WIN32(error.GetCode());
    } catch (const std::exception&) {
        return E_UNEXPECTED;
    }
}

}  // namespace KvMetaData

// The toolkit's exception: a result code with its texts. It never crosses the library's interface.
#pragma once

#include <exception>
#include <new>

#include "base/Guid.h"
#include "foundation/ErrorDescriptions.h"
#include "platform/ErrorInfo.h"

namespace KvMetaData {

inline constexpr GUID IID_IDispatch = "00020400-0000-0000-C000-000000000046"_guid;

class CComException : public std::exception {
public:
    explicit CComException(HRESULT result, SharedErrorInfo info = nullptr);
    CComException(HRESULT result, const char16_t* description, uint32_t helpContext, const char16_t* helpFile,
                  const char16_t* source);

    HRESULT Result() const { return m_result; }
    /// The system's text for the code.
    const char* what() const noexcept override { return m_message.c_str(); }
    const char16_t* GetDescription() const { return m_texts.description.c_str(); }
    uint32_t GetHelpContext() const { return m_texts.helpContext; }
    const char16_t* GetHelpFile() const { return m_texts.helpFile.c_str(); }
    const char16_t* GetSource() const { return m_texts.source.c_str(); }
    GUID GetGuid() const { return m_texts.interfaceId; }

    /// Makes this error the calling thread's error information; E_FAIL when there is nothing to tell.
    HRESULT PublishErrorInfo(const GUID& interfaceId) const;
    /// Puts back the error information that the exception was made from; E_FAIL without one.
    HRESULT RestoreErrorInfo() const;

private:
    HRESULT m_result;
    SharedErrorInfo m_info;
    std::string m_message;
    ErrorInfo m_texts;
};

[[noreturn]] void ThrowHResult(HRESULT result);
[[noreturn]] void ThrowComException(HRESULT result, const char16_t* description, uint32_t helpContext = 0,
                                    const char16_t* helpFile = nullptr, const char16_t* source = nullptr);
[[noreturn]] void ThrowHResultWithDescription(HRESULT result,
                                              const IComErrorDescription& descriptions = DefaultErrorDescriptions());
[[noreturn]] void ThrowTestException();

inline HRESULT ThrowIfFailed(HRESULT result) {
    if (FAILED(result)) ThrowHResult(result);
    return result;
}

/// Throws with the thread's error information, unless `object` (which may be null) shows that it is about another
/// interface.
HRESULT ThrowIfFailedWithErrorInfo(HRESULT result, ISupportErrorInfo* object, const GUID& interfaceId = IID_IDispatch);

/// Leave error information for the calling thread; E_FAIL without a description.
HRESULT SetComErrorInfo(HRESULT result, const GUID& interfaceId, const char16_t* description, uint32_t helpContext = 0,
                        const char16_t* helpFile = nullptr, const char16_t* source = nullptr);
HRESULT ReportHResult(HRESULT result, const GUID& interfaceId = IID_IDispatch,
                      const IComErrorDescription& descriptions = DefaultErrorDescriptions());

/// Runs an operation at the library's boundary and turns whatever it throws into a result code.
template <class Operation>
HRESULT CatchAsResult(Operation&& operation) noexcept {
    try {
        return operation();
    } catch (const CComException& error) {
        return error.Result();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace KvMetaData

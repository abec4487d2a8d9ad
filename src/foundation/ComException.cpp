/*
 * Carries a failed HRESULT through C++ code as an exception, along with its description, help and
 * source texts. ThrowIfFailedWithErrorInfo collects the error info that a failed call left behind
 * and throws it; PublishErrorInfo and RestoreErrorInfo hand it back when the exception is turned
 * into a result again. New error info is built in SetComErrorInfo.
 */
#include "foundation/ComException.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

std::u16string MessageOf(HRESULT result) {
    const std::u16string_view known = SystemMessage(result);
    // A code without a system text still gets a description, which SetComErrorInfo requires.
    return known.empty() ? u"Unknown error 0x" + HexText(uint32_t(result)) : std::u16string(known);
}

ErrorInfo MakeInfo(const GUID& interfaceId, const char16_t* description, uint32_t helpContext, const char16_t* helpFile,
                   const char16_t* source) {
    return {interfaceId, std::u16string(ViewOf(description)), helpContext, std::u16string(ViewOf(helpFile)),
            std::u16string(ViewOf(source))};
}

}  // namespace

// The message is made from the result even when the info has a description of its own. The texts
// are taken from m_info because info has been moved from by then.
CComException::CComException(HRESULT result, SharedErrorInfo info)
    : m_result(result),
      m_info(std::move(info)),
      m_message(ToAnsi(MessageOf(result))),
      m_texts(m_info ? *m_info : ErrorInfo{.description = MessageOf(result)}) {}

CComException::CComException(HRESULT result, const char16_t* description, uint32_t helpContext,
                             const char16_t* helpFile, const char16_t* source)
    : CComException(result) {
    m_texts = MakeInfo({}, ViewOf(description).empty() ? GetDescription() : description, helpContext, helpFile, source);
}

HRESULT CComException::PublishErrorInfo(const GUID& interfaceId) const {
    if (SUCCEEDED(m_result)) return E_FAIL;
    // Info that already names this interface is passed on as the same object; otherwise a new one
    // is made with the requested id.
    if (m_info && m_info->interfaceId == interfaceId) return SetErrorInfo(m_info);
    return SetComErrorInfo(m_result, interfaceId, GetDescription(), GetHelpContext(), GetHelpFile(), GetSource());
}

HRESULT CComException::RestoreErrorInfo() const {
    return m_info ? SetErrorInfo(m_info) : E_FAIL;
}

void ThrowHResult(HRESULT result) {
    throw CComException(result);
}

void ThrowComException(HRESULT result, const char16_t* description, uint32_t helpContext, const char16_t* helpFile,
                       const char16_t* source) {
    throw CComException(result, description, helpContext, helpFile, source);
}

void ThrowHResultWithDescription(HRESULT result, const IComErrorDescription& descriptions) {
    ThrowComException(result, descriptions.GetDescription(result).c_str());
}

void ThrowTestException() {
    ReportHResult(E_FAIL);
    ThrowComException(E_FAIL, u"Tralala");
}

HRESULT ThrowIfFailedWithErrorInfo(HRESULT result, ISupportErrorInfo* object, const GUID& interfaceId) {
    if (SUCCEEDED(result)) return result;
    // Fetched before the object is called, so that call cannot replace it.
    SharedErrorInfo info = GetErrorInfo();
    const bool supported = object && object->InterfaceSupportsErrorInfo(interfaceId) == S_OK;
    // Info for another interface is dropped only if the object vouches for this one; the exception
    // then falls back to the system text. Without that support the info is kept, whatever
    // interface it names.
    if (info && supported && info->interfaceId != interfaceId) info.reset();
    throw CComException(result, std::move(info));
}

// The result is not stored, so the caller must still return it. An empty description is refused
// before the current info is replaced.
HRESULT SetComErrorInfo(HRESULT /*result*/, const GUID& interfaceId, const char16_t* description, uint32_t helpContext,
                        const char16_t* helpFile, const char16_t* source) {
    if (ViewOf(description).empty()) return E_FAIL;
    return SetErrorInfo(std::make_shared<ErrorInfo>(MakeInfo(interfaceId, description, helpContext, helpFile, source)));
}

HRESULT ReportHResult(HRESULT result, const GUID& interfaceId, const IComErrorDescription& descriptions) {
    // The text need only live until the end of this statement, since MakeInfo copies it.
    return SetComErrorInfo(result, interfaceId, descriptions.GetDescription(result).c_str());
}

}  // namespace KvMetaData

/*
 * Builds the locator's exception, whose message joins the code, the origin and the system's text
 * for the code.
 */
#include "foundation/locator/SxsError.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/SystemError.h"

namespace KvMetaData {

CKelvraSXSError::CKelvraSXSError(DWORD code, Origin origin) : m_code(code), m_origin(origin) {
    // Built once, so that what() only hands out a pointer and cannot throw. GetErrorText reads
    // m_code, which is already set here.
    m_message = ToAnsi(u"CKelvraSXSError 0x" + HexText(code, 8) + u" -> 0x" + HexText(origin, 8) + u" [ " +
                       GetErrorText() + u" ]");
}

std::u16string CKelvraSXSError::GetErrorText() const {
    return std::u16string(SystemMessage(HRESULT_FROM_WIN32(m_code)));
}

}  // namespace KvMetaData

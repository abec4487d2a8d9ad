/*
 * Forwards stream calls to the wrapped stream while caching its Stat answer and remembering the
 * first failed Read or Stat; changes made through this object drop the cache but not the
 * remembered failure.
 */
#include "lib/ExtractionStream.h"

#include <new>

#include "base/Text.h"

namespace KvMetaData {

ULONG CExtractionStream::Release() {
    // Kept in a local because the member is gone once the object deletes itself.
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

HRESULT CExtractionStream::Read(void* buffer, ULONG size, ULONG* read) {
    const HRESULT result = m_stream->Read(buffer, size, read);
    NoteRefusal(result);
    return result;
}

void CExtractionStream::NoteRefusal(HRESULT result) {
    if (FAILED(result) && SUCCEEDED(m_refusedRead)) m_refusedRead = result;
}

HRESULT CExtractionStream::Write(const void* buffer, ULONG size, ULONG* written) {
    Forget();
    return m_stream->Write(buffer, size, written);
}

HRESULT CExtractionStream::SetSize(uint64_t size) {
    Forget();
    return m_stream->SetSize(size);
}

void CExtractionStream::Forget() {
    m_status.reset();
    m_name.reset();
}

HRESULT CExtractionStream::Stat(STATSTG* status, DWORD flags) {
    const bool wantsName = flags == STATFLAG_DEFAULT;
    // An answer with the name also serves a question without it, but not the reverse.
    const bool known = m_status && (flags == STATFLAG_NONAME || (wantsName && m_name));
    if (!status || !known) {
        const HRESULT result = m_stream->Stat(status, flags);
        if (status && result != E_NOTIMPL && result != STG_E_INVALIDFUNCTION) NoteRefusal(result);
        // Only a plain answer to a plain question is kept; anything else is asked again the next time.
        if (result != S_OK || !status || !(wantsName || flags == STATFLAG_NONAME)) return result;
        try {
            if (wantsName) m_name = std::u16string(ViewOf(status->pwcsName));
            m_status = *status;
            // The caller owns and frees that string, so a kept pointer would dangle.
            m_status->pwcsName = nullptr;
        } catch (const std::bad_alloc&) {
            // Not kept then; the answer itself stands.
        }
        return result;
    }
    *status = *m_status;
    // The kept status already has a null name, which suits both cases.
    if (!wantsName || m_name->empty()) return S_OK;
    status->pwcsName = static_cast<char16_t*>(CoTaskMemAlloc((m_name->size() + 1) * sizeof(char16_t)));
    if (!status->pwcsName) return E_OUTOFMEMORY;
    // `copy` returns the number of characters written, which is the terminator's index: for abc, 3
    // in a buffer of 4.
    status->pwcsName[m_name->copy(status->pwcsName, m_name->size())] = u'\0';
    return S_OK;
}

}  // namespace KvMetaData

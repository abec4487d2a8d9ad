#include "platform/MemoryStream.h"

#include "base/Copy.h"

namespace KvMetaData {

HRESULT CBytesStream::ReadAt(uint64_t position, MutableBytes buffer, size_t& read) {
    const Bytes available = Slice(m_view, position, buffer.size());
    CopyBytes(available, buffer.data());
    read = available.size();
    return S_OK;
}

HRESULT CBytesStream::Measure(STATSTG& status) {
    status.cbSize = m_view.size();
    return S_OK;
}

HRESULT CMemoryStream::WriteAt(uint64_t position, Bytes bytes) {
    if (!Fits(position, bytes.size(), m_bytes.size())) {
        if (const HRESULT result = Resize(position + bytes.size()); FAILED(result)) return result;
    }
    CopyBytes(bytes, m_bytes.data() + position);
    return S_OK;
}

HRESULT CMemoryStream::Resize(uint64_t size) {
    if (size > UINT32_MAX) return STG_E_MEDIUMFULL;
    m_bytes.resize(size);
    m_view = m_bytes;
    return S_OK;
}

}  // namespace KvMetaData

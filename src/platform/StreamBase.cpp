#include "platform/StreamBase.h"

#include <algorithm>
#include <memory>

#include "base/Numbers.h"
#include "base/Text.h"

namespace KvMetaData {

ULONG CStreamBase::Release() {
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

HRESULT CStreamBase::Read(void* buffer, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (size == 0) return S_OK;
    if (!buffer) return STG_E_INVALIDPOINTER;
    size_t count = 0;
    const HRESULT result = ReadAt(m_position, {static_cast<uint8_t*>(buffer), size}, count);
    m_position += count;
    if (read) *read = ULONG(count);
    return result;
}

HRESULT CStreamBase::Write(const void* buffer, ULONG size, ULONG* written) {
    if (written) *written = 0;
    if (size == 0) return S_OK;
    if (!buffer) return STG_E_INVALIDPOINTER;
    const HRESULT result = WriteAt(m_position, {static_cast<const uint8_t*>(buffer), size});
    if (FAILED(result)) return result;
    m_position += size;
    if (written) *written = size;
    return result;
}

HRESULT CStreamBase::Seek(int64_t distance, DWORD origin, uint64_t* position) {
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    uint64_t base = origin == STREAM_SEEK_CUR ? m_position : 0;
    if (origin == STREAM_SEEK_END) {
        STATSTG status;
        if (const HRESULT result = Measure(status); FAILED(result)) return result;
        base = status.cbSize;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, distance, &target) || target < 0) return STG_E_INVALIDFUNCTION;
    m_position = uint64_t(target);
    if (position) *position = m_position;
    return S_OK;
}

HRESULT CStreamBase::Stat(STATSTG* status, DWORD flags) {
    if (!status) return STG_E_INVALIDPOINTER;
    *status = {};
    const HRESULT result = Measure(*status);
    const std::u16string_view name = Name();
    if (FAILED(result) || (flags & STATFLAG_NONAME) || name.empty()) return result;

    status->pwcsName = static_cast<char16_t*>(CoTaskMemAlloc((name.size() + 1) * sizeof(char16_t)));
    if (!status->pwcsName) return E_OUTOFMEMORY;
    status->pwcsName[name.copy(status->pwcsName, name.size())] = u'\0';
    return S_OK;
}

HRESULT ReadFully(IStream& stream, MutableBytes buffer, size_t& read) {
    HRESULT result = S_OK;
    for (read = 0; read < buffer.size();) {
        ULONG count = 0;
        result = stream.Read(buffer.data() + read, Saturate<ULONG>(buffer.size() - read), &count);
        read += std::min<size_t>(count, buffer.size() - read);
        if (FAILED(result) || count == 0) break;
    }
    return result;
}

HRESULT WriteFully(IStream& stream, Bytes bytes, size_t& written) {
    HRESULT result = S_OK;
    for (written = 0; written < bytes.size();) {
        ULONG count = 0;
        result = stream.Write(bytes.data() + written, Saturate<ULONG>(bytes.size() - written), &count);
        if (FAILED(result) || count == 0) break;
        written += count;
    }
    return result;
}

bool ReadExactAt(IStream& stream, uint64_t position, MutableBytes buffer) {
    return SUCCEEDED(ReadWholeAt(stream, position, buffer));
}

HRESULT ReadWholeAt(IStream& stream, uint64_t position, MutableBytes buffer) {
    if (position > INT64_MAX) return E_FAIL;
    size_t read = 0;
    HRESULT result = stream.Seek(int64_t(position), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = ReadFully(stream, buffer, read);
    return SUCCEEDED(result) && read < buffer.size() ? E_FAIL : result;
}

std::optional<uint64_t> SizeOf(IStream& stream) {
    STATSTG status;
    if (FAILED(stream.Stat(&status, STATFLAG_NONAME))) return std::nullopt;
    return status.cbSize;
}

HRESULT StatusOf(IStream& stream, StreamStatus& status) {
    STATSTG raw;
    const HRESULT result = stream.Stat(&raw, STATFLAG_DEFAULT);
    if (FAILED(result)) return result;
    const std::unique_ptr<char16_t, decltype(&CoTaskMemFree)> name(raw.pwcsName, CoTaskMemFree);
    status = {std::u16string(ViewOf(name.get())), raw.cbSize, raw.ctime, raw.mtime};
    return result;
}

}  // namespace KvMetaData

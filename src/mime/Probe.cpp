#include "mime/Probe.h"

#include <memory>

#include "base/Text.h"
#include "images/headers/ImageFileNames.h"

namespace KvMimeType {
namespace {

constexpr size_t kBlockSize = 4 * KiB;

}  // namespace

Probe::Probe(IStream& stream, uint64_t contentStart) : m_stream(stream), m_contentStart(contentStart) {
    const HRESULT result = stream.Stat(&m_status, STATFLAG_DEFAULT);
    const std::unique_ptr<char16_t, decltype(&CoTaskMemFree)> name(m_status.pwcsName, CoTaskMemFree);
    if (FAILED(result)) m_status = {};
    m_name = ViewOf(m_status.pwcsName);
    m_hasCameraRawName = IsCameraRawExtension(m_name);
}

bool Probe::Window::IsNear(uint64_t offset) const {
    return offset >= start && offset - start < bytes.size() + kBlockSize;
}

Bytes Probe::Peek(uint64_t offset, size_t size) {
    Window& window = m_head.IsNear(offset) && (m_body.bytes.empty() || !m_body.IsNear(offset)) ? m_head : m_body;
    if (!window.IsNear(offset)) window = {.start = offset};
    const size_t end = offset - window.start + size;
    if (end > window.bytes.size() && !window.exhausted) Grow(window, (end + kBlockSize - 1) / kBlockSize * kBlockSize);
    return Slice(window.bytes, offset - window.start, size);
}

void Probe::Grow(Window& window, size_t size) {
    size_t filled = window.bytes.size();
    window.bytes.resize(size);
    HRESULT result = m_stream.Seek(int64_t(window.start + filled), STREAM_SEEK_SET, nullptr);
    while (SUCCEEDED(result) && filled < size) {
        ULONG read = 0;
        result = m_stream.Read(&window.bytes[filled], ULONG(size - filled), &read);
        if (FAILED(result) || read == 0) break;
        filled += read;
    }
    m_failed |= FAILED(result);
    window.bytes.resize(filled);
    window.exhausted = filled < size;
}

}  // namespace KvMimeType

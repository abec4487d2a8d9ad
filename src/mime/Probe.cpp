#include "mime/Probe.h"

#include <memory>
#include <utility>

#include "base/Text.h"
#include "images/headers/ImageFileNames.h"

namespace KvMimeType {
namespace {

constexpr size_t kBlockSize = 4 * KiB;
constexpr size_t kMaxWindowSize = 256 * KiB;

}  // namespace

Probe::Probe(IStream& stream, uint64_t contentStart) : m_stream(stream), m_contentStart(contentStart) {
    const HRESULT result = stream.Stat(&m_status, STATFLAG_DEFAULT);
    const std::unique_ptr<char16_t, decltype(&CoTaskMemFree)> name(std::exchange(m_status.pwcsName, nullptr),
                                                                   CoTaskMemFree);
    if (FAILED(result)) {
        m_status = {};
        return;
    }
    m_name = ViewOf(name.get());
    m_hasCameraRawName = IsCameraRawExtension(m_name);
}

bool Probe::Window::IsNear(uint64_t offset) const {
    return offset >= start && offset - start < std::min(bytes.size() + kBlockSize, kMaxWindowSize);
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

HRESULT Probe::Read(void* buffer, ULONG size, ULONG* read) {
    const Bytes bytes = Peek(m_position, size);
    std::ranges::copy(bytes, static_cast<uint8_t*>(buffer));
    m_position += bytes.size();
    if (read) *read = ULONG(bytes.size());
    return S_OK;
}

HRESULT Probe::Seek(int64_t distance, DWORD origin, uint64_t* position) {
    const uint64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_position : Size();
    const uint64_t target = base + uint64_t(distance);
    if (int64_t(target) < 0) return STG_E_INVALIDFUNCTION;
    m_position = target;
    if (position) *position = target;
    return S_OK;
}

HRESULT Probe::Stat(STATSTG* status, DWORD) {
    *status = m_status;
    return S_OK;
}

}  // namespace KvMimeType

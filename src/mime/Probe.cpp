/*
 * Serves the detectors from two cached stretches of one stream, so that looking again at bytes
 * still held costs no further read. `Peek` picks or restarts a window and `Grow` extends it;
 * `ReadAt` and `Measure` offer the same data to parsers that want a stream. `Grow` seeks before it
 * reads, so the stream's own position does not matter between calls.
 */
#include "mime/Probe.h"

#include "base/Copy.h"
#include "images/headers/ImageFileNames.h"

namespace KvMimeType {
namespace {

constexpr size_t kBlockSize = 4 * KiB;
constexpr size_t kMaxWindowSize = 256 * KiB;

}  // namespace

Probe::Probe(IStream& stream, uint64_t contentStart) : m_stream(stream), m_contentStart(contentStart) {
    if (SUCCEEDED(StatusOf(stream, m_status))) {
        m_hasCameraRawName = IsCameraRawExtension(m_status.name);
    } else if (STATSTG status{}; SUCCEEDED(stream.Stat(&status, STATFLAG_NONAME))) {
        m_status.size = status.cbSize;  // a host's stream may refuse only the request for its name
    }
}

bool Probe::Window::IsNear(uint64_t offset) const {
    return offset >= start && offset - start < std::min(bytes.size() + kBlockSize, kMaxWindowSize);
}

Bytes Probe::Peek(uint64_t offset, size_t size) {
    // The body wins where both are near. Only the body is ever restarted, as the head is chosen
    // only when it is near.
    Window& window = m_head.IsNear(offset) && (m_body.bytes.empty() || !m_body.IsNear(offset)) ? m_head : m_body;
    if (!window.IsNear(offset)) window = {.start = offset};
    const size_t end = offset - window.start + size;
    // Rounds up to whole blocks: 12 bytes at offset 0 make a window of 4096.
    if (end > window.bytes.size() && !window.exhausted) Grow(window, (end + kBlockSize - 1) / kBlockSize * kBlockSize);
    return Slice(window.bytes, offset - window.start, size);
}

void Probe::Grow(Window& window, size_t size) {
    const size_t filled = window.bytes.size();
    // Detectors look behind a chunk that mostly ends with the file, and there is nothing to ask the stream for.
    if (Size() > 0 && window.start + filled >= Size()) {
        window.exhausted = true;
        return;
    }
    window.bytes.resize(size);
    size_t read = 0;
    m_failed |= FAILED(m_stream.Seek(int64_t(window.start + filled), STREAM_SEEK_SET, nullptr)) ||
                FAILED(ReadFully(m_stream, MutableBytes(window.bytes).subspan(filled), read));
    window.bytes.resize(filled + read);
    // A short read, failed or not, closes the window's end, so later peeks there do not ask the
    // stream again.
    window.exhausted = window.bytes.size() < size;
}

HRESULT Probe::ReadAt(uint64_t position, MutableBytes buffer, size_t& read) {
    const Bytes bytes = Peek(position, buffer.size());
    CopyBytes(bytes, buffer.data());
    read = bytes.size();
    return S_OK;
}

HRESULT Probe::Measure(STATSTG& status) {
    status.cbSize = Size();
    return S_OK;
}

}  // namespace KvMimeType

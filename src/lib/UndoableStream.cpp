#include "lib/UndoableStream.h"

#include "platform/StreamBase.h"

namespace KvMetaData {

ULONG CUndoableStream::Release() {
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

HRESULT CUndoableStream::Read(void* buffer, ULONG size, ULONG* read) {
    ULONG count = 0;
    const HRESULT result = Noted(m_stream->Read(buffer, size, &count));
    if (read) *read = count;
    if (FAILED(result))
        m_position.reset();
    else if (m_position)
        *m_position += count;
    return result;
}

HRESULT CUndoableStream::Write(const void* buffer, ULONG size, ULONG* written) {
    if (written) *written = 0;
    uint64_t position = 0;
    if (size > 0) {
        if (const HRESULT result = Position(position); FAILED(result)) return result;
        if (const HRESULT result = Keep(position, size); FAILED(result)) return result;
    }
    ULONG count = 0;
    if (size > 0) ++m_changeCount;
    const HRESULT result = Noted(m_stream->Write(buffer, size, &count));
    if (written) *written = count;
    if (FAILED(result))
        m_position.reset();
    else
        m_position = position + count;
    return result;
}

HRESULT CUndoableStream::Seek(int64_t distance, DWORD origin, uint64_t* position) {
    uint64_t reached = 0;
    const HRESULT result = m_stream->Seek(distance, origin, &reached);
    if (FAILED(result)) {
        m_position.reset();
        return result;
    }
    m_position = reached;
    if (position) *position = reached;
    return result;
}

HRESULT CUndoableStream::SetSize(uint64_t size) {
    uint64_t position = 0;
    if (const HRESULT result = Position(position); FAILED(result)) return result;
    if (const HRESULT result = LearnFirstSize(); FAILED(result)) return result;
    if (size < *m_firstSize) {
        if (const HRESULT result = Keep(size, *m_firstSize - size); FAILED(result)) return result;
        if (const HRESULT result = m_stream->Seek(int64_t(position), STREAM_SEEK_SET, nullptr); FAILED(result)) {
            m_position.reset();
            return result;
        }
    }
    ++m_changeCount;
    return Noted(m_stream->SetSize(size));
}

std::unique_ptr<CReplacementFile> CUndoableStream::BeginReplacement() {
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    return below ? below->BeginReplacement() : nullptr;
}

HRESULT CUndoableStream::EndReplacement(CReplacementFile& replacement) {
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    if (!below) return E_NOTIMPL;
    if (const HRESULT result = LearnFirstSize(); FAILED(result)) return result;
    ++m_changeCount;
    const HRESULT result = Noted(below->EndReplacement(replacement));
    if (SUCCEEDED(result)) NoteReplacedWhole();
    return result;
}

HRESULT CUndoableStream::WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) {
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    if (!below) return E_NOTIMPL;
    if (const HRESULT result = LearnFirstSize(); FAILED(result)) return result;
    const HRESULT result = below->WriteOverWhole(write);
    if (result == E_NOTIMPL) return result;
    ++m_changeCount;
    // A failure leaves the file as it was, or its old content kept whole in the temporary folder.
    if (SUCCEEDED(result) || result == KV_E_KEPT_OLD_COPY) NoteReplacedWhole();
    return Noted(result);
}

void CUndoableStream::NoteReplacedWhole() {
    m_keptAll = false;
    m_replaced = {};
    m_replacedWhole = true;
}

bool CUndoableStream::Undo() {
    if (!HasChanged()) return true;
    // This is the file's last chance, so a step that fails is tried once more. One that fails twice does not stop the
    // rest: each range put back is a part of the file as it was.
    const auto twice = [](auto step) { return step() || step(); };
    bool putBack = m_keptAll;
    for (auto replaced = m_replaced.rbegin(); m_keptAll && replaced != m_replaced.rend(); ++replaced) {
        putBack &= twice([&] {
            size_t written = 0;
            return SUCCEEDED(m_stream->Seek(int64_t(replaced->position), STREAM_SEEK_SET, nullptr)) &&
                   SUCCEEDED(WriteFully(*m_stream, replaced->bytes, written));
        });
    }
    // The first size is no measure of a file that another has replaced whole.
    const bool sized = (putBack || (!m_replacedWhole && GrewBeyondFirstSize())) &&
                       twice([&] { return SUCCEEDED(m_stream->SetSize(*m_firstSize)); });
    m_position.reset();
    m_firstSize.reset();
    m_replaced.clear();
    m_keptBytes = 0;
    m_keptAll = true;
    m_replacedWhole = false;
    return putBack && sized;
}

/// What lies beyond the first size is the failed write's alone, so a file that grew is cut back even when its old
/// bytes could not all be put back: a disk that refuses writes mostly still lets a file be cut, and players take a
/// file with bytes appended for a broken one. A file left shorter is not filled up with zeros instead.
bool CUndoableStream::GrewBeyondFirstSize() {
    const auto size = SizeOf(*m_stream);
    return !size || *size > *m_firstSize;
}

HRESULT CUndoableStream::Keep(uint64_t position, uint64_t count) {
    if (const HRESULT result = LearnFirstSize(); FAILED(result)) return result;
    if (!m_keptAll || position >= *m_firstSize) return S_OK;  // what lies beyond goes with the first size
    count = std::min(count, *m_firstSize - position);
    if (count == 0) return S_OK;
    if (m_keptBytes + count > kKeptLimit) {
        m_keptAll = false;
        m_replaced = {};
        return S_OK;
    }

    ByteVector bytes(count);
    size_t read = 0;
    HRESULT result = m_stream->Seek(int64_t(position), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = Noted(ReadFully(*m_stream, bytes, read));
    // Back to where the call is to happen, as the caller left it.
    if (SUCCEEDED(result)) result = m_stream->Seek(int64_t(position), STREAM_SEEK_SET, nullptr);
    if (FAILED(result)) {
        m_position.reset();
        return result;
    }
    bytes.resize(read);
    m_keptBytes += read;
    m_replaced.push_back({position, std::move(bytes)});
    return S_OK;
}

HRESULT CUndoableStream::Position(uint64_t& position) {
    if (!m_position) {
        uint64_t current = 0;
        if (const HRESULT result = m_stream->Seek(0, STREAM_SEEK_CUR, &current); FAILED(result)) return result;
        m_position = current;
    }
    position = *m_position;
    return S_OK;
}

HRESULT CUndoableStream::LearnFirstSize() {
    if (m_firstSize) return S_OK;
    STATSTG status;
    if (const HRESULT result = Noted(m_stream->Stat(&status, STATFLAG_NONAME)); FAILED(result)) return result;
    m_firstSize = status.cbSize;
    return S_OK;
}

}  // namespace KvMetaData

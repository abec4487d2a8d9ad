// A stream that can take back the changes made through it, so that a write that fails leaves the file as it was.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "KvMetaData/Ref.h"
#include "KvMetaData/Stream.h"
#include "base/Bytes.h"
#include "lib/Stream.h"
#include "platform/FileStream.h"

namespace KvMetaData {

/// Passes every call on to the stream below. Before a write or a cut it keeps the bytes of the stream's first size
/// that the call replaces, up to a limit; `Undo` puts them back, newest first, and sets the first size again. A
/// change that moves more than the limit can no longer be taken back, but what it appended is still cut off.
class CUndoableStream final : public IStream, public IReplaceableStream {
public:
    static constexpr uint64_t kKeptLimit = 16 * MiB;

    explicit CUndoableStream(IStream& stream) : m_stream(&stream) {}

    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Stat(STATSTG* status, DWORD flags) override { return Noted(m_stream->Stat(status, flags)); }
    HRESULT Commit(DWORD flags) override { return m_stream->Commit(flags); }
    HRESULT LockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->LockRegion(offset, size, type);
    }
    HRESULT UnlockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->UnlockRegion(offset, size, type);
    }

    std::unique_ptr<CReplacementFile> BeginReplacement() override;
    /// A file replaced whole can no longer be taken back.
    HRESULT EndReplacement(CReplacementFile& replacement) override;
    const CFile* FileBelow(std::string* path) override {
        IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
        return below ? below->FileBelow(path) : nullptr;
    }
    /// Nor can one written over whole.
    HRESULT WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) override;

    /// Whether a write or a cut has reached the stream below.
    bool HasChanged() const { return m_firstSize.has_value(); }
    /// The writes and cuts so far, also those taken back.
    uint64_t ChangeCount() const { return m_changeCount; }
    /// Puts the stream back as it was, and starts afresh; false when it kept too little, or the stream refused.
    bool Undo();
    /// What the stream below answered to the first read, write, cut or question of size that it refused, such as a
    /// full disk; S_OK while none.
    HRESULT FirstRefusal() const { return m_firstRefusal; }
    /// Writers mostly say only that they failed: the stream's refusal, where there was one, says why.
    HRESULT ReasonFor(HRESULT result) const {
        return result == E_FAIL && FAILED(m_firstRefusal) ? m_firstRefusal : result;
    }

private:
    struct Replaced {
        uint64_t position;
        ByteVector bytes;
    };

    HRESULT Noted(HRESULT result) {
        if (FAILED(result) && SUCCEEDED(m_firstRefusal)) m_firstRefusal = result;
        return result;
    }
    /// Keeps what lies from `position` on, up to `count` bytes and the first size, before a call replaces it.
    HRESULT Keep(uint64_t position, uint64_t count);
    HRESULT Position(uint64_t& position);
    HRESULT LearnFirstSize();
    bool GrewBeyondFirstSize();
    /// After a change that replaced the whole content, which nothing kept can take back.
    void NoteReplacedWhole();

    Ref<IStream> m_stream;
    std::atomic<ULONG> m_references = 0;
    std::optional<uint64_t> m_position;   // unknown after a call that failed halfway
    std::optional<uint64_t> m_firstSize;  // before the first change
    std::vector<Replaced> m_replaced;
    uint64_t m_keptBytes = 0;
    uint64_t m_changeCount = 0;
    HRESULT m_firstRefusal = S_OK;
    bool m_keptAll = true;
    bool m_replacedWhole = false;  // by a file made beside it, which took its name
};

/// Runs `change` on the stream, through a `CStagedStream`, and makes what it changed only when it succeeds; the
/// failure says why where the stream does.
HRESULT ChangeOrUndo(IStream& stream, const std::function<HRESULT(CStream&)>& change);

}  // namespace KvMetaData

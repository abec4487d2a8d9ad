// A stream that remembers why the first of its calls failed, for code that reads through parsers which only tell
// that something did.
#pragma once

#include <atomic>

#include "KvMetaData/Ref.h"
#include "KvMetaData/Stream.h"
#include "platform/FileStream.h"

namespace KvMetaData {

/// Passes every call on to the stream below, also those that replace its file whole or tell which file it is.
class CWatchedStream final : public IStream, public IReplaceableStream {
public:
    explicit CWatchedStream(IStream& stream) : m_stream(&stream) {}

    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG count = --m_references;
        if (count == 0) delete this;
        return count;
    }
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override { return Noted(m_stream->Read(buffer, size, read)); }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        return Noted(m_stream->Write(buffer, size, written));
    }
    // A position from a damaged file may be refused; that says nothing of the stream.
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override {
        return m_stream->Seek(distance, origin, position);
    }
    HRESULT SetSize(uint64_t size) override { return Noted(m_stream->SetSize(size)); }
    HRESULT Stat(STATSTG* status, DWORD flags) override { return Noted(m_stream->Stat(status, flags)); }
    HRESULT Commit(DWORD flags) override { return Noted(m_stream->Commit(flags)); }
    HRESULT LockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->LockRegion(offset, size, type);
    }
    HRESULT UnlockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->UnlockRegion(offset, size, type);
    }

    std::unique_ptr<CReplacementFile> BeginReplacement() override {
        IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
        return below ? below->BeginReplacement() : nullptr;
    }
    HRESULT EndReplacement(CReplacementFile& replacement) override {
        IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
        return below ? Noted(below->EndReplacement(replacement)) : E_NOTIMPL;
    }
    const CFile* FileBelow(std::string* path) override {
        IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
        return below ? below->FileBelow(path) : nullptr;
    }
    HRESULT WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) override {
        IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
        return below ? below->WriteOverWhole(write) : E_NOTIMPL;
    }

    /// S_OK while every call succeeded.
    HRESULT FirstFailure() const { return m_firstFailure; }

private:
    HRESULT Noted(HRESULT result) {
        if (FAILED(result) && SUCCEEDED(m_firstFailure)) m_firstFailure = result;
        return result;
    }

    Ref<IStream> m_stream;
    std::atomic<ULONG> m_references = 0;
    HRESULT m_firstFailure = S_OK;
};

}  // namespace KvMetaData

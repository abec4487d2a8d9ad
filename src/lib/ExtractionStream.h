// The host's stream as the factories see it while they describe a file.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "KvMetaData/Ref.h"
#include "KvMetaData/Stream.h"

namespace KvMetaData {

/// Most factories ask for the size of the stream, and a file answers each time with a system call, over a network
/// with a round trip. Nothing is written while a file is described, so the first answer serves the rest of the
/// extraction. A write through this stream makes it ask again. It also remembers the first read that the stream
/// refused, which the factories mostly take for the end of what they could make sense of, and likewise the first
/// refused question for the size: a factory that cannot learn it mostly takes the file for none of its own.
class CExtractionStream final : public IStream {
public:
    explicit CExtractionStream(IStream& stream) : m_stream(&stream) {}

    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override {
        return m_stream->Seek(distance, origin, position);
    }
    HRESULT SetSize(uint64_t size) override;
    HRESULT Stat(STATSTG* status, DWORD flags) override;

    /// S_OK while every read and every question for the size succeeded; else what the stream answered the first that
    /// failed. A stream that cannot tell its size at all refuses nothing.
    HRESULT FirstRefusedRead() const { return m_refusedRead; }

private:
    void Forget();
    void NoteRefusal(HRESULT result);

    Ref<IStream> m_stream;
    std::atomic<ULONG> m_references = 0;
    std::optional<STATSTG> m_status;       // as the stream told it, without the name
    std::optional<std::u16string> m_name;  // once asked for; empty when the stream has none
    HRESULT m_refusedRead = S_OK;
};

}  // namespace KvMetaData

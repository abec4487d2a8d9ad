// What every stream of ours shares, and the loops that get whole amounts out of any stream.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "KvMetaData/Ref.h"
#include "KvMetaData/Stream.h"
#include "base/Bytes.h"

namespace KvMetaData {

/// Keeps the reference count (from 0; make one with `MakeRef`) and the position. Read-only unless overridden.
class CStreamBase : public IStream {
public:
    ULONG AddRef() final { return ++m_references; }
    ULONG Release() final;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override;
    HRESULT SetSize(uint64_t /*size*/) override { return STG_E_ACCESSDENIED; }
    HRESULT Stat(STATSTG* status, DWORD flags) override;

protected:
    virtual HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) = 0;
    virtual HRESULT WriteAt(uint64_t /*position*/, Bytes /*bytes*/) { return STG_E_ACCESSDENIED; }
    /// Fills in the size and the times.
    virtual HRESULT Measure(STATSTG& status) = 0;
    /// Empty for a stream without a file.
    virtual std::u16string_view Name() const { return {}; }

private:
    std::atomic<ULONG> m_references = 0;
    uint64_t m_position = 0;
};

/// Reads until the buffer is full or the stream ends; `read` counts what arrived, also on failure.
HRESULT ReadFully(IStream& stream, MutableBytes buffer, size_t& read);
/// Writes until all is written or the stream takes no more.
HRESULT WriteFully(IStream& stream, Bytes bytes, size_t& written);
/// Seeks and fills the whole buffer.
bool ReadExactAt(IStream& stream, uint64_t position, MutableBytes buffer);
/// The same, with the stream's answer where it refused; E_FAIL where it ends first.
HRESULT ReadWholeAt(IStream& stream, uint64_t position, MutableBytes buffer);
std::optional<uint64_t> SizeOf(IStream& stream);

/// What `IStream::Stat` tells, with the name owned.
struct StreamStatus {
    std::u16string name;  // empty without a file
    uint64_t size = 0;
    FILETIME created;
    FILETIME modified;
};

HRESULT StatusOf(IStream& stream, StreamStatus& status);

}  // namespace KvMetaData

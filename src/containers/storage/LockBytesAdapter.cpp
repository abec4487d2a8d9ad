/*
 * Presents a sequential IStream as an ILockBytes, whose reads and writes name their own offset.
 * Each read or write first seeks the wrapped stream and then transfers, so the position left by an
 * earlier call does not matter. The remaining operations are passed on to the stream. The adapter
 * is reference counted and deletes itself on the last Release; callers get it through
 * CreateLockBytesOnStream.
 */
#include "containers/storage/LockBytesAdapter.h"

#include "foundation/ComException.h"
#include "platform/StreamBase.h"

namespace KvMetaData {
namespace {

class CILockBytesAdapter final : public ILockBytes {
public:
    explicit CILockBytesAdapter(IStream* stream) : m_stream(stream) {}
    ~CILockBytesAdapter() override { m_stream->Commit(0); }

    HRESULT QueryInterface(const GUID& id, void** object) override {
        if (!object) return E_POINTER;
        *object = id == IID_IUnknown || id == IID_ILockBytes ? Ref<ILockBytes>(this).Detach() : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }

    ULONG AddRef() override { return ++m_references; }

    ULONG Release() override {
        const ULONG count = --m_references;
        if (count == 0) delete this;
        return count;
    }

    HRESULT ReadAt(uint64_t offset, void* buffer, ULONG size, ULONG* read) override {
        size_t count = 0;
        HRESULT result = buffer ? SeekTo(offset) : E_POINTER;
        if (SUCCEEDED(result)) result = ReadFully(*m_stream, {static_cast<uint8_t*>(buffer), size}, count);
        if (read) *read = ULONG(count);
        // If no byte arrived, the caller sees the result of the seek or read itself. An error
        // after some bytes becomes STG_E_READFAULT, and a short read without an error is S_OK: 100
        // of 512 bytes give S_OK with a count of 100.
        return count == 0 ? result : FAILED(result) ? STG_E_READFAULT : S_OK;
    }

    HRESULT WriteAt(uint64_t offset, const void* buffer, ULONG size, ULONG* written) override {
        const HRESULT result = SeekTo(offset);
        return FAILED(result) ? result : m_stream->Write(buffer, size, written);
    }

    HRESULT Flush() override { return m_stream->Commit(0); }
    HRESULT SetSize(uint64_t size) override { return m_stream->SetSize(size); }
    HRESULT LockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->LockRegion(offset, size, type);
    }
    HRESULT UnlockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->UnlockRegion(offset, size, type);
    }
    HRESULT Stat(STATSTG* status, DWORD flags) override { return m_stream->Stat(status, flags); }

private:
    HRESULT SeekTo(uint64_t offset) {
        uint64_t reached = 0;
        return m_stream->Seek(int64_t(offset), STREAM_SEEK_SET, &reached);
    }

    // Starts at zero, so a reference has to be taken before the first Release, whose decrement
    // would otherwise wrap around.
    std::atomic<ULONG> m_references = 0;
    const Ref<IStream> m_stream;
};

}  // namespace

HRESULT CreateLockBytesOnStream(IStream* stream, ILockBytes** lockBytes) {
    // Cleared before the checks, so that a caller who passes no stream finds a null pointer and
    // not an old value.
    if (lockBytes) *lockBytes = nullptr;
    if (!stream || !lockBytes) return E_POINTER;
    return CatchAsResult([&] {
        *lockBytes = MakeRef<CILockBytesAdapter>(stream).Detach();
        return S_OK;
    });
}

}  // namespace KvMetaData

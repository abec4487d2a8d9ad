// A stream in memory that counts its calls and can be told to misbehave.
#pragma once

#include <string>

#include "platform/MemoryStream.h"

namespace KvMetaData::Testing {

/// Make one with `MakeRef<TestStream>(bytes)`.
class TestStream final : public CMemoryStream {
public:
    explicit TestStream(Bytes bytes = {}, std::u16string name = {})
        : CMemoryStream(ToVector(bytes)), m_name(std::move(name)), m_original(ToVector(bytes)) {}

    size_t failingCall = 0;          // the n-th Read, Write, Seek, SetSize or Stat fails, counted from 1; 0: none
    bool keepsFailing = false;       // and so does every call after it, as on a disk that is gone
    ULONG longestTransfer = ~0u;     // reads and writes fall short of this
    uint64_t capacity = UINT64_MAX;  // the disk is full beyond this

    size_t calls = 0;
    size_t reads = 0;
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    std::string journal;  // each write ("w" position "+" length), change of size ("z" size) and sync ("s"), spaced

    /// Whether the stream holds the bytes it was made with, and nothing more.
    bool IsAsItWas() const { return Contents() == m_original; }

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Stat(STATSTG* status, DWORD flags) override;
    HRESULT Commit(DWORD /*flags*/) override {
        journal += "s ";
        return S_OK;
    }

private:
    HRESULT WriteAt(uint64_t position, Bytes bytes) override;
    std::u16string_view Name() const override { return m_name; }
    bool Fails() { return ++calls == failingCall || (keepsFailing && failingCall != 0 && calls > failingCall); }

    std::u16string m_name;
    ByteVector m_original;
};

}  // namespace KvMetaData::Testing

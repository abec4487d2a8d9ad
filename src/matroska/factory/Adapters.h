// The two files that the Matroska library works on: the host's stream, and a file opened by path for writing.
#pragma once

#include "lib/StagedStream.h"
#include "lib/Stream.h"
#include "matroska/ebml/File.h"

namespace KvMetaData::Matroska {

/// Read-only, and without a buffer of its own: EbmlReader is the one cache.
class CMatroskaStream final : public iFile {
public:
    explicit CMatroskaStream(CStream& stream);

    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void*, uint32_t) override { return 0; }
    int64_t GetSize() override { return m_size; }
    /// Refuses a position beyond the end.
    int64_t Seek(int64_t offset, Origin origin) override;
    int64_t Tell() override { return m_position; }
    bool Truncate(uint64_t) override { return false; }

private:
    CStream& m_stream;
    int64_t m_size;
    int64_t m_position;
};

/// What it writes is held until `Apply`, which makes it so that a kill leaves the old file or the new one; a write
/// that fails halfway leaves the file as it was.
class CMatroskaFile final : public iFile {
public:
    /// Opens an existing file for reading and writing; fails while another writer has it.
    HRESULT Open(std::u16string_view path);
    void Close();
    /// Makes what was written since it was opened.
    HRESULT Apply() { return m_file ? m_file->Apply() : E_FAIL; }
    /// Drops what was written since it was opened.
    bool Undo() { return m_file && m_file->Undo(); }
    /// What the file answered to the first read or write that it refused, such as an I/O error; S_OK while none.
    HRESULT FirstFailure() const;

    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    int64_t GetSize() override { return m_size; }
    int64_t Seek(int64_t offset, Origin origin) override;
    bool Truncate(uint64_t size) override { return m_file && SUCCEEDED(m_file->SetSize(size)); }
    bool Flush() override { return SUCCEEDED(Apply()); }

private:
    Ref<CStagedStream> m_file;
    int64_t m_size = 0;
    int64_t m_position = 0;
    HRESULT m_readFailure = S_OK;
};

}  // namespace KvMetaData::Matroska

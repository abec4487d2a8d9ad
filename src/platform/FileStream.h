// The stream over a file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KvMetaData/Host.h"  // OpenFileStream
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/StreamBase.h"

namespace KvMetaData {

/// A stream whose file can be given new content whole, made beside it and renamed over it, for a writer that rebuilds
/// all of it: the file's name then never leads to a half-written one. A stream that passes its calls on to another
/// one passes these on too.
class IReplaceableStream {
public:
    /// Null where the stream's file cannot be replaced so (see `RenamedReplacementOf`).
    virtual std::unique_ptr<CReplacementFile> BeginReplacement() = 0;
    /// Puts the complete new file in the old one's place; from then on the stream reads and writes the new one.
    virtual HRESULT EndReplacement(CReplacementFile& replacement) = 0;
    /// The file open below, and the path that is to lead to it; null for a stream that has none.
    virtual const CFile* FileBelow(std::string* /*path*/) { return nullptr; }
    /// Has `write` change the file itself, reading the old content from its copy, which is kept meanwhile as
    /// `WriteOverKeepingOld` says; from then on the stream reads the new content. E_NOTIMPL for a stream without such
    /// a file, or with changes of its own still to make.
    virtual HRESULT WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& /*write*/) {
        return E_NOTIMPL;
    }

protected:
    ~IReplaceableStream() = default;
};

/// Null for a stream that has no such file.
IReplaceableStream* ReplaceableStreamOf(IStream& stream);

/// Where the stream has a file of a name below: S_OK while the name still leads to it, ERROR_FILE_REPLACED where
/// another program moved or replaced the file meanwhile, or the disk's answer when it cannot be asked.
HRESULT CheckStreamStillNamed(IStream& stream);
/// The file that the stream has open below, where it has one of a name: the file that a write through it reads.
std::optional<FileIdentity> FileIdentityOf(IStream& stream);

/// Parsers make many small reads and keep coming back to the start, and over a network each system call is a round
/// trip. So the stream keeps the head of the file and the block last read elsewhere.
class CFileStream final : public CStreamBase, public IReplaceableStream {
public:
    /// `name` is what `Stat` reports; a temporary file has none.
    explicit CFileStream(CFile file, std::u16string name = {}) : m_file(std::move(file)), m_name(std::move(name)) {}

    HRESULT SetSize(uint64_t size) override;
    HRESULT Commit(DWORD /*flags*/) override { return m_changed ? m_file.Flush() : S_OK; }
    const CFile& File() const { return m_file; }
    std::unique_ptr<CReplacementFile> BeginReplacement() override;
    HRESULT EndReplacement(CReplacementFile& replacement) override;
    const CFile* FileBelow(std::string* path) override;
    HRESULT WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) override;

private:
    static constexpr size_t kBlockSize = 16 * KiB;

    struct Block {
        uint64_t start = 0;
        size_t size = 0;
        std::unique_ptr<uint8_t[]> storage;

        Bytes From(uint64_t position) const;
    };

    HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) override;
    HRESULT WriteAt(uint64_t position, Bytes bytes) override;
    HRESULT Measure(STATSTG& status) override;
    std::u16string_view Name() const override { return m_name; }

    Bytes Kept(uint64_t position) const;
    HRESULT Fill(uint64_t position);
    void Forget() { m_head.size = m_recent.size = 0; }

    CFile m_file;
    std::u16string m_name;
    Block m_head;
    Block m_recent;
    STATSTG m_lastStatus;
    bool m_changed = false;
};

}  // namespace KvMetaData

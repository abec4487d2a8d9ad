/*
 * Reads, writes and replaces an open file through a stream that keeps up to two blocks of it in
 * memory. Reads go through `ReadAt`, which takes bytes from the kept blocks and has `Fill` load
 * one when they lack the position. Whatever changes the file or swaps it for another drops both
 * blocks, so that no read returns old content. The free functions find the file under a stream,
 * also through one that passes its calls on, and open new streams.
 */
#include "platform/FileStream.h"

#include "base/Copy.h"
#include "platform/FileName.h"

namespace KvMetaData {

Bytes CFileStream::Block::From(uint64_t position) const {
    // Relies on `Slice` giving nothing for an offset at or past `size`, so an emptied block holds
    // no position.
    return position < start ? Bytes() : Slice({storage.get(), size}, position - start);
}

Bytes CFileStream::Kept(uint64_t position) const {
    const Bytes head = m_head.From(position);
    return head.empty() ? m_recent.From(position) : head;
}

HRESULT CFileStream::Fill(uint64_t position) {
    // Only an empty head is loaded, and from 0 whatever the position, so the second call below
    // goes to `m_recent` and the recursion ends there. With position 5000 and a head read of 4096
    // bytes, that call reads from 5000 on.
    const bool isHead = position < kBlockSize && m_head.size == 0;
    Block& block = isHead ? m_head : m_recent;
    if (!block.storage) block.storage = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    block.start = isHead ? 0 : position;
    const HRESULT result = m_file.ReadAt(block.start, {block.storage.get(), kBlockSize}, block.size);
    // A head that stops short of the position need not be the whole file: a network file system may read less.
    return isHead && block.size > 0 && block.size <= position ? Fill(position) : result;
}

HRESULT CFileStream::ReadAt(uint64_t position, MutableBytes buffer, size_t& read) {
    for (read = 0; read < buffer.size();) {
        const uint64_t next = position + read;
        const MutableBytes wanted = buffer.subspan(read);
        size_t count = 0;
        // Large reads past the head skip the blocks and go straight into the caller's buffer. With
        // nothing kept, 40000 bytes from 0 take 16384 through the head, and the other 23616 are
        // asked for directly.
        if (Kept(next).empty() && wanted.size() >= kBlockSize && next >= kBlockSize) {
            if (const HRESULT result = m_file.ReadAt(next, wanted, count); FAILED(result)) return result;
        } else {
            if (const HRESULT result = Kept(next).empty() ? Fill(next) : S_OK; FAILED(result)) return result;
            const Bytes kept = Slice(Kept(next), 0, wanted.size());
            CopyBytes(kept, wanted.data());
            count = kept.size();
        }
        // The end of the file is no failure: the caller gets S_OK and a `read` smaller than its
        // buffer.
        if (count == 0) break;
        read += count;
    }
    return S_OK;
}

HRESULT CFileStream::WriteAt(uint64_t position, Bytes bytes) {
    // Dropped before the write, since one that fails may still have changed part of the file;
    // `m_changed` is set first for the same reason, so that `Commit` flushes.
    Forget();
    m_changed = true;
    return m_file.WriteAt(position, bytes);
}

HRESULT CFileStream::SetSize(uint64_t size) {
    Forget();
    m_changed = true;
    return m_file.SetSize(size);
}

HRESULT CFileStream::Measure(STATSTG& status) {
    const HRESULT result = m_file.Stat(status);
    // Somebody else has written to the file, perhaps a write by path.
    if (status.cbSize != m_lastStatus.cbSize || status.mtime != m_lastStatus.mtime) Forget();
    m_lastStatus = status;
    return result;
}

std::unique_ptr<CReplacementFile> CFileStream::BeginReplacement() {
    return m_name.empty() ? nullptr : RenamedReplacementOf(m_file, m_name);
}

HRESULT CFileStream::EndReplacement(CReplacementFile& replacement) {
    // Until this succeeds the stream keeps its old file and blocks, and stays usable after a
    // failure.
    const HRESULT result = replacement.TakePlace();
    if (FAILED(result)) return result;
    m_file = replacement.TakeFile();
    Forget();
    m_lastStatus = {};
    m_changed = false;  // it is on the disk
    return S_OK;
}

const CFile* CFileStream::FileBelow(std::string* path) {
    const auto native = NativePath(m_name);
    if (!native || !m_file.IsOpen()) return nullptr;
    if (path) *path = *native;
    return &m_file;
}

HRESULT CFileStream::WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) {
    std::string path;
    if (!FileBelow(&path)) return E_NOTIMPL;
    if (const HRESULT named = CheckStillAt(m_file, path); FAILED(named)) return named;
    Forget();
    const HRESULT result = WriteOverKeepingOld(m_file, TextToFileName(LastComponentOf(m_name)), write);
    // Needed again, and after a failure too: a read through this stream during `write` could have
    // filled the blocks with content that has changed since.
    Forget();
    m_lastStatus = {};
    return result;
}

IReplaceableStream* ReplaceableStreamOf(IStream& stream) {
    return dynamic_cast<IReplaceableStream*>(&stream);
}

HRESULT CheckStreamStillNamed(IStream& stream) {
    IReplaceableStream* replaceable = ReplaceableStreamOf(stream);
    std::string path;
    const CFile* file = replaceable ? replaceable->FileBelow(&path) : nullptr;
    // A stream with no named file has nothing that could have moved, so it passes.
    return file ? CheckStillAt(*file, path) : S_OK;
}

std::optional<FileIdentity> FileIdentityOf(IStream& stream) {
    IReplaceableStream* replaceable = ReplaceableStreamOf(stream);
    const CFile* file = replaceable ? replaceable->FileBelow(nullptr) : nullptr;
    return file ? FileIdentity::Of(*file) : std::nullopt;
}

std::vector<KeptCopy> KeptCopiesOf(std::u16string_view path) {
    const auto native = NativePath(path);
    std::vector<KeptCopy> copies;
    if (native) {
        for (const KeptFile& copy : KeptCopiesOf(*native)) copies.push_back({FileNameToText(copy.path), copy.reason});
    }
    return copies;
}

HRESULT OpenFileStream(std::u16string_view path, FileAccess access, IStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    CFile file;
    const HRESULT result = file.Open(path, access == FileAccess::Read ? CFile::Mode::Read : CFile::Mode::Update);
    if (FAILED(result)) return result;
    // What a write that was killed left beside the file goes with the next one, of any kind.
    if (access == FileAccess::ReadWrite) {
        // Runs only once the file is open for writing, and its outcome doesn't affect the result.
        // The stream then gets the absolute path, so a later change of the working directory can't
        // lead its name elsewhere.
        if (const auto native = NativePath(path)) RemoveLeftoversBeside(*native);
    }
    *stream = MakeRef<CFileStream>(std::move(file), FileNameToText(AbsolutePath(TextToFileName(path)))).Detach();
    return S_OK;
}

HRESULT CheckStreamOfFile(IStream& stream, std::u16string_view path) {
    const auto* file = dynamic_cast<const CFileStream*>(&stream);
    const auto native = NativePath(path);
    return file && native ? file->File().CheckFileAt(*native) : S_FALSE;
}

bool IsStreamOfFile(IStream& stream, std::u16string_view path) {
    // Compared with S_OK because S_FALSE, which also counts as success, means no match here; a
    // failed check gives false as well.
    return CheckStreamOfFile(stream, path) == S_OK;
}

}  // namespace KvMetaData

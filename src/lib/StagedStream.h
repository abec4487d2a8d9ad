// A stream that holds a write's changes until the write is done, and then makes them so that a process killed at any
// moment leaves the whole old file or the whole new one.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "lib/Stream.h"
#include "lib/UndoableStream.h"
#include "platform/File.h"
#include "platform/MemoryStream.h"
#include "platform/SystemError.h"

namespace KvMetaData {

/// Bytes in memory that only the library writes, as a tag that it builds inside another: their old content need not
/// outlive the process, so a write over them keeps it in memory rather than in the temporary folder.
class CScratchStream final : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;
};

/// Reads give the new content; nothing reaches the stream below before `Apply`. A change that moves no old byte is made
/// in the file itself, whatever its size: the bytes that it appends beyond the old end are written and put on the disk
/// first, and then each changed range of old bytes in one call, in the order of the writes, so that the writer decides
/// what readers of the file find after each call. Where the file grows or shrinks, its end changes in place together
/// with other bytes only for a writer that says readers find the end from the file's start. A change that moves old
/// bytes, or that changes more of them than can be taken back, is made in a whole new file: beside the old one and
/// renamed over it where the stream below can do that, else by copying the old content to the temporary folder first,
/// writing the new content over the file, and removing the copy once the file is whole and on the disk.
class CStagedStream final : public IStream, public IReplaceableStream, public IMovingStream, public IEndAwareStream {
public:
    /// New bytes beyond this are held in a temporary file.
    static constexpr uint64_t kHeldInMemory = 16 * MiB;
    /// Old bytes that a change made in place may change at most, all ranges together: those it can take back.
    static constexpr uint64_t kLargestInPlace = CUndoableStream::kKeptLimit;
    /// Unchanged bytes between two changed ranges that are written with them rather than cost another call.
    static constexpr uint64_t kJoinedGap = 4 * KiB;

    explicit CStagedStream(IStream& stream);
    ~CStagedStream() override;

    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT Stat(STATSTG* status, DWORD flags) override;
    /// Makes the changes so far, for a writer that wants them on the disk before it goes on.
    HRESULT Commit(DWORD flags) override;
    HRESULT LockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->LockRegion(offset, size, type);
    }
    HRESULT UnlockRegion(uint64_t offset, uint64_t size, DWORD type) override {
        return m_stream->UnlockRegion(offset, size, type);
    }
    HRESULT MoveRange(uint64_t from, uint64_t to, uint64_t count) override;
    /// Holds until the changes are made or dropped.
    void SetEndFoundFromStart() override { m_endFoundFromStart = true; }

    std::unique_ptr<CReplacementFile> BeginReplacement() override;
    /// What the stream held is in the new file, which cannot be taken back.
    HRESULT EndReplacement(CReplacementFile& replacement) override;
    /// Only while it holds no change still to make; what it held before is then the new content, which cannot be taken
    /// back.
    HRESULT WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) override;
    const CFile* FileBelow(std::string* path) override {
        IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
        return below ? below->FileBelow(path) : nullptr;
    }

    /// Whether a write or a cut has been made, held or not.
    bool HasChanged() const { return m_changeCount > m_changesAtStart; }
    /// The writes and cuts so far, also those taken back.
    uint64_t ChangeCount() const { return m_changeCount; }
    /// Numbers the writes, cuts and moves so far.
    uint64_t Serial() const { return m_serial; }
    /// Whether one of the writes numbered above `after` up to `upTo` reached the stream below in a change that failed
    /// and could not be taken back.
    bool LeftChanged(uint64_t after, uint64_t upTo) const;
    /// Makes the held changes; a failure leaves the stream below as it was, or says where its old content is kept.
    HRESULT Apply();
    /// Drops what it holds and takes back what it made in place; false when a whole new file took the old one's
    /// place, or the stream below refused.
    bool Undo();
    HRESULT FirstRefusal() const { return m_firstRefusal; }
    /// A writer that gives no reason, or finds the file damaged, may only have met a stream that refused to tell it
    /// the size or the bytes: then the refusal is why.
    HRESULT ReasonFor(HRESULT result) const {
        const bool mayBeTheStreams = result == E_FAIL || result == HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
        return mayBeTheStreams && FAILED(m_firstRefusal) ? m_firstRefusal : result;
    }

private:
    enum class Source : uint8_t { Old, New, Zeros };
    struct Piece {
        uint64_t length;
        Source source;
        uint64_t offset;  // in the old content or in the held bytes
        uint64_t serial;  // of the call that put it there
    };
    /// Old bytes that change in one call; a cut drops them.
    struct Range {
        uint64_t start;
        uint64_t end;
        uint64_t serial;  // of the last write among them
        bool cut = false;
    };
    class HeldBytes;
    /// The state of a stream that holds no change, made before a change reaches the file: once it has, taking this on
    /// cannot fail for want of memory, which would report a change that was made as one that failed.
    struct Fresh {
        std::map<uint64_t, Piece> pieces;
        std::unique_ptr<HeldBytes> held;
    };
    using OldReader = std::function<HRESULT(uint64_t position, MutableBytes buffer)>;
    using Sink = std::function<HRESULT(uint64_t position, Bytes bytes)>;
    /// What a write over the stream below needs to be made and taken back.
    struct Overwrite {
        std::map<uint64_t, Piece> oldPieces;  // the whole old content
        ByteVector block;                     // that the bytes go through
    };

    HRESULT Noted(HRESULT result);
    void Start(std::optional<uint64_t> size = std::nullopt);
    static Fresh MakeFresh();
    void StartFrom(Fresh fresh, uint64_t size) noexcept;
    void Place(uint64_t position, Piece piece);
    void Split(uint64_t position);
    void Resize(uint64_t size);
    HRESULT ReadNew(uint64_t position, MutableBytes buffer, const OldReader& old) const;
    HRESULT ReadOld(uint64_t position, MutableBytes buffer);
    bool IsUnchanged(const Piece& piece, uint64_t position) const;
    /// Whether it holds changes still to make.
    bool IsPending() const;

    std::optional<std::vector<Range>> InPlacePlan(HRESULT& failure);
    static std::optional<std::vector<Range>> JoinedCalls(const std::vector<Range>& changes);
    bool Trim(Range& range, HRESULT& failure);
    HRESULT ApplyInPlace(const std::vector<Range>& changes);
    HRESULT CopyNew(IStream& target, uint64_t start, uint64_t end);
    HRESULT Synced(IStream& target);
    HRESULT ApplyBeside(CReplacementFile& replacement);
    HRESULT ApplyOverCopy();
    HRESULT ApplyOverOld(const OldReader& old);
    HRESULT PutBackBelow(const OldReader& old, Overwrite& overwrite);
    HRESULT WriteContent(const OldReader& old, const Sink& sink, MutableBytes block) const;
    HRESULT OverwriteBelow(const OldReader& old, MutableBytes block);
    Overwrite PrepareOverwrite() const;

    Ref<IStream> m_stream;
    std::atomic<ULONG> m_references = 0;
    std::map<uint64_t, Piece> m_pieces;  // by position, covering the new content without gaps
    std::unique_ptr<HeldBytes> m_held;
    uint64_t m_oldSize = 0;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    uint64_t m_serial = 0;
    uint64_t m_cutSerial = 0;  // of the last cut below the old size
    uint64_t m_changeCount = 0;
    uint64_t m_changesAtStart = 0;
    HRESULT m_firstRefusal = S_OK;
    HRESULT m_startResult = S_OK;
    std::string m_fileName;              // of the file behind the stream, for the name of its copy
    Ref<CUndoableStream> m_madeInPlace;  // what an earlier `Apply` changed in place
    std::vector<std::pair<uint64_t, uint64_t>> m_leftChanged;  // serials (after, up to] of a change not taken back
    bool m_replacedWhole = false;
    bool m_endFoundFromStart = false;
};

}  // namespace KvMetaData

#include "lib/StagedStream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "foundation/ComException.h"
#include "platform/FileName.h"
#include "platform/FileReplacement.h"
#include "platform/StreamBase.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kBlockSize = 1 * MiB;

/// What a writer asks of a stream that has no such thing does it no harm.
bool IsRefusal(HRESULT result) {
    return FAILED(result) && result != E_NOTIMPL && result != STG_E_INVALIDFUNCTION;
}

/// A stream that only says it failed to go back for old bytes is one that cannot seek, as a pipe.
HRESULT ReadAllAt(IStream& stream, uint64_t position, MutableBytes buffer) {
    size_t read = 0;
    HRESULT result = stream.Seek(int64_t(position), STREAM_SEEK_SET, nullptr);
    if (result == E_FAIL) return ZEL_E_CANNOT_SEEK;
    if (SUCCEEDED(result)) result = ReadFully(stream, buffer, read);
    return SUCCEEDED(result) && read < buffer.size() ? HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) : result;
}

HRESULT WriteAllAt(IStream& stream, uint64_t position, Bytes bytes) {
    size_t written = 0;
    HRESULT result = stream.Seek(int64_t(position), STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(result)) result = WriteFully(stream, bytes, written);
    return SUCCEEDED(result) && written < bytes.size() ? STG_E_MEDIUMFULL : result;
}

std::function<HRESULT(uint64_t, MutableBytes)> ReaderOf(const CFile& file) {
    return [&file](uint64_t position, MutableBytes part) { return file.ReadWholeAt(position, part); };
}

/// The last part of a path, for the name of a copy.
std::string FileNameOf(std::u16string_view path) {
    const auto native = NativePath(path);
    if (!native) return {};
    const size_t slash = native->rfind('/');
    return slash == std::string::npos ? *native : native->substr(slash + 1);
}

}  // namespace

/// The new bytes of the write, in memory up to a bound and then in a temporary file.
class CStagedStream::HeldBytes {
public:
    HRESULT Append(Bytes bytes, uint64_t& offset) {
        offset = m_size;
        if (!m_spill.IsOpen() && m_memory.size() + bytes.size() <= kHeldInMemory) {
            m_memory.insert(m_memory.end(), bytes.begin(), bytes.end());
        } else {
            if (!m_spill.IsOpen()) {
                if (const HRESULT result = m_spill.OpenTemporary("kv"); FAILED(result)) return result;
                if (const HRESULT result = m_spill.WriteAt(0, m_memory); FAILED(result)) return result;
                m_memory = {};
            }
            if (const HRESULT result = m_spill.WriteAt(offset, bytes); FAILED(result)) return result;
        }
        m_size += bytes.size();
        return S_OK;
    }

    HRESULT ReadAt(uint64_t offset, MutableBytes buffer) const {
        if (m_spill.IsOpen()) return m_spill.ReadWholeAt(offset, buffer);
        std::memcpy(buffer.data(), m_memory.data() + offset, buffer.size());
        return S_OK;
    }

private:
    ByteVector m_memory;
    CFile m_spill;
    uint64_t m_size = 0;
};

CStagedStream::CStagedStream(IStream& stream) : m_stream(&stream) {
    Start();
}

CStagedStream::~CStagedStream() = default;

ULONG CStagedStream::Release() {
    const ULONG count = --m_references;
    if (count == 0) delete this;
    return count;
}

HRESULT CStagedStream::Noted(HRESULT result) {
    if (FAILED(result) && SUCCEEDED(m_firstRefusal)) m_firstRefusal = result;
    return result;
}

/// The old content as it is now, without a change held: of `size` bytes where that is known.
void CStagedStream::Start(std::optional<uint64_t> size) {
    StreamStatus status;
    m_startResult = size ? S_OK : Noted(StatusOf(*m_stream, status));
    m_oldSize = m_size = size.value_or(SUCCEEDED(m_startResult) ? status.size : 0);
    if (!size && m_fileName.empty()) m_fileName = FileNameOf(status.name);
    StartFrom(MakeFresh(), m_size);
}

CStagedStream::Fresh CStagedStream::MakeFresh() {
    Fresh fresh{.held = std::make_unique<HeldBytes>()};
    fresh.pieces[0] = {.length = 0, .source = Source::Old, .offset = 0, .serial = 0};
    return fresh;
}

/// The old content of `size` bytes, which is the whole content.
void CStagedStream::StartFrom(Fresh fresh, uint64_t size) noexcept {
    m_oldSize = m_size = size;
    if (size > 0) {
        fresh.pieces.begin()->second.length = size;
    } else {
        fresh.pieces.clear();
    }
    m_pieces = std::move(fresh.pieces);
    m_held = std::move(fresh.held);
    m_changesAtStart = m_changeCount;
    m_endFoundFromStart = false;
}

// ---- the pieces of the new content

void CStagedStream::Split(uint64_t position) {
    if (position >= m_size) return;
    auto piece = std::prev(m_pieces.upper_bound(position));
    if (piece->first == position) return;
    Piece rest = piece->second;
    const uint64_t head = position - piece->first;
    piece->second.length = head;
    rest.length -= head;
    if (rest.source != Source::Zeros) rest.offset += head;
    m_pieces[position] = rest;
}

void CStagedStream::Resize(uint64_t size) {
    if (size < m_size) {
        Split(size);
        m_pieces.erase(m_pieces.lower_bound(size), m_pieces.end());
    } else if (size > m_size) {
        m_pieces[m_size] = {.length = size - m_size, .source = Source::Zeros, .offset = 0, .serial = m_serial};
    }
    m_size = size;
}

void CStagedStream::Place(uint64_t position, Piece piece) {
    if (piece.length == 0) return;
    if (position > m_size) Resize(position);
    const uint64_t end = position + piece.length;
    Split(position);
    Split(end);
    m_pieces.erase(m_pieces.lower_bound(position), m_pieces.lower_bound(end));
    m_size = std::max(m_size, end);
    // Written one after the other, new bytes stay one piece.
    if (auto before = m_pieces.lower_bound(position); before != m_pieces.begin()) {
        Piece& last = std::prev(before)->second;
        if (last.source == Source::New && piece.source == Source::New && last.offset + last.length == piece.offset &&
            std::prev(before)->first + last.length == position) {
            last.length += piece.length;
            last.serial = piece.serial;
            return;
        }
    }
    m_pieces[position] = piece;
}

HRESULT CStagedStream::ReadOld(uint64_t position, MutableBytes buffer) {
    return Noted(ReadAllAt(*m_stream, position, buffer));
}

HRESULT CStagedStream::ReadNew(uint64_t position, MutableBytes buffer, const OldReader& old) const {
    if (buffer.empty()) return S_OK;
    auto piece = std::prev(m_pieces.upper_bound(position));
    for (size_t done = 0; done < buffer.size(); ++piece) {
        const uint64_t into = position + done - piece->first;
        const MutableBytes part =
            buffer.subspan(done, size_t(std::min<uint64_t>(buffer.size() - done, piece->second.length - into)));
        const Piece& from = piece->second;
        HRESULT result = S_OK;
        if (from.source == Source::Zeros) {
            std::ranges::fill(part, uint8_t{0});
        } else if (from.source == Source::New) {
            result = m_held->ReadAt(from.offset + into, part);
        } else {
            result = old(from.offset + into, part);
        }
        if (FAILED(result)) return result;
        done += part.size();
    }
    return S_OK;
}

// ---- the stream

HRESULT CStagedStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (FAILED(m_startResult)) return m_startResult;
    const ULONG count = ULONG(std::min<uint64_t>(size, m_size - std::min(m_position, m_size)));
    const HRESULT result = ReadNew(m_position, {static_cast<uint8_t*>(buffer), count},
                                   [this](uint64_t position, MutableBytes part) { return ReadOld(position, part); });
    if (FAILED(result)) return result;
    m_position += count;
    if (read) *read = count;
    return S_OK;
}

HRESULT CStagedStream::Write(const void* buffer, ULONG size, ULONG* written) {
    if (written) *written = 0;
    if (FAILED(m_startResult)) return m_startResult;
    if (size == 0) return S_OK;
    uint64_t offset = 0;
    if (const HRESULT result = Noted(m_held->Append({static_cast<const uint8_t*>(buffer), size}, offset));
        FAILED(result))
        return result;
    ++m_changeCount;
    Place(m_position, {.length = size, .source = Source::New, .offset = offset, .serial = ++m_serial});
    m_position += size;
    if (written) *written = size;
    return S_OK;
}

HRESULT CStagedStream::Seek(int64_t distance, DWORD origin, uint64_t* position) {
    const uint64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? m_position : m_size;
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    if (distance < 0 && uint64_t(-distance) > base) return STG_E_INVALIDFUNCTION;
    m_position = base + uint64_t(distance);
    if (position) *position = m_position;
    return S_OK;
}

HRESULT CStagedStream::SetSize(uint64_t size) {
    if (FAILED(m_startResult)) return m_startResult;
    ++m_changeCount;
    ++m_serial;
    if (size < m_oldSize) m_cutSerial = m_serial;
    Resize(size);
    return S_OK;
}

HRESULT CStagedStream::Stat(STATSTG* status, DWORD flags) {
    const HRESULT result = Noted(m_stream->Stat(status, flags));
    if (SUCCEEDED(result) && status) status->cbSize = m_size;
    return result;
}

HRESULT CStagedStream::Commit(DWORD /*flags*/) {
    return Apply();
}

HRESULT CStagedStream::MoveRange(uint64_t from, uint64_t to, uint64_t count) {
    if (FAILED(m_startResult)) return m_startResult;
    if (from >= m_size || count == 0) return S_OK;
    count = std::min(count, m_size - from);
    Split(from);
    Split(from + count);
    std::vector<std::pair<uint64_t, Piece>> moved(m_pieces.lower_bound(from), m_pieces.lower_bound(from + count));
    ++m_changeCount;
    ++m_serial;
    for (auto& [position, piece] : moved) {
        piece.serial = m_serial;
        Place(position - from + to, piece);
    }
    return S_OK;
}

std::unique_ptr<CReplacementFile> CStagedStream::BeginReplacement() {
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    return below ? below->BeginReplacement() : nullptr;
}

HRESULT CStagedStream::EndReplacement(CReplacementFile& replacement) {
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    if (!below) return E_NOTIMPL;
    // Measured before it takes the name: once it has it, a question that the disk refuses changes nothing.
    STATSTG facts{};
    if (const HRESULT result = Noted(replacement.File().Stat(facts)); FAILED(result)) return result;
    Fresh fresh = MakeFresh();
    ++m_changeCount;
    const HRESULT result = Noted(below->EndReplacement(replacement));
    if (FAILED(result)) return result;
    m_replacedWhole = true;
    m_madeInPlace.Reset();
    const uint64_t changes = m_changeCount;
    StartFrom(std::move(fresh), facts.cbSize);
    m_changesAtStart = changes - 1;  // the replacement is a change that was made
    return S_OK;
}

HRESULT CStagedStream::WriteOverWhole(const std::function<HRESULT(const CFile& old, const CFile& file)>& write) {
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    if (!below || IsPending()) return E_NOTIMPL;
    const HRESULT result = below->WriteOverWhole(write);
    if (result == E_NOTIMPL) return result;
    if (FAILED(result) && result != KV_E_KEPT_OLD_COPY) return Noted(result);  // as it was
    m_replacedWhole = true;
    m_madeInPlace.Reset();
    const uint64_t changes = ++m_changeCount;
    Start();
    m_changesAtStart = changes - 1;  // a change that was made
    return result;
}

// ---- making the changes

bool CStagedStream::IsUnchanged(const Piece& piece, uint64_t position) const {
    return piece.source == Source::Old && piece.offset == position;
}

bool CStagedStream::IsPending() const {
    return m_size != m_oldSize ||
           std::ranges::any_of(m_pieces, [this](const auto& entry) { return !IsUnchanged(entry.second, entry.first); });
}

HRESULT CStagedStream::Apply() {
    if (FAILED(m_startResult)) return m_startResult;
    if (!IsPending()) {
        Start(m_size);
        return S_OK;
    }
    // Nothing is changed in a file that another program has put in the place of the one that was read.
    if (const HRESULT named = CheckStreamStillNamed(*m_stream); FAILED(named)) return Noted(named);
    m_leftChanged.clear();
    // Where the host left its stream, which it finds there again.
    uint64_t hostPosition = 0;
    if (const HRESULT result = m_stream->Seek(0, STREAM_SEEK_CUR, &hostPosition); FAILED(result)) return Noted(result);
    Fresh fresh = MakeFresh();
    HRESULT result = S_OK;
    if (const auto ranges = InPlacePlan(result); FAILED(result)) {
        Noted(result);
    } else if (ranges) {
        result = ApplyInPlace(*ranges);
    } else {
        // Where the disk beside the file is full, what the new file took goes before the copy is made.
        std::unique_ptr<CReplacementFile> replacement = BeginReplacement();
        result = replacement ? ApplyBeside(*replacement) : S_FALSE;
        replacement.reset();
        if (result == S_FALSE || result == HRESULT_FROM_WIN32(ERROR_DISK_FULL)) result = ApplyOverCopy();
    }
    // A change made in place can still be taken back when the stream will not go there; a whole new file stays.
    if (const HRESULT back = m_stream->Seek(int64_t(hostPosition), STREAM_SEEK_SET, nullptr);
        FAILED(back) && SUCCEEDED(result) && !m_replacedWhole)
        result = back;
    const uint64_t changes = m_changesAtStart;
    if (SUCCEEDED(result)) {
        StartFrom(std::move(fresh), m_size);
    } else if (result == KV_E_KEPT_OLD_COPY) {
        Start();
    } else {
        StartFrom(std::move(fresh), m_oldSize);
        m_changesAtStart = changes;  // what failed is still a change, for `Undo` to take back
    }
    return Noted(result);
}

/// The changes of old bytes, each in one call and in the order of the writes, after the bytes appended beyond the old
/// end; nothing where old bytes move, or where more of them change than can be taken back, or where the old bytes could
/// not be read to compare, as `failure` then says.
std::optional<std::vector<CStagedStream::Range>> CStagedStream::InPlacePlan(HRESULT& failure) {
    std::vector<Range> changes;
    for (const auto& [position, piece] : m_pieces) {
        if (piece.source == Source::Old && piece.offset != position) return std::nullopt;  // old bytes that move
        if (position >= m_oldSize) continue;  // appended, which no reader of the old content looks at
        if (IsUnchanged(piece, position)) continue;
        const uint64_t end = std::min(position + piece.length, m_oldSize);
        if (!changes.empty() && changes.back().end == position && changes.back().serial == piece.serial) {
            changes.back().end = end;
        } else {
            changes.push_back({.start = position, .end = end, .serial = piece.serial});
        }
    }
    std::erase_if(changes, [&](Range& change) { return !Trim(change, failure); });
    if (FAILED(failure)) return std::nullopt;
    // Where the file's end changes and the file grows or shrinks there too, it ends in something that grows or shrinks,
    // as a tag that readers look for at the end: between two calls it would end in neither the old nor the new one.
    // Where readers find the end from the start, the writer orders the calls for them.
    const uint64_t end = std::min(m_size, m_oldSize);
    if (m_size != m_oldSize && !m_endFoundFromStart &&
        std::ranges::any_of(changes, [end](const Range& change) { return change.end == end; }))
        return std::nullopt;
    if (m_size < m_oldSize) changes.push_back({.start = m_size, .end = m_oldSize, .serial = m_cutSerial, .cut = true});
    std::ranges::stable_sort(changes, {}, &Range::serial);
    return JoinedCalls(changes);
}

/// A change joins the call before it, with the unchanged bytes between them, where the two lie close together and no
/// later change lies between them: the calls keep the order of the writes.
std::optional<std::vector<CStagedStream::Range>> CStagedStream::JoinedCalls(const std::vector<Range>& changes) {
    std::vector<Range> calls;
    uint64_t changed = 0;
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        if (!calls.empty() && !change->cut && !calls.back().cut) {
            Range& last = calls.back();
            const uint64_t start = std::min(last.start, change->start);
            const uint64_t end = std::max(last.end, change->end);
            const bool close = change->start <= last.end + kJoinedGap && last.start <= change->end + kJoinedGap;
            const bool clear = std::none_of(change + 1, changes.end(), [&](const Range& later) {
                return later.serial > change->serial && later.start < end && later.end > start;
            });
            if (close && clear) {
                changed += (end - start) - (last.end - last.start);
                last = {.start = start, .end = end, .serial = change->serial};
                continue;
            }
        }
        changed += change->end - change->start;
        calls.push_back(*change);
    }
    if (changed > kLargestInPlace) return std::nullopt;
    return calls;
}

/// Narrows a range to the bytes that differ from the old ones; false when none do, as where a writer has put the old
/// content back. Read a block at a time, from the front and then from the back; a read that fails is kept in `failure`.
bool CStagedStream::Trim(Range& range, HRESULT& failure) {
    if (range.end > m_oldSize) return true;
    const auto old = [this](uint64_t position, MutableBytes part) { return ReadOld(position, part); };
    ByteVector now(std::min(range.end - range.start, kBlockSize));
    ByteVector before(now.size());
    const auto differs = [&](uint64_t start, uint64_t end) -> std::optional<std::pair<size_t, size_t>> {
        const MutableBytes a(now.data(), size_t(end - start));
        const MutableBytes b(before.data(), a.size());
        HRESULT result = ReadNew(start, a, old);
        if (SUCCEEDED(result)) result = ReadOld(start, b);
        if (FAILED(result)) {
            failure = result;
            return std::pair(size_t{0}, a.size());
        }
        const auto first = std::ranges::mismatch(a, b).in1;
        if (first == a.end()) return std::nullopt;
        const auto last = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend()).first;
        return std::pair(size_t(first - a.begin()), size_t(a.rend() - last));
    };
    uint64_t start = range.start;
    for (;; start += now.size()) {
        if (start >= range.end) return false;
        const uint64_t end = std::min(range.end, start + now.size());
        if (const auto found = differs(start, end)) {
            start += found->first;
            break;
        }
    }
    for (uint64_t end = range.end; end > start; end -= std::min<uint64_t>(end - start, now.size())) {
        const uint64_t from = end - std::min<uint64_t>(end - start, now.size());
        if (const auto found = differs(from, end)) {
            range = {start, from + found->second, range.serial};
            return true;
        }
    }
    return true;
}

HRESULT CStagedStream::ApplyInPlace(const std::vector<Range>& changes) {
    if (!m_madeInPlace) m_madeInPlace = MakeRef<CUndoableStream>(*m_stream);
    CUndoableStream& target = *m_madeInPlace;
    HRESULT result = S_OK;
    std::vector<std::pair<uint64_t, uint64_t>> made;  // the serials of what reached the stream below
    for (uint64_t position = m_oldSize; SUCCEEDED(result) && position < m_size; position += kBlockSize) {
        result = CopyNew(target, position, std::min(m_size, position + kBlockSize));
    }
    for (auto piece = m_pieces.lower_bound(m_oldSize); SUCCEEDED(result) && piece != m_pieces.end(); ++piece) {
        made.emplace_back(piece->second.serial - 1, piece->second.serial);
    }
    // A kill from here on finds the appended bytes whole, where the changes of old bytes lead readers.
    if (SUCCEEDED(result) && m_size > m_oldSize && !changes.empty()) result = Synced(target);
    uint64_t before = 0;
    for (auto change = changes.begin(); SUCCEEDED(result) && change != changes.end(); ++change) {
        result = change->cut ? target.SetSize(change->start) : CopyNew(target, change->start, change->end);
        if (SUCCEEDED(result)) made.emplace_back(std::exchange(before, change->serial), change->serial);
    }
    if (SUCCEEDED(result) && (m_size > m_oldSize || !changes.empty())) result = Synced(target);
    if (FAILED(result)) {
        Noted(target.ReasonFor(result));
        if (!target.Undo()) m_leftChanged = std::move(made);
    }
    return target.ReasonFor(result);
}

/// Writes the new content from `start` to `end` in one call.
HRESULT CStagedStream::CopyNew(IStream& target, uint64_t start, uint64_t end) {
    // Memory that runs out after the first call fails the write like any refusal, which is taken back.
    return CatchAsResult([&] {
        ByteVector bytes(end - start);
        const HRESULT read =
            ReadNew(start, bytes, [this](uint64_t position, MutableBytes part) { return ReadOld(position, part); });
        return SUCCEEDED(read) ? WriteAllAt(target, start, bytes) : read;
    });
}

/// Puts what the stream below holds on the disk, where it can.
HRESULT CStagedStream::Synced(IStream& target) {
    const HRESULT result = target.Commit(0);
    return IsRefusal(result) ? Noted(result) : S_OK;
}

/// The new content, through `block` from the start, with the old bytes from `old`.
HRESULT CStagedStream::WriteContent(const OldReader& old, const Sink& sink, MutableBytes block) const {
    for (uint64_t position = 0; position < m_size;) {
        const MutableBytes part = block.first(size_t(std::min<uint64_t>(block.size(), m_size - position)));
        if (const HRESULT result = ReadNew(position, part, old); FAILED(result)) return result;
        if (const HRESULT result = sink(position, part); FAILED(result)) return result;
        position += part.size();
    }
    return S_OK;
}

HRESULT CStagedStream::ApplyBeside(CReplacementFile& replacement) {
    const CFile& file = replacement.File();
    ByteVector block(std::min(m_size, kBlockSize));
    HRESULT result = WriteContent([this](uint64_t position, MutableBytes part) { return ReadOld(position, part); },
                                  [&](uint64_t position, Bytes bytes) { return file.WriteAt(position, bytes); }, block);
    if (FAILED(result)) return result;
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    result = below->EndReplacement(replacement);
    if (SUCCEEDED(result)) {
        m_replacedWhole = true;
        m_madeInPlace.Reset();
    }
    return result;
}

/// Writes the new content over the stream below through `block`, its old bytes taken from `old`, and puts it on the
/// disk. Memory that runs out halfway fails it as a disk that refuses would.
HRESULT CStagedStream::OverwriteBelow(const OldReader& old, MutableBytes block) {
    HRESULT result = CatchAsResult([&] {
        return WriteContent(
            old, [this](uint64_t position, Bytes bytes) { return WriteAllAt(*m_stream, position, bytes); }, block);
    });
    if (SUCCEEDED(result) && SizeOf(*m_stream) != m_size) result = m_stream->SetSize(m_size);
    if (SUCCEEDED(result) && IsRefusal(m_stream->Commit(0))) result = m_stream->Commit(0);
    return IsRefusal(result) ? result : S_OK;
}

/// What writing over the stream below and taking that back need, made before the file changes, so that memory that
/// runs out then cannot keep the old content from coming back.
CStagedStream::Overwrite CStagedStream::PrepareOverwrite() const {
    Overwrite overwrite{.oldPieces = {}, .block = ByteVector(std::min(std::max(m_size, m_oldSize), kBlockSize))};
    if (m_oldSize > 0) overwrite.oldPieces[0] = {.length = m_oldSize, .source = Source::Old, .offset = 0, .serial = 0};
    return overwrite;
}

/// The old content is kept whole under a name in the temporary folder, and on the disk, before the file changes; it
/// goes only once the new content is whole and on the disk too, or the old one is back.
HRESULT CStagedStream::ApplyOverCopy() {
    m_madeInPlace.Reset();
    if (dynamic_cast<CScratchStream*>(m_stream.Get())) {
        ByteVector old(m_oldSize);
        if (const HRESULT result = ReadOld(0, old); FAILED(result)) return result;
        return ApplyOverOld([&old](uint64_t position, MutableBytes part) {
            std::memcpy(part.data(), old.data() + position, part.size());
            return S_OK;
        });
    }
    IReplaceableStream* below = ReplaceableStreamOf(*m_stream);
    const CFile* file = below ? below->FileBelow(nullptr) : nullptr;
    Overwrite overwrite = PrepareOverwrite();
    return WriteOverKeepingOld([this](uint64_t position, MutableBytes part) { return ReadOld(position, part); },
                               m_oldSize, file ? FileIdentity::Of(*file) : std::nullopt, m_fileName,
                               [&](const CFile& old) {
                                   const HRESULT result = Noted(OverwriteBelow(ReaderOf(old), overwrite.block));
                                   m_replacedWhole = SUCCEEDED(result);  // the old content is gone
                                   return result;
                               },
                               [&](const CFile& old) { return PutBackBelow(ReaderOf(old), overwrite); },
                               [this](const CFile& old) {
                                   return SizeOf(*m_stream) == m_oldSize &&
                                          IsSameContent(
                                              [this](uint64_t at, MutableBytes part) { return ReadOld(at, part); },
                                              ReaderOf(old), m_oldSize);
                               });
}

/// Writes the new content over the stream below, and where that fails, the old content from `old`.
HRESULT CStagedStream::ApplyOverOld(const OldReader& old) {
    Overwrite overwrite = PrepareOverwrite();
    const HRESULT result = Noted(OverwriteBelow(old, overwrite.block));
    if (FAILED(result) && FAILED(PutBackBelow(old, overwrite)) && FAILED(PutBackBelow(old, overwrite)))
        return KV_E_KEPT_OLD_COPY;
    m_replacedWhole = SUCCEEDED(result);
    return result;
}

/// Taking the write back is a write of the old content, whose pieces are all in `old`.
HRESULT CStagedStream::PutBackBelow(const OldReader& old, Overwrite& overwrite) {
    std::swap(overwrite.oldPieces, m_pieces);
    std::swap(m_size, m_oldSize);
    const HRESULT result = OverwriteBelow(old, overwrite.block);
    std::swap(m_size, m_oldSize);
    std::swap(overwrite.oldPieces, m_pieces);
    return result;
}

bool CStagedStream::LeftChanged(uint64_t after, uint64_t upTo) const {
    return std::ranges::any_of(m_leftChanged,
                               [&](const auto& made) { return made.first < upTo && made.second > after; });
}

bool CStagedStream::Undo() {
    const bool putBack = !m_replacedWhole && m_leftChanged.empty() && (!m_madeInPlace || m_madeInPlace->Undo());
    const std::optional<uint64_t> size = m_replacedWhole || m_madeInPlace ? std::nullopt : std::optional(m_oldSize);
    m_madeInPlace.Reset();
    m_replacedWhole = false;
    // A stream that cannot learn its old content again for want of memory refuses what a caller asks of it next.
    try {
        Start(size);
    } catch (const std::bad_alloc&) {
        m_startResult = E_OUTOFMEMORY;
    }
    return putBack;
}

HRESULT ChangeOrUndo(IStream& stream, const std::function<HRESULT(CStream&)>& change) {
    const auto staged = MakeRef<CStagedStream>(stream);
    CStream target(staged.Get());
    HRESULT result = change(target);
    if (SUCCEEDED(result)) {
        if (const HRESULT applied = staged->Apply(); FAILED(applied) || applied == KV_S_KEPT_OLD_COPY) result = applied;
    }
    if (FAILED(result)) staged->Undo();
    return staged->ReasonFor(result);
}

}  // namespace KvMetaData

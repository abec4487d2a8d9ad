#include "containers/avi/AviTags.h"

#include <algorithm>

#include "audio/riff/InfoList.h"
#include "base/ByteWriter.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/WatchedStream.h"
#include "platform/SystemError.h"

namespace KvMetaData::Avi {
namespace {

using namespace Riff;

constexpr Form kAvi{.id = "RIFF"_4cc,
                    .type = "AVI "_4cc,
                    .soundChunk = "LIST"_4cc,  // the movie data, in a 'movi' list
                    .order = std::endian::little,
                    .largestSize = UINT32_MAX};
/// An OpenDML file goes on in forms of this type.
constexpr Form kAviExtension{.id = "RIFF"_4cc,
                             .type = "AVIX"_4cc,
                             .soundChunk = "LIST"_4cc,
                             .order = std::endian::little,
                             .largestSize = UINT32_MAX};
constexpr FourCC kListChunk = "LIST"_4cc;
constexpr FourCC kXmpChunk = "_PMX"_4cc;
constexpr FourCC kDisplayChunk = "DISP"_4cc;
constexpr FourCC kJunkChunk = "JUNK"_4cc;
/// A DISP chunk of this type holds text, the title that players show.
constexpr uint32_t kDisplayText = 1;
/// A tag chunk larger than this is taken for something else, and left alone.
constexpr uint64_t kLargestTagChunk = 16 * MiB;
/// A form holds a handful of chunks, and an OpenDML file a form for each GiB; a file with more chunks or forms than
/// this is not walked to its end.
constexpr size_t kMostChunks = 65536;
constexpr HRESULT kNoRoom = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
constexpr HRESULT kCutShort = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);

/// Programs write UTF-8 into AVI files; text that is not is taken to be in the ANSI code page.
std::u16string DecodeText(std::string_view text) {
    return IsValidUtf8(text) ? FromUtf8(text) : FromAnsi(text);
}

std::string EncodeText(std::u16string_view text) {
    return ToUtf8(text);
}

/// Of an INFO list, hosts have always been given the title, the creator, the comment and the genre. The other rows of
/// the table are not read from it, so their sub-chunks stay as they are and their values go into the packet.
constexpr InfoDialect kAviInfo{{true, true, true, true, false, false, false}, DecodeText, EncodeText};
constexpr size_t kTitleRow = 0;
/// What a packet may end in: the XML parser takes no zero bytes.
constexpr uint8_t kXmlSpace = ' ';

ByteVector WholeChunk(FourCC id, Bytes body) {
    return BuildChunk(id, body, std::endian::little);
}

/// Whether `old` is `next` stretched to fill the room of a chunk that shrank, so that it can stay as it is.
bool IsStretched(Bytes old, Bytes next, uint8_t filler) {
    return old.size() >= next.size() && std::ranges::equal(old.first(next.size()), next) &&
           std::ranges::all_of(old.subspan(next.size()), [filler](uint8_t byte) { return byte == filler; });
}

/// The body unless it only lacks what the old one was stretched with.
Bytes NewOrOld(Bytes next, Bytes old) {
    return IsStretched(old, next, 0) ? old : next;
}

std::optional<std::string_view> DisplayedText(Bytes body) {
    if (body.size() < sizeof(uint32_t) || LoadLe<uint32_t>(body) != kDisplayText) return std::nullopt;
    return AsText(UntilNul(body.subspan(sizeof(uint32_t))));
}

/// Parsers only tell that something would not do; a stream that failed meanwhile tells why.
HRESULT FailureOf(const CWatchedStream& watched, const CStream& stream, HRESULT result) {
    if (FAILED(watched.FirstFailure())) return watched.FirstFailure();
    if (!stream.HasFailed()) return result;
    return FAILED(stream.LastResult()) ? stream.LastResult() : E_FAIL;
}

}  // namespace

// Earlier versions of the library, and other programs, wrote tags into the last form of an OpenDML file too.
HRESULT CAviTags::Parse(CStream& stream) {
    const auto watched = MakeRef<CWatchedStream>(*stream.Get());
    CStream in(watched.Get());
    const int64_t size = in.GetSize();
    m_fileSize = uint64_t(std::max<int64_t>(size, 0));
    for (uint64_t start = 0; size >= 0 && start < m_fileSize && m_isWalked && m_forms < kMostChunks;) {
        const auto end = WalkForm(in, m_forms == 0 ? kAvi : kAviExtension, start);
        if (!end) break;
        if (m_forms++ == 0) m_firstFormParts = m_parts.size();
        start = *end;
    }
    ClassifyParts(in);
    return FailureOf(*watched, in, m_forms > 0 ? S_OK : E_FAIL);
}

std::optional<uint64_t> CAviTags::WalkForm(CStream& stream, const Form& form, uint64_t start) {
    auto walker = ChunkWalker::Open(stream, form, start);
    if (!walker) return std::nullopt;
    const uint32_t size = LoadLe<uint32_t>(stream.ReadAt<kChunkHeaderSize>(start), sizeof(FourCC));
    // A form of size 0 or all ones was left open by its writer, and reaches to the end of the file.
    const bool isOpen = size == 0 || size == kUnknownSize;
    const uint64_t end = isOpen ? UINT64_MAX : start + kChunkHeaderSize + size + size % 2;
    while (const auto chunk = walker->Next()) {
        if (chunk->start >= end) break;
        m_isWalked = m_parts.size() < kMostChunks;
        if (!m_isWalked) break;
        m_parts.push_back({.chunk = *chunk, .form = m_forms});
    }
    return end;
}

void CAviTags::ClassifyParts(CStream& stream) {
    std::vector<Part*> lastOfKind(size_t(Kind::Display) + 1, nullptr);
    for (Part& part : m_parts) Classify(stream, part, lastOfKind);
    // Of packets and displayed titles, as of INFO texts, the last counts; the others are left as they are.
    for (Part& part : m_parts) {
        if ((part.kind == Kind::Packet || part.kind == Kind::Display) && &part != lastOfKind[size_t(part.kind)]) {
            part.kind = Kind::Other;
            part.body.clear();
        }
    }
}

void CAviTags::Classify(CStream& stream, Part& part, std::vector<Part*>& lastOfKind) {
    const Chunk& chunk = part.chunk;
    if (chunk.id == kJunkChunk) part.kind = Kind::Junk;
    if (!chunk.IsWhole() || chunk.size > kLargestTagChunk) return;
    // A list and a DISP chunk tell by their first four bytes what they hold.
    const bool isTyped = (chunk.id == kListChunk || chunk.id == kDisplayChunk) && chunk.size >= sizeof(FourCC);
    const auto type = isTyped ? stream.ReadAt<sizeof(FourCC)>(chunk.Body()) : SmallBytes<sizeof(FourCC)>{};
    if (chunk.id == kListChunk && StartsWith(type, kInfoListType)) {
        part.kind = Kind::Info;
    } else if (chunk.id == kXmpChunk) {
        part.kind = Kind::Packet;
    } else if (chunk.id == kDisplayChunk && type.Full() && LoadLe<uint32_t>(type) == kDisplayText) {
        part.kind = Kind::Display;
    } else {
        return;
    }
    part.body = ReadBody(stream, chunk);
    lastOfKind[size_t(part.kind)] = &part;
}

void CAviTags::Publish(const Properties& target) const {
    PublishOwnTags(target);
    for (const Part& part : m_parts) {
        if (part.kind == Kind::Packet) ExtractEmbeddedXmp(part.body, target);
    }
}

void CAviTags::PublishOwnTags(const Properties& target) const {
    InfoValues info;
    for (const Part& part : m_parts) {
        if (part.kind == Kind::Info) ParseInfoList(part.body, info);
    }
    PublishInfoValues(info, target, kAviInfo);
    for (const Part& part : m_parts) {
        const auto text = part.kind == Kind::Display ? DisplayedText(part.body) : std::nullopt;
        // Where a file has both, players show this title rather than the one of the INFO list.
        if (text && !text->empty()) target.Set(Property::Title, DecodeText(*text));
    }
}

CAviTags::Outcome CAviTags::BuildChunks(const Properties& source) const {
    const InfoValues values = CollectInfoValues(source, kAviInfo);
    const NativeTags native;
    PublishOwnTags(native.before);
    PublishInfoValues(values, native.after, kAviInfo);

    Outcome outcome;
    bool hasInfo = false;
    const Part* packetPart = nullptr;
    for (const Part& part : m_parts) {
        Piece next;
        if (part.kind == Kind::Info) {
            hasInfo = true;
            const auto list = RewriteInfoList(part.body, values, source, kLargestTagChunk, kAviInfo);
            next.bytes = WholeChunk(part.chunk.id, list ? NewOrOld(*list, part.body) : Bytes(part.body));
        } else if (part.kind == Kind::Display && !values[kTitleRow].empty()) {
            const ByteVector body = ByteWriter().U32Le(kDisplayText).Text(values[kTitleRow]).Zeros(1).Take();
            next.bytes = WholeChunk(kDisplayChunk, NewOrOld(body, part.body));
        } else if (part.kind == Kind::Packet) {
            packetPart = &part;
        }
        outcome.parts.push_back(std::move(next));
    }
    if (!hasInfo) {
        const auto list = RewriteInfoList({}, values, source, kLargestTagChunk, kAviInfo);
        if (list && list->size() > kInfoListType.size()) outcome.added.push_back({WholeChunk(kListChunk, *list)});
    }

    // Takes what the INFO lists have not handled.
    ByteVector packet = packetPart ? packetPart->body : ByteVector();
    const bool changed = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native) == S_OK;
    const Piece packetChunk{WholeChunk(kXmpChunk, changed || !packetPart ? packet : packetPart->body), kXmlSpace};
    if (packetPart) {
        outcome.parts[size_t(packetPart - m_parts.data())] = packetChunk;
    } else if (changed && !packet.empty()) {
        outcome.added.push_back(packetChunk);
    }
    return outcome;
}

HRESULT CAviTags::Write(CStream& stream, const Properties& source) const {
    const Outcome outcome = BuildChunks(source);
    bool changes = !outcome.added.empty();
    for (size_t i = 0; i < m_parts.size() && !changes; ++i) changes = IsChanged(i, outcome);
    if (!changes) return S_FALSE;

    const auto watched = MakeRef<CWatchedStream>(*stream.Get());
    CStream out(watched.Get());
    const HRESULT result = Place(out, outcome);
    return FAILED(result) ? FailureOf(*watched, out, result) : result;
}

bool CAviTags::IsChanged(size_t part, const Outcome& outcome) const {
    const Part& old = m_parts[part];
    return old.IsTag() && outcome.parts[part].bytes != WholeChunk(old.chunk.id, old.body);
}

HRESULT CAviTags::AppendPosition(uint64_t& position) const {
    if (!m_isWalked) return kNoRoom;
    if (m_firstFormParts == 0) return kCutShort;
    const Chunk& last = m_parts[m_firstFormParts - 1].chunk;
    if (!last.IsWhole()) return kCutShort;
    position = last.PaddedEnd();
    // An OpenDML file goes on in further forms, whose indexes point into them; nothing behind the form is moved.
    return position >= m_fileSize ? S_OK : kNoRoom;
}

std::vector<CAviTags::Run> CAviTags::FindRuns() const {
    std::vector<Run> runs;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].kind == Kind::Other) continue;
        const uint64_t start = m_parts[i].chunk.start;
        const uint64_t end = std::min(m_parts[i].chunk.PaddedEnd(), m_fileSize);
        const bool follows = !runs.empty() && runs.back().last + 1 == i && m_parts[i - 1].form == m_parts[i].form;
        if (!follows) runs.push_back({.first = i, .start = start});
        runs.back().last = i;
        runs.back().room = end - runs.back().start;
    }
    return runs;
}

bool CAviTags::Run::Take(const Piece& piece) {
    const uint64_t left = room - bytes.size();
    const uint64_t size = piece.bytes.size();
    if (size == left || size + kChunkHeaderSize <= left) {
        Append(bytes, piece.bytes);
        return true;
    }
    // Less room than a JUNK chunk needs is given to the chunk itself, past the end of what it holds.
    if (size > left || left % 2) return false;
    const Bytes body = Slice(piece.bytes, kChunkHeaderSize, LoadLe<uint32_t>(piece.bytes, sizeof(FourCC)));
    ByteVector stretched = ToVector(body);
    stretched.resize(left - kChunkHeaderSize, piece.filler);
    Append(bytes, WholeChunk(LoadBe<FourCC>(piece.bytes), stretched));
    return true;
}

HRESULT CAviTags::Place(CStream& stream, const Outcome& outcome) const {
    // Each run keeps what of its own fits, in its order; what does not, and what is new, looks for room in any run.
    std::vector<Run> runs = FindRuns();
    std::vector<const Piece*> homeless;
    for (Run& run : runs) {
        for (size_t i = run.first; i <= run.last; ++i) {
            const Piece& next = outcome.parts[i];
            if (!m_parts[i].IsTag()) continue;
            run.dirty |= IsChanged(i, outcome);
            if (next.bytes.empty() || run.Take(next)) continue;
            homeless.push_back(&next);
            run.dirty = true;
        }
    }
    for (const Piece& added : outcome.added) homeless.push_back(&added);
    ByteVector appended;
    for (const Piece* piece : homeless) {
        const auto run = std::ranges::find_if(runs, [&](Run& candidate) { return candidate.Take(*piece); });
        if (run == runs.end()) Append(appended, piece->bytes);
        if (run != runs.end()) run->dirty = true;
    }

    // The new chunks go in first, then the form's size takes them in; only then do the old ones turn into JUNK.
    if (const HRESULT added = AppendChunks(stream, std::move(appended)); FAILED(added)) return added;
    for (const Run& run : runs) {
        if (run.dirty && !RewriteRun(stream, run)) return E_FAIL;
    }
    return S_OK;
}

HRESULT CAviTags::AppendChunks(CStream& stream, ByteVector chunks) const {
    if (chunks.empty()) return S_OK;
    uint64_t position = 0;
    if (const HRESULT found = AppendPosition(position); FAILED(found)) return found;
    if (position > m_fileSize) chunks.insert(chunks.begin(), 0);  // the pad byte of the last chunk
    const uint64_t start = std::min(position, m_fileSize);
    const uint64_t end = start + chunks.size();
    if (end - kChunkHeaderSize > kAvi.largestSize) return kNoRoom;
    std::array<uint8_t, 4> formSize;
    StoreLe(formSize, end - kChunkHeaderSize);
    const bool written =
        stream.SetSize(end) && stream.WriteAt(start, chunks) && stream.WriteAt(sizeof(FourCC), formSize);
    return written ? S_OK : E_FAIL;
}

bool CAviTags::RewriteRun(CStream& stream, const Run& run) const {
    ByteWriter block;
    block.Put(run.bytes);
    if (run.bytes.size() < run.room) block.FourCc(kJunkChunk).U32Le(run.room - run.bytes.size() - kChunkHeaderSize);
    if (!stream.WriteAt(run.start, block.View())) return false;
    // What the tags held before is not left in the JUNK.
    const uint64_t written = run.start + block.Size();
    for (size_t i = run.first; i <= run.last; ++i) {
        const Chunk& old = m_parts[i].chunk;
        const uint64_t end = std::min(old.PaddedEnd(), m_fileSize);
        if (!m_parts[i].IsTag() || end <= written) continue;
        const uint64_t from = std::max(old.start, written);
        if (!stream.WriteAt(from, ByteVector(end - from))) return false;
    }
    return true;
}

}  // namespace KvMetaData::Avi

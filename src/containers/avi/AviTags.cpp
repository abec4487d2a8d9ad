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
constexpr FourCC kListChunk = "LIST"_4cc;
constexpr FourCC kXmpChunk = "_PMX"_4cc;
constexpr FourCC kDisplayChunk = "DISP"_4cc;
constexpr FourCC kJunkChunk = "JUNK"_4cc;
/// A DISP chunk of this type holds text, the title that players show.
constexpr uint32_t kDisplayText = 1;
/// A tag chunk larger than this is taken for something else, and left alone.
constexpr uint64_t kLargestTagChunk = 16 * MiB;
constexpr HRESULT kNoRoom = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
constexpr HRESULT kCutShort = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);

/// Programs write UTF-8 into AVI files; text that is not is taken to be in the ANSI code page.
std::u16string DecodeText(std::string_view text) {
    return IsValidUtf8(text) ? FromUtf8(text) : FromAnsi(text);
}

std::string EncodeText(std::u16string_view text) {
    return ToUtf8(text);
}

/// Players show a title, a creator, a comment and a genre of the INFO list; other texts of the table they pass over.
constexpr InfoDialect kAviInfo{{true, true, true, true, false, false, false}, DecodeText, EncodeText};
constexpr size_t kTitleRow = 0;

/// A run of chunks that can be rewritten as a whole may end in one JUNK chunk that fills what the others leave.
bool FitsBeforeFiller(uint64_t used, uint64_t size, uint64_t room) {
    const uint64_t end = used + size;
    return end == room || end + kChunkHeaderSize <= room;
}

ByteVector WholeChunk(FourCC id, Bytes body) {
    return BuildChunk(id, body, std::endian::little);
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

HRESULT CAviTags::Parse(CStream& stream) {
    const auto watched = MakeRef<CWatchedStream>(*stream.Get());
    CStream in(watched.Get());
    const auto header = in.ReadAt<kFormHeaderSize>(0);
    const uint32_t formSize = LoadLe<uint32_t>(header, sizeof(FourCC));
    // A form of size 0 was left open by its writer, and reaches to the end of the file.
    const uint64_t formEnd = formSize == 0 ? UINT64_MAX : kChunkHeaderSize + uint64_t(formSize);
    return FailureOf(*watched, in, ReadParts(in, formEnd));
}

HRESULT CAviTags::ReadParts(CStream& stream, uint64_t formEnd) {
    auto walker = ChunkWalker::Open(stream, kAvi);
    const int64_t size = stream.GetSize();
    if (!walker || size < 0) return E_FAIL;
    m_fileSize = uint64_t(size);
    std::vector<Part*> lastOfKind(size_t(Kind::Display) + 1, nullptr);
    m_parts.reserve(16);
    while (const auto chunk = walker->Next()) {
        if (chunk->start >= formEnd) break;
        m_parts.push_back({.chunk = *chunk});
    }
    for (Part& part : m_parts) Classify(stream, part, lastOfKind);
    // Of packets and displayed titles, as of INFO texts, the last counts; the others are left as they are.
    for (Part& part : m_parts) {
        if ((part.kind == Kind::Packet || part.kind == Kind::Display) && &part != lastOfKind[size_t(part.kind)]) {
            part.kind = Kind::Other;
            part.body.clear();
        }
    }
    return S_OK;
}

void CAviTags::Classify(CStream& stream, Part& part, std::vector<Part*>& lastOfKind) {
    const Chunk& chunk = part.chunk;
    if (chunk.id == kJunkChunk) part.kind = Kind::Junk;
    if (!chunk.IsWhole() || chunk.size > kLargestTagChunk) return;
    const auto type = chunk.size >= sizeof(FourCC) ? stream.ReadAt<sizeof(FourCC)>(chunk.Body()) : SmallBytes<sizeof(FourCC)>{};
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
        ByteVector next;
        if (part.kind == Kind::Info) {
            hasInfo = true;
            const auto list = RewriteInfoList(part.body, values, source, kLargestTagChunk, kAviInfo);
            next = WholeChunk(part.chunk.id, list ? Bytes(*list) : Bytes(part.body));
        } else if (part.kind == Kind::Display && !values[kTitleRow].empty()) {
            const std::string& title = values[kTitleRow];
            next = WholeChunk(kDisplayChunk, ByteWriter().U32Le(kDisplayText).Text(title).Zeros(1).View());
        } else if (part.kind == Kind::Packet) {
            packetPart = &part;
        }
        outcome.parts.push_back(std::move(next));
    }
    if (!hasInfo) {
        const auto list = RewriteInfoList({}, values, source, kLargestTagChunk, kAviInfo);
        if (list && list->size() > kInfoListType.size()) outcome.added.push_back(WholeChunk(kListChunk, *list));
    }

    // Takes what the INFO lists have not handled.
    ByteVector packet = packetPart ? packetPart->body : ByteVector();
    const bool changed = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native) == S_OK;
    if (packetPart) {
        outcome.parts[size_t(packetPart - m_parts.data())] = WholeChunk(kXmpChunk, changed ? packet : packetPart->body);
    } else if (changed && !packet.empty()) {
        outcome.added.push_back(WholeChunk(kXmpChunk, packet));
    }
    return outcome;
}

HRESULT CAviTags::Write(CStream& stream, const Properties& source) const {
    const Outcome outcome = BuildChunks(source);
    bool changes = !outcome.added.empty();
    for (size_t i = 0; i < m_parts.size() && !changes; ++i) {
        const Part& part = m_parts[i];
        changes = part.IsTag() && outcome.parts[i] != WholeChunk(part.chunk.id, part.body);
    }
    if (!changes) return S_FALSE;

    const auto watched = MakeRef<CWatchedStream>(*stream.Get());
    CStream out(watched.Get());
    const HRESULT result = Place(out, outcome);
    return FAILED(result) ? FailureOf(*watched, out, result) : result;
}

HRESULT CAviTags::AppendPosition(uint64_t& position) const {
    if (m_parts.empty()) return kCutShort;
    const Chunk& last = m_parts.back().chunk;
    if (!last.IsWhole()) return kCutShort;
    position = last.PaddedEnd();
    // An OpenDML file goes on in further forms, whose indexes point into them; nothing behind the form is moved.
    return position >= m_fileSize ? S_OK : kNoRoom;
}

HRESULT CAviTags::Place(CStream& stream, const Outcome& outcome) const {
    struct Run {
        size_t first;
        size_t last;
        uint64_t start;
        uint64_t room;
        ByteVector bytes;
        bool dirty = false;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].kind == Kind::Other) continue;
        const uint64_t end = std::min(m_parts[i].chunk.PaddedEnd(), m_fileSize);
        if (!runs.empty() && runs.back().last + 1 == i) {
            runs.back().last = i;
            runs.back().room = end - runs.back().start;
        } else {
            runs.push_back({i, i, m_parts[i].chunk.start, end - m_parts[i].chunk.start});
        }
    }

    // Each run keeps what of its own fits, in its order; what does not, and what is new, looks for room in any run.
    std::vector<const ByteVector*> homeless;
    for (Run& run : runs) {
        for (size_t i = run.first; i <= run.last; ++i) {
            const Part& part = m_parts[i];
            if (!part.IsTag()) continue;
            const ByteVector& next = outcome.parts[i];
            run.dirty |= next != WholeChunk(part.chunk.id, part.body);
            if (next.empty()) continue;
            if (FitsBeforeFiller(run.bytes.size(), next.size(), run.room)) {
                Append(run.bytes, next);
            } else {
                homeless.push_back(&next);
                run.dirty = true;
            }
        }
    }
    for (const ByteVector& added : outcome.added) homeless.push_back(&added);
    ByteVector appended;
    for (const ByteVector* chunk : homeless) {
        const auto run = std::ranges::find_if(
            runs, [&](const Run& candidate) { return FitsBeforeFiller(candidate.bytes.size(), chunk->size(), candidate.room); });
        if (run == runs.end()) {
            Append(appended, *chunk);
        } else {
            Append(run->bytes, *chunk);
            run->dirty = true;
        }
    }

    // The new chunks go in first, then the form's size takes them in; only then do the old ones turn into JUNK.
    if (!appended.empty()) {
        uint64_t position = 0;
        if (const HRESULT found = AppendPosition(position); FAILED(found)) return found;
        if (position > m_fileSize) appended.insert(appended.begin(), 0);  // the pad byte of the last chunk
        const uint64_t start = std::min(position, m_fileSize);
        const uint64_t end = start + appended.size();
        if (end - kChunkHeaderSize > kAvi.largestSize) return kNoRoom;
        std::array<uint8_t, 4> formSize;
        StoreLe(formSize, uint32_t(end - kChunkHeaderSize));
        if (!stream.SetSize(end) || !stream.WriteAt(start, appended) || !stream.WriteAt(sizeof(FourCC), formSize))
            return E_FAIL;
    }
    for (const Run& run : runs) {
        if (!run.dirty) continue;
        ByteWriter block;
        block.Put(run.bytes);
        if (run.bytes.size() < run.room) block.FourCc(kJunkChunk).U32Le(run.room - run.bytes.size() - kChunkHeaderSize);
        if (!stream.WriteAt(run.start, block.View())) return E_FAIL;
        // What the tags held before is not left in the JUNK.
        const uint64_t written = run.start + block.Size();
        for (size_t i = run.first; i <= run.last; ++i) {
            const Chunk& old = m_parts[i].chunk;
            const uint64_t end = std::min(old.PaddedEnd(), m_fileSize);
            if (!m_parts[i].IsTag() || end <= written) continue;
            const uint64_t from = std::max(old.start, written);
            if (!stream.WriteAt(from, ByteVector(end - from))) return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace KvMetaData::Avi

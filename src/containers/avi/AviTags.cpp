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
constexpr FourCC kInfoList = "INFO"_4cc;
constexpr FourCC kMovieList = "movi"_4cc;
constexpr FourCC kHeaderList = "hdrl"_4cc;
/// The OpenDML index of a stream, in its stream list.
constexpr FourCC kStreamIndex = "indx"_4cc;
/// The header list holds stream lists, which hold no lists.
constexpr uint32_t kListsInTheHeader = 1;
/// A DISP chunk of this type holds text, the title that players show.
constexpr uint32_t kDisplayText = 1;
/// A tag chunk larger than this is taken for something else, and left alone.
constexpr uint64_t kLargestTagChunk = 16 * MiB;
/// A form holds a handful of chunks, and an OpenDML file a form for each GiB; a file with more chunks or forms than
/// this is not walked to its end.
constexpr size_t kMostChunks = 65536;
/// How far from the size of the form the chunks in front of the movie may reach that change in one call with it.
constexpr uint64_t kLargestJoinedWrite = 64 * KiB;
constexpr HRESULT kNoRoom = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
constexpr HRESULT kDamaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);

/// What a form holds only inside its lists: the headers of the streams, and their frames and the parts of their
/// indexes, named by the stream's number ("00dc", "ix00"). One at the top of a form tells that the size of the list
/// around it is wrong, and that the chunks walked there may lie inside the movie.
constexpr FourCC kListedChunks[] = {"avih"_4cc, "strh"_4cc, "strf"_4cc, "strd"_4cc,
                                    "strn"_4cc, "indx"_4cc, "vprp"_4cc, "dmlh"_4cc};
constexpr FourCC kListedLists[] = {"strl"_4cc, "odml"_4cc, "rec "_4cc};
/// The entries of an INFO list, which one at the top of a form has outgrown.
constexpr FourCC kInfoEntries[] = {"IARL"_4cc, "IART"_4cc, "ICMS"_4cc, "ICMT"_4cc, "ICOP"_4cc, "ICRD"_4cc,
                                   "ICRP"_4cc, "IDIM"_4cc, "IDPI"_4cc, "IENG"_4cc, "IGNR"_4cc, "IKEY"_4cc,
                                   "ILGT"_4cc, "IMED"_4cc, "INAM"_4cc, "IPLT"_4cc, "IPRD"_4cc, "ISBJ"_4cc,
                                   "ISFT"_4cc, "ISHP"_4cc, "ISRC"_4cc, "ISRF"_4cc, "ITCH"_4cc, "ITRK"_4cc};

bool IsListedOnly(FourCC id, FourCC listType) {
    const std::string text = FourCcText(id);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool isStreamData =
        (digit(text[0]) && digit(text[1])) || (text.starts_with("ix") && digit(text[2]) && digit(text[3]));
    const auto among = [id](std::span<const FourCC> ids) { return std::ranges::find(ids, id) != ids.end(); };
    return isStreamData || among(kListedChunks) || among(kInfoEntries) ||
           (id == "LIST"_4cc && std::ranges::find(kListedLists, listType) != std::end(kListedLists));
}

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

/// Puts what was written so far on the disk before the writes that rely on it; a stream that holds its changes makes
/// them now.
bool Committed(CStream& stream) {
    const HRESULT result = stream.Get()->Commit(0);
    return SUCCEEDED(result) || result == E_NOTIMPL || result == STG_E_INVALIDFUNCTION;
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
    uint64_t start = 0;
    for (; size >= 0 && start < m_fileSize && m_isWalked && m_forms < kMostChunks;) {
        const auto end = WalkForm(in, m_forms == 0 ? kAvi : kAviExtension, start);
        if (!end) break;
        if (m_forms++ == 0) {
            m_firstFormParts = m_parts.size();
            m_firstFormEnd = *end;
        }
        start = *end;
    }
    // A killed write, or a program that did not count them in, may have left tags behind the form, which players read.
    if (m_forms == 1 && start < m_fileSize) {
        for (const Chunk& chunk : TagsBehind(in, start)) m_parts.push_back({.chunk = chunk});
        m_firstFormParts = m_parts.size();
    }
    ClassifyParts(in);
    m_isDamaged |= !EachFormHoldsAMovie();
    return FailureOf(*watched, in, m_forms > 0 ? S_OK : E_FAIL);
}

std::optional<uint64_t> CAviTags::WalkForm(CStream& stream, const Form& form, uint64_t start) {
    auto walker = ChunkWalker::Open(stream, form, start);
    if (!walker) return std::nullopt;
    const uint32_t size = LoadLe<uint32_t>(stream.ReadAt<kChunkHeaderSize>(start), sizeof(FourCC));
    // A form of size 0 or all ones was left open by its writer, and reaches to the end of the file.
    const bool isOpen = size == 0 || size == kUnknownSize;
    if (m_forms == 0) m_isFormOpen = isOpen;
    const uint64_t end = isOpen ? UINT64_MAX : start + kChunkHeaderSize + size + size % 2;
    // A form cut short has lost what its indexes point to; one whose size is wrong may hold more forms.
    if (!isOpen && start + kChunkHeaderSize + size > m_fileSize) m_isDamaged = true;
    while (const auto chunk = walker->Next()) {
        if (chunk->start >= end) break;
        // A writer that could not seek back left the sizes of an open form and of its last chunk unknown.
        const bool runsToTheEnd = isOpen && chunk->declaredSize == kUnknownSize;
        // Where a chunk's size is wrong, so is where the walk takes the next one to begin.
        if ((!chunk->IsWhole() && !runsToTheEnd) || chunk->BodyEnd() > end) {
            m_isDamaged = true;
            break;
        }
        m_isWalked = m_parts.size() < kMostChunks;
        if (!m_isWalked) break;
        m_parts.push_back({.chunk = *chunk, .form = m_forms});
        if (chunk->id == kListChunk && LoadBe<FourCC>(stream.ReadAt<sizeof(FourCC)>(chunk->Body())) == kHeaderList)
            WalkHeader(stream, *chunk, 0);
        if (runsToTheEnd) {
            m_endsOpen = true;
            return m_fileSize;
        }
    }
    return end;
}

std::vector<Chunk> CAviTags::TagsBehind(CStream& stream, uint64_t start) const {
    std::vector<Chunk> chunks;
    while (Fits(start, kChunkHeaderSize, m_fileSize)) {
        const auto header = stream.ReadAt<Riff::kFormHeaderSize>(start);
        Chunk chunk{.id = LoadBe<FourCC>(header), .start = start};
        chunk.declaredSize = chunk.size = LoadLe<uint32_t>(header, sizeof(FourCC));
        const bool isTag = chunk.id == kJunkChunk || chunk.id == kXmpChunk || chunk.id == kDisplayChunk ||
                           (chunk.id == kListChunk && LoadBe<FourCC>(header, kChunkHeaderSize) == kInfoList);
        if (!isTag || !Fits(chunk.Body(), chunk.size, m_fileSize) || m_parts.size() + chunks.size() >= kMostChunks)
            return {};
        chunks.push_back(chunk);
        start = chunk.PaddedEnd();
    }
    return start >= m_fileSize ? chunks : std::vector<Chunk>();
}

// The chunks of the stream lists and of the OpenDML list are checked too; nothing in them gives room.
void CAviTags::WalkHeader(CStream& stream, const Chunk& list, uint32_t depth) {
    auto walker = ChunkWalker::InList(stream, list, std::endian::little);
    while (const auto chunk = walker.Next()) {
        if (!chunk->IsWhole()) {
            m_isDamaged = true;
            return;
        }
        m_readsInfoOnlyInFront |= chunk->id == kStreamIndex;
        if (depth == 0) {
            m_isWalked = m_parts.size() < kMostChunks;
            if (!m_isWalked) return;
            m_parts.push_back({.chunk = *chunk, .form = m_forms, .isInHeader = true});
        }
        if (chunk->id == kListChunk && depth < kListsInTheHeader) WalkHeader(stream, *chunk, depth + 1);
    }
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

bool CAviTags::EachFormHoldsAMovie() const {
    std::vector<bool> holds(m_forms);
    for (const Part& part : m_parts) {
        if (part.kind == Kind::Movie) holds[part.form] = true;
    }
    return std::ranges::all_of(holds, std::identity());
}

void CAviTags::Classify(CStream& stream, Part& part, std::vector<Part*>& lastOfKind) {
    const Chunk& chunk = part.chunk;
    // A list and a DISP chunk tell by their first four bytes what they hold.
    const bool isTyped = (chunk.id == kListChunk || chunk.id == kDisplayChunk) && chunk.size >= sizeof(FourCC);
    const auto type = isTyped ? stream.ReadAt<sizeof(FourCC)>(chunk.Body()) : SmallBytes<sizeof(FourCC)>{};
    const FourCC listType = chunk.id == kListChunk && type.Full() ? LoadBe<FourCC>(type) : 0;
    if (!part.isInHeader && IsListedOnly(chunk.id, listType)) m_isDamaged = true;
    // The header list gives room only to an INFO list, and only where players read it nowhere else.
    if (chunk.id == kJunkChunk && (!part.isInHeader || m_readsInfoOnlyInFront)) part.kind = Kind::Junk;
    if (listType == kMovieList) part.kind = Kind::Movie;
    if (chunk.size > kLargestTagChunk) return;
    if (listType == kInfoList) {
        part.kind = Kind::Info;
    } else if (part.isInHeader) {
        return;
    } else if (chunk.id == kXmpChunk) {
        part.kind = Kind::Packet;
    } else if (chunk.id == kDisplayChunk && type.Full() && LoadLe<uint32_t>(type) == kDisplayText) {
        part.kind = Kind::Display;
    } else {
        return;
    }
    part.body = ReadBody(stream, chunk);
    lastOfKind[size_t(part.kind)] = &part;
    // The rest of a list whose entry runs past it is not known, nor where the entry ends.
    if (part.kind == Kind::Info && !HoldsWholeEntries(part.body)) m_isDamaged = true;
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
        Piece next{.kind = part.kind};
        if (part.kind == Kind::Info) {
            hasInfo = true;
            // A list left without an entry goes.
            const auto list = RewriteInfoList(part.body, values, source, kLargestTagChunk, kAviInfo);
            if (!list || !list->empty())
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
        if (list && list->size() > kInfoListType.size())
            outcome.added.push_back({WholeChunk(kListChunk, *list), Kind::Info});
    }

    // Takes what the INFO lists have not handled.
    ByteVector packet = packetPart ? packetPart->body : ByteVector();
    const bool changed = BuildEmbeddedXmp(packet, source, XmpMimeType::Data, &native) == S_OK;
    const Piece packetChunk{WholeChunk(kXmpChunk, changed || !packetPart ? packet : packetPart->body), Kind::Packet,
                            kXmlSpace};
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
    if (m_isDamaged) return kDamaged;

    const auto watched = MakeRef<CWatchedStream>(*stream.Get());
    CStream out(watched.Get());
    const HRESULT result = Place(out, outcome);
    return FAILED(result) ? FailureOf(*watched, out, result) : result;
}

bool CAviTags::IsChanged(size_t part, const Outcome& outcome) const {
    const Part& old = m_parts[part];
    return old.IsTag() && outcome.parts[part].bytes != WholeChunk(old.chunk.id, old.body);
}

std::vector<CAviTags::Run> CAviTags::FindRuns() const {
    std::vector<Run> runs;
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (!m_parts[i].IsRoom()) continue;
        const auto beside = [&](const Part& before) {
            return before.form == m_parts[i].form && before.isInHeader == m_parts[i].isInHeader;
        };
        const bool follows = !runs.empty() && runs.back().end == i && beside(m_parts[i - 1]);
        if (!follows) {
            runs.push_back({.first = i, .end = i, .start = m_parts[i].chunk.start});
            runs.back().takesOnlyInfo = m_parts[i].isInHeader;
        }
        runs.back().end = i + 1;
        runs.back().room = std::min(m_parts[i].chunk.PaddedEnd(), m_fileSize) - runs.back().start;
    }
    const auto later = std::ranges::find_if(runs, [&](const Run& run) { return run.end >= m_firstFormParts; });
    const bool endsTheForm = later != runs.end() && later->end == m_firstFormParts && !later->takesOnlyInfo;
    Run& tail = endsTheForm ? *later : *runs.insert(later, TailOfFirstForm(m_firstFormParts));
    tail.isTail = true;
    // An OpenDML file goes on in further forms, whose indexes point into them; nothing behind the form is moved.
    // Behind a movie of unknown size, a chunk would be taken for a part of it.
    tail.canGrow = m_isWalked && !m_endsOpen && LastOfFirstForm().PaddedEnd() >= m_fileSize;
    return runs;
}

const Chunk& CAviTags::LastOfFirstForm() const {
    const auto last = std::find_if(std::make_reverse_iterator(m_parts.begin() + ptrdiff_t(m_firstFormParts)),
                                   m_parts.rend(), [](const Part& part) { return !part.isInHeader; });
    return last->chunk;
}

CAviTags::Run CAviTags::TailOfFirstForm(size_t end) const {
    const uint64_t last = LastOfFirstForm().PaddedEnd();
    Run tail{.first = end, .end = end, .start = std::min(last, m_fileSize)};
    if (last > m_fileSize) tail.bytes.push_back(0);  // the pad byte that the last chunk lacks
    return tail;
}

bool CAviTags::Run::Take(const Piece& piece) {
    if (takesOnlyInfo && piece.kind != Kind::Info) return false;
    const uint64_t left = room - std::min<uint64_t>(room, bytes.size());
    const uint64_t size = piece.bytes.size();
    const bool stretches = size < left && size + kChunkHeaderSize > left && left % 2 == 0;
    if (!stretches && (canGrow || size == left || size + kChunkHeaderSize <= left)) {
        Append(bytes, piece.bytes);
        return true;
    }
    // Less room than a JUNK chunk needs is given to the chunk itself, past the end of what it holds.
    if (!stretches) return false;
    const Bytes body = Slice(piece.bytes, kChunkHeaderSize, LoadLe<uint32_t>(piece.bytes, sizeof(FourCC)));
    ByteVector stretched = ToVector(body);
    stretched.resize(left - kChunkHeaderSize, piece.filler);
    Append(bytes, WholeChunk(LoadBe<FourCC>(piece.bytes), stretched));
    return true;
}

uint64_t CAviTags::Run::Extent() const {
    // Only a tail that grows takes chunks that leave less room than a JUNK chunk needs; it grows by one.
    uint64_t extent = bytes.size() >= room                     ? bytes.size()
                      : room - bytes.size() < kChunkHeaderSize ? bytes.size() + kChunkHeaderSize
                                                               : room;
    // A tail that grows behind old chunks grows by a chunk header at least, for the JUNK chunk that stands for what it
    // appends until the old chunks change.
    if (extent > room && room > 0 && extent - room < kChunkHeaderSize) extent += kChunkHeaderSize;
    return extent;
}

HRESULT CAviTags::Place(CStream& stream, const Outcome& outcome) const {
    // Each run keeps what of its own fits, in its order; what does not, and what is new, looks for room in the runs in
    // front of the tail, and else goes into the tail, which lays out its chunks anew.
    std::vector<Run> runs = FindRuns();
    const auto tail = size_t(std::ranges::find_if(runs, &Run::isTail) - runs.begin());
    std::vector<const Piece*> homeless;
    std::vector<const Piece*> tailPieces;
    for (Run& run : runs) {
        for (size_t i = run.first; i < run.end; ++i) {
            if (!m_parts[i].IsTag()) continue;
            const bool changed = IsChanged(i, outcome);
            run.dirty |= changed;
            const Piece& next = outcome.parts[i];
            if (next.bytes.empty()) continue;
            const bool leavesTheTail = run.isTail && changed && StaysInFront(next);
            if (run.isTail && !leavesTheTail) {
                tailPieces.push_back(&next);
            } else if (leavesTheTail || !run.Take(next)) {
                homeless.push_back(&next);
                run.dirty = true;
            }
        }
    }
    for (const Piece& added : outcome.added) homeless.push_back(&added);
    for (const Piece* piece : homeless) {
        const auto front =
            std::ranges::find_if(runs.begin(), runs.begin() + tail, [&](Run& run) { return run.Take(*piece); });
        if (front == runs.begin() + tail && StaysInFront(*piece)) return kNoRoom;
        Run& taker = front != runs.begin() + tail ? *front : runs[tail];
        taker.dirty = true;
        if (taker.isTail) tailPieces.push_back(piece);
    }
    if (runs[tail].dirty) {
        if (const HRESULT laid = LayOutTail(runs, tail, std::move(tailPieces)); FAILED(laid)) return laid;
    }

    // The tail goes first, as it may take what left the other runs; only then do the old chunks turn into JUNK. A
    // chunk that leaves a run in front goes into an earlier one, which is written before it.
    if (runs[tail].dirty && !RewriteTail(stream, runs, tail)) return E_FAIL;
    for (const Run& run : runs) {
        if (!run.isTail && run.dirty && !RewriteRun(stream, run)) return E_FAIL;
    }
    return S_OK;
}

HRESULT CAviTags::LayOutTail(std::vector<Run>& runs, size_t tail, std::vector<const Piece*> pieces) const {
    // Players look for an INFO list at the end only right behind the index.
    std::stable_partition(pieces.begin(), pieces.end(), [](const Piece* piece) { return piece->kind == Kind::Info; });
    for (const Piece* piece : pieces) {
        if (runs[tail].Take(*piece)) continue;
        const auto other = std::ranges::find_if(runs, [&](Run& run) { return !run.isTail && run.Take(*piece); });
        if (other == runs.end()) return kNoRoom;
        other->dirty = true;
    }
    const uint64_t end = runs[tail].start + runs[tail].Extent();
    return end - kChunkHeaderSize > kAvi.largestSize ? kNoRoom : S_OK;
}

bool CAviTags::RewriteTail(CStream& stream, std::vector<Run>& runs, size_t tail) const {
    const Run& run = runs[tail];
    const uint64_t end = run.start + run.Extent();
    const bool grows = end > m_fileSize;
    const bool formGrows = !m_isFormOpen && end > m_firstFormEnd;
    if (!grows && !formGrows) return RewriteRun(stream, run);
    // What goes behind the end of the file is written first; the form takes it in only once it is there, and only then
    // do the old bytes in front of it change, for readers that walk on behind them. Behind old chunks, a JUNK chunk
    // stands for it until they change, together with its first bytes, once it is on the disk: the walk then finds
    // whole chunks after each call.
    const ByteVector block = BlockOf(run);
    const size_t over = size_t(std::min(end, m_fileSize) - run.start);
    const uint64_t standIn = m_fileSize + m_fileSize % 2;  // behind the pad byte that the last chunk lacks
    const bool standsIn = grows && over > 0 && standIn + kChunkHeaderSize <= end;
    if (grows) {
        ByteVector appended = ToVector(Bytes(block).subspan(over));
        if (standsIn) {
            const ByteVector junk = ByteWriter().FourCc(kJunkChunk).U32Le(end - standIn - kChunkHeaderSize).Take();
            std::ranges::copy(junk, appended.begin() + ptrdiff_t(standIn - m_fileSize));
        }
        if (!stream.SetSize(end) || !stream.WriteAt(m_fileSize, appended)) return false;
    }
    std::array<uint8_t, 4> formSize;
    StoreLe(formSize, end - kChunkHeaderSize);
    if (formGrows &&
        !(over == 0 ? WriteFormSizeWithFront(stream, formSize, runs, tail) : stream.WriteAt(sizeof(FourCC), formSize)))
        return false;
    if (standsIn && !Committed(stream)) return false;
    const size_t changed = standsIn ? size_t(standIn + kChunkHeaderSize - run.start) : over;
    return changed == 0 || stream.WriteAt(run.start, Bytes(block).first(changed));
}

bool CAviTags::WriteFormSizeWithFront(CStream& stream, Bytes formSize, std::vector<Run>& runs, size_t tail) const {
    // A list that goes behind the index leaves the chunks in front of the movie, which then lie close to the size of
    // the form: both change in one call, so that a walk of the form finds one list after each.
    // No byte of the movie is written, not even as it was.
    const auto movie = std::ranges::find(m_parts, Kind::Movie, &Part::kind);
    const uint64_t movieStart = movie != m_parts.end() ? movie->chunk.start : 0;
    std::vector<std::pair<Run*, std::vector<Change>>> joined;
    uint64_t joinedEnd = sizeof(FourCC) + formSize.size();
    for (size_t i = 0; i < tail; ++i) {
        if (!runs[i].dirty) continue;
        std::vector<Change> changes = ChangesOf(runs[i]);
        const uint64_t runEnd = changes.back().at + changes.back().bytes.size();
        if (runEnd > movieStart || runEnd - sizeof(FourCC) > kLargestJoinedWrite) break;
        joinedEnd = std::max(joinedEnd, runEnd);
        joined.emplace_back(&runs[i], std::move(changes));
    }
    ByteVector bytes = stream.ReadAt(sizeof(FourCC), joinedEnd - sizeof(FourCC));
    if (bytes.size() != joinedEnd - sizeof(FourCC)) return false;
    std::ranges::copy(formSize, bytes.begin());
    for (auto& [run, changes] : joined) {
        for (const Change& change : changes)
            std::ranges::copy(change.bytes, bytes.begin() + ptrdiff_t(change.at - sizeof(FourCC)));
        run->dirty = false;
    }
    return stream.WriteAt(sizeof(FourCC), bytes);
}

ByteVector CAviTags::BlockOf(const Run& run) const {
    ByteWriter block;
    block.Put(run.bytes);
    const uint64_t extent = run.Extent();
    if (run.bytes.size() < extent) block.FourCc(kJunkChunk).U32Le(extent - run.bytes.size() - kChunkHeaderSize);
    return block.Take();
}

std::vector<CAviTags::Change> CAviTags::ChangesOf(const Run& run) const {
    std::vector<Change> changes{{run.start, BlockOf(run)}};
    // What the tags held before is not left in the JUNK.
    const uint64_t written = run.start + changes.front().bytes.size();
    for (size_t i = run.first; i < run.end; ++i) {
        const Chunk& old = m_parts[i].chunk;
        const uint64_t end = std::min(old.PaddedEnd(), m_fileSize);
        if (!m_parts[i].IsTag() || end <= written) continue;
        const uint64_t from = std::max(old.start, written);
        changes.push_back({from, ByteVector(end - from)});
    }
    return changes;
}

bool CAviTags::RewriteRun(CStream& stream, const Run& run) const {
    return std::ranges::all_of(ChangesOf(run),
                               [&](const Change& change) { return stream.WriteAt(change.at, change.bytes); });
}

}  // namespace KvMetaData::Avi

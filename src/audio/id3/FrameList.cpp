#include "audio/id3/FrameList.h"

#include <algorithm>
#include <set>
#include <vector>

#include "audio/id3/CommentLanguage.h"
#include "audio/id3/FrameVersions.h"
#include "audio/id3/Mapping.h"
#include "audio/id3/Unsynchronisation.h"
#include "base/Table.h"

namespace KvMetaData::Id3 {
namespace {

constexpr std::string_view kMappedIds[] = {"TALB", "TIT2", "TPE1", "TCON", "TRCK", "TYER", "TLEN", "TCOM", "COMM",
                                           "TDRC", "UFID", "TXXX", "APIC", "TDRL", "TIT3", "TPE2", "TPOS"};

// iTunNORM, iTunSMPB, iTunes_CDDB_1 and their kin: numbers that one player keeps for itself.
constexpr std::u16string_view kPlayerDataPrefix = u"iTun";

constexpr std::string_view kPreferredRatingOwner = "Windows Media Player 9 Series";

/// Many readers undo the unsynchronisation of a version 2.3 tag frame by frame, by the frame sizes of the bytes
/// before it, and so lose their place behind the first frame that it changed. Such frames go last, in their order,
/// so that those readers still find all the others; the order of frames means nothing.
ByteWriter EscapedFramesLast(const std::vector<ByteVector>& frames) {
    ByteWriter out;
    for (const bool escaped : {false, true}) {
        for (const ByteVector& frame : frames) {
            if ((CountUnsynchronisationBytes(frame) > 0) == escaped) out.Put(frame);
        }
    }
    return out;
}

}  // namespace

bool ID3v2FrameList::Read(ReadBuffer area, bool undoUnsynchronisation) {
    m_stored = std::move(area);
    m_area = m_stored;
    if (undoUnsynchronisation) {
        m_decoded = RemoveUnsynchronisation(m_stored);
        // Some taggers count the inserted bytes in a frame's size; their last frame then ends in these zeros.
        m_decoded.resize(m_stored.size());
    }

    ByteReader in(undoUnsynchronisation ? Bytes(m_decoded) : Bytes(m_stored));
    size_t parsedEnd = 0;
    bool whole = true;
    while (!in.AtEnd() && in.Rest().front() != 0) {  // a zero begins the padding
        if (!m_frames.emplace_back(m_tag).Read(in)) {
            m_frames.pop_back();
            whole = false;
            break;
        }
        parsedEnd = in.Position();
    }

    const size_t framesEnd = undoUnsynchronisation ? StoredLength(m_stored, parsedEnd) : parsedEnd;
    const Bytes behind = Bytes(m_stored).subspan(framesEnd);
    const auto foreign = std::ranges::find_if(behind, [](uint8_t byte) { return byte != 0; });
    m_storedSize = foreign == behind.end() ? m_stored.size() : framesEnd + size_t(foreign - behind.begin());
    m_area = Bytes(m_stored).first(m_storedSize);
    return whole;
}

std::optional<Bytes> ID3v2FrameList::Serialize() {
    if (!m_tag.dirty) return m_area;
    DropDiscardableFrames();

    std::vector<ByteVector> frames;
    ByteWriter out;
    for (const ID3v2Frame& frame : m_frames) {
        ByteWriter bytes;
        if (!frame.Write(bytes)) return std::nullopt;
        out.Put(bytes.View());
        frames.push_back(bytes.Take());
    }

    ID3v2Header& header = m_tag.header;
    bool unsynchronise = header.version == 3 || header.IsUnsynchronised();
    if (unsynchronise) {
        unsynchronise = m_tag.applyUnsyncOnWrite && NeedsUnsynchronisation(out.View());
        header.SetFlags(ID3v2Header::kUnsynchronised, unsynchronise);
    }
    if (unsynchronise && header.version == 3) out = EscapedFramesLast(frames);
    m_serialised = unsynchronise ? ApplyUnsynchronisation(out.View()) : out.Take();
    m_area = m_serialised;
    m_tag.dirty = false;
    return m_area;
}

// A frame can ask to be dropped by whoever changes the tag without understanding that frame.
void ID3v2FrameList::DropDiscardableFrames() {
    const ID3v2Frame* const mapped[] = {FindPreferredRatingFrame(), FindPrivFrame(kXmpOwner),
                                        FindPrivFrame(kCollectionIdOwner)};
    RemoveFrames([&](const ID3v2Frame& frame) {
        return frame.GetDataSize() == 0 || (frame.GetFlag(FrameFlag::TagAlterPreservation) &&
                                            !Contains(kMappedIds, frame.GetId()) && !Contains(mapped, &frame));
    });
    for (ID3v2Frame& frame : m_frames) frame.SetFlag(FrameFlag::TagAlterPreservation, false);
}

ID3v2Frame& ID3v2FrameList::AddFrame(FrameId id) {
    ID3v2Frame& frame = m_frames.emplace_back(m_tag);
    frame.SetId(id);
    m_tag.dirty = true;
    return frame;
}

void ID3v2FrameList::RemoveFrame(const ID3v2Frame* frame) {
    RemoveFrames([frame](const ID3v2Frame& candidate) { return &candidate == frame; });
}

bool ID3v2FrameList::AddMissingFrames(const ID3v2FrameList& other) {
    auto frames = ConvertFrames(other, m_tag);
    if (!frames) return false;
    std::set<FrameKind> own;
    for (const ID3v2Frame& frame : m_frames) own.insert(frame.GetKind());
    frames->remove_if([&](const ID3v2Frame& frame) { return own.contains(frame.GetKind()); });
    if (!frames->empty()) m_tag.dirty = true;
    m_frames.splice(m_frames.end(), *frames);
    return true;
}

void ID3v2FrameList::RemoveOthersOfKind(const ID3v2Frame& keep, const FrameKind& kind) {
    RemoveFrames([&](const ID3v2Frame& frame) { return &frame != &keep && frame.GetKind() == kind; });
}

template <class Predicate>
ID3v2Frame* ID3v2FrameList::Find(FrameId id, Predicate predicate) {
    for (ID3v2Frame& frame : m_frames) {
        if (frame.Is(id) && predicate(frame)) return &frame;
    }
    return nullptr;
}

ID3v2Frame* ID3v2FrameList::FindFrame(FrameId id) {
    return Find(id, [](const ID3v2Frame&) { return true; });
}

ID3v2Frame* ID3v2FrameList::FindTxxxFrame(std::u16string_view description) {
    return Find(Frames::kUserText, [&](const ID3v2Frame& frame) { return !frame.GetUserText(description).empty(); });
}

ID3v2Frame* ID3v2FrameList::FindUfidFrame(std::u16string_view owner) {
    return Find(Frames::kUniqueFileId, [&](const ID3v2Frame& frame) { return !frame.GetOwnerData(owner).empty(); });
}

ID3v2Frame* ID3v2FrameList::FindPrivFrame(std::string_view owner) {
    return Find(Frames::kPrivate, [&](const ID3v2Frame& frame) { return frame.GetOwnerDataSize(owner) > 0; });
}

ID3v2Frame* ID3v2FrameList::FindCommentFrame(std::optional<std::string_view> language) {
    ID3v2Frame* described = nullptr;
    for (ID3v2Frame& frame : m_frames) {
        if (!frame.Is(Frames::kComment) || (language && frame.GetCommentLanguage() != *language)) continue;
        const std::u16string description = frame.GetCommentDescription();
        // A described comment is often one of several that a tagger adds; the plain one is the listener's.
        if (description.empty()) return &frame;
        if (!described && !description.starts_with(kPlayerDataPrefix)) described = &frame;
    }
    return described;
}

ID3v2Frame* ID3v2FrameList::FindPreferredCommentFrame() {
    ID3v2Frame* const first = FindCommentFrame(std::nullopt);
    // Most tags leave no choice, and asking for the host's language costs a system call.
    const auto isComment = [](const ID3v2Frame& frame) { return frame.Is(Frames::kComment); };
    if (!first || std::ranges::count_if(m_frames, isComment) == 1) return first;

    const LanguageCodes codes = GetApplicationLanguage();
    const std::string_view languages[] = {codes.bibliographic, codes.terminological, kDefaultCommentLanguage};
    for (const std::string_view language : languages) {
        if (ID3v2Frame* frame = FindCommentFrame(language)) return frame;
    }
    return first;
}

ID3v2Frame* ID3v2FrameList::FindPopmFrame(std::optional<std::string_view> owner) {
    return Find(Frames::kPopularimeter,
                [&](const ID3v2Frame& frame) { return !owner || frame.GetPopularimeterEmail() == *owner; });
}

ID3v2Frame* ID3v2FrameList::FindPreferredRatingFrame() {
    ID3v2Frame* const preferred = FindPopmFrame(kPreferredRatingOwner);
    return preferred ? preferred : FindPopmFrame(std::nullopt);
}

}  // namespace KvMetaData::Id3

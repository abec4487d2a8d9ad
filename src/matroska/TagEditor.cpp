#include "matroska/TagEditor.h"

#include <algorithm>
#include <iterator>

#include "matroska/records/Cluster.h"

namespace KvMetaData::Matroska {
namespace {

constexpr uint32_t kVoidId = EbmlVoidElement::kId;

template <class T>
void MoveToEnd(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Nested SimpleTags stand before their parent, so walking backward meets the parent first.
bool RemoveSimpleTags(MkvTag& tag, std::string_view name) {
    bool removing = false;
    const auto kept = std::remove_if(tag.simpleTags.rbegin(), tag.simpleTags.rend(), [&](const MkvSimpleTag& simple) {
        if (simple.level == 0) removing = simple.IsTopLevel(name);
        return removing;
    });
    const bool removed = kept != tag.simpleTags.rend();
    tag.simpleTags.erase(tag.simpleTags.begin(), kept.base());
    return removed;
}

uint64_t ElementSize(uint32_t id, Bytes data) {
    if (data.empty() && id == MkvTags::kId) return 0;  // a Tags element must hold a Tag
    return EbmlByteCount(id) + EbmlSizeVintLength(data.size()) + data.size();
}

void WriteSeek(EbmlWriteBuffer& out, const MkvSeek& seek) {
    EbmlWriteBuffer data;
    for (const EbmlUIntElement* field : {&seek.seekId, &seek.seekPosition}) {
        if (field->IsPresent()) EbmlWriteUIntElement(data, field->id, field->value);
    }
    EbmlWriteBinaryElement(out, MkvSeek::kId, data.Data());
}

}  // namespace

bool CMatroskaTagEditor::Load(iFile& file) {
    *this = {};
    if (!OpenHeader(file) || DocType() != kMatroskaDocType) return false;
    m_damaged = !ReadHeadOf(m_segment) || !IndexSegment() || !IndexesAllListedTags() || m_reader.MetDamage();
    if (m_damaged) return false;
    m_leftover = EndsInLeftover();
    MergeTags();
    m_file = &file;
    return true;
}

// The end of the Segment, or of the file when that comes first.
uint64_t CMatroskaTagEditor::SegmentEnd() const {
    const uint64_t fileSize = m_reader.GetFileSize();
    return EbmlIsUnknownSize(m_segment) ? fileSize : std::min(EbmlElementEnd(m_segment), fileSize);
}

bool CMatroskaTagEditor::IndexSegment() {
    for (EbmlElementHead head; m_reader.GetPosition() < SegmentEnd(); m_reader.SetPosition(m_index.back().End())) {
        if (!EbmlReadElementHeader(head, m_reader)) return false;
        if (head.id == MkvEbmlHeader::kId || head.id == MkvSegment::kId) break;  // the next of several chained files

        // Nothing behind an element of unknown size can be told from its content.
        const uint64_t totalSize = EbmlIsUnknownSize(head) ? uint64_t{INT64_MAX} : EbmlTotalSize(head);
        m_index.push_back({.position = head.position, .totalSize = totalSize, .id = head.id});

        const bool whole = m_index.back().End() <= SegmentEnd();
        if (head.id == MkvTags::kId) {
            if (!whole || !ReadField(m_tags, head, m_reader)) return false;
        } else if (head.id == MkvSeekHead::kId && !m_seekHead) {
            if (!whole || !ReadField(m_seekHead.emplace(), head, m_reader)) return false;
        }
    }
    return true;
}

// Tags that the walk could not reach would be lost together with their entry in the SeekHead.
bool CMatroskaTagEditor::IndexesAllListedTags() {
    return !m_seekHead || std::ranges::all_of(m_seekHead->seeks, [this](const MkvSeek& seek) {
        EbmlElementHead head;
        return seek.seekId.value != MkvTags::kId || !ReadSeekTarget(m_segment, seek, head, m_reader) ||
               std::ranges::binary_search(m_index, head.position, {}, &MkvTopLevelEntry::position);
    });
}

void CMatroskaTagEditor::MergeTags() {
    if (m_tags.empty()) return;
    for (MkvTags& later : std::span(m_tags).subspan(1)) {
        MoveToEnd(m_tags.front().tags, later.tags);
        MoveToEnd(m_tags.front().others, later.others);
    }
    m_tags.resize(m_tags.front().tags.empty() ? 0 : 1);
}

bool CMatroskaTagEditor::MatroskaRemoveTag(std::string_view name, uint32_t targetTypeValue) {
    if (!FindGlobalSimpleTag(m_tags, name, targetTypeValue)) return false;
    std::vector<MkvTag> kept;
    for (MkvTag& tag : m_tags.front().tags) {
        const bool emptied = tag.IsGlobal(targetTypeValue) && RemoveSimpleTags(tag, name) && tag.simpleTags.empty();
        if (!emptied) kept.push_back(std::move(tag));
    }
    m_tags.front().tags = std::move(kept);
    if (m_tags.front().tags.empty()) m_tags.clear();
    m_changed = true;
    return true;
}

void CMatroskaTagEditor::MatroskaSetTag(std::string_view name, uint32_t targetTypeValue, std::string_view value) {
    MkvSimpleTag* simpleTag = FindGlobalSimpleTag(m_tags, name, targetTypeValue);
    if (simpleTag && simpleTag->string.Text() == value) return;
    if (!simpleTag) {
        simpleTag = &GlobalTag(targetTypeValue).simpleTags.emplace_back();
        EbmlSetString(simpleTag->name, name);
        EbmlSetString(simpleTag->language, "und");
        EbmlSetUInt(simpleTag->isDefault, 1);
    }
    simpleTag->SetText(value);
    m_changed = true;
}

// The first global Tag of that level, made when there is none.
MkvTag& CMatroskaTagEditor::GlobalTag(uint32_t targetTypeValue) {
    if (m_tags.empty()) m_tags.emplace_back();
    std::vector<MkvTag>& tags = m_tags.front().tags;
    auto tag = std::ranges::find_if(tags, [&](const MkvTag& candidate) { return candidate.IsGlobal(targetTypeValue); });
    if (tag == tags.end()) {
        tag = tags.emplace(tags.begin());
        EbmlSetUInt(tag->targets.typeValue, targetTypeValue);
    }
    return *tag;
}

bool CMatroskaTagEditor::Commit() {
    if (!m_file) return false;
    if (!m_changed) return true;

    const std::optional<Rewrite> tags = PlaceTags();
    if (!tags) return false;
    const std::optional<Rewrite> seekHead = PlaceSeekHead(tags->region);
    if (!m_tags.empty() && !CanBeFound(tags->region, seekHead)) return false;

    // Each write leaves a file in which readers find the old Tags or the new ones: Tags that move are appended, then
    // the Segment takes them in and the SeekHead leads to them, in one write where the two lie together, and only once
    // that is made are the old Tags voided, which may have ended the file.
    const uint64_t end = ContentEnd();
    const uint64_t growth = tags->region.End() > end ? tags->region.End() - end : 0;
    const Bytes bytes = tags->bytes.Data();
    const bool appended = tags->region.position >= m_reader.GetFileSize();
    return (appended ? WriteBeyondEnd(tags->region.position, bytes) : WriteAt(tags->region.position, bytes)) &&
           (growth == 0 || WriteSegmentSize(growth)) &&
           (!seekHead || WriteAt(seekHead->region.position, seekHead->bytes.Data())) &&
           (growth == 0 || m_file->Flush()) && VoidOldElements(tags->region, seekHead);
}

bool CMatroskaTagEditor::IsDamaged() const {
    const uint64_t fileSize = m_reader.GetFileSize();
    // An element of unknown size is taken to reach to the end of anything.
    const bool cutShort =
        (!m_index.empty() && m_index.back().totalSize != uint64_t{INT64_MAX} && m_index.back().End() > fileSize) ||
        (!EbmlIsUnknownSize(m_segment) && EbmlElementEnd(m_segment) > fileSize);
    return m_damaged || (m_file && cutShort);
}

bool CMatroskaTagEditor::LacksRoom() const {
    const EbmlWriteBuffer data = m_tags.empty() ? EbmlWriteBuffer() : m_tags.front().Serialize();
    return ElementSize(MkvTags::kId, data.Data()) > OldTagsRegion().size && !CanGrow();
}

bool CMatroskaTagEditor::CanGrow() const {
    const uint64_t end = ContentEnd();
    return !m_index.empty() && m_index.back().End() == end &&
           (EbmlIsUnknownSize(m_segment) || EbmlElementEnd(m_segment) == end);
}

uint64_t CMatroskaTagEditor::ContentEnd() const {
    return m_leftover ? EbmlElementEnd(m_segment) : m_reader.GetFileSize();
}

// Whole Tags and Voids behind the Segment, up to the end of the file, are what a write left that was killed before
// the Segment took in the Tags that it appended.
bool CMatroskaTagEditor::EndsInLeftover() {
    const uint64_t fileSize = m_reader.GetFileSize();
    if (EbmlIsUnknownSize(m_segment) || EbmlElementEnd(m_segment) >= fileSize) return false;
    EbmlElementHead head;
    for (uint64_t at = EbmlElementEnd(m_segment); at < fileSize; at = EbmlElementEnd(head)) {
        m_reader.SetPosition(at);
        if (!EbmlReadElementHeader(head, m_reader) || (head.id != MkvTags::kId && head.id != kVoidId) ||
            EbmlIsUnknownSize(head) || EbmlElementEnd(head) > fileSize)
            return false;
    }
    return true;
}

const MkvTopLevelEntry* CMatroskaTagEditor::FirstEntry(uint32_t id) const {
    const auto entry = std::ranges::find(m_index, id, &MkvTopLevelEntry::id);
    return entry != m_index.end() ? &*entry : nullptr;
}

template <class Predicate>
CMatroskaTagEditor::Region CMatroskaTagEditor::FirstRun(Predicate isFree) const {
    const auto belongs = [&](const MkvTopLevelEntry& entry) { return entry.End() <= SegmentEnd() && isFree(entry); };
    Region region;
    for (auto entry = std::ranges::find_if(m_index, belongs); entry != m_index.end() && belongs(*entry); ++entry) {
        if (region.size == 0) region.position = entry->position;
        region.size += entry->totalSize;
        if (entry->id != kVoidId) region.usedSize = region.size;
    }
    return region;
}

// The first Tags with the Tags and Voids that follow it; in a file without Tags, the Void that ends it.
CMatroskaTagEditor::Region CMatroskaTagEditor::OldTagsRegion() const {
    if (m_index.empty()) return {};
    const MkvTopLevelEntry* first = FirstEntry(MkvTags::kId);
    const uint64_t start = (first ? *first : m_index.back()).position;
    return FirstRun([&](const MkvTopLevelEntry& entry) {
        return entry.position >= start && (entry.id == MkvTags::kId || entry.id == kVoidId);
    });
}

// Lays out an element and a Void so that they cover the region exactly.
CMatroskaTagEditor::Rewrite CMatroskaTagEditor::Fill(const Region& region, uint32_t id, Bytes data) {
    Rewrite rewrite{.region = region, .bytes = {}};
    EbmlWriteBuffer& out = rewrite.bytes;
    if (const uint64_t size = ElementSize(id, data); size != 0) {
        const bool oneByteLeft = region.size - size == 1;  // too little for a Void, so the size takes it
        EbmlWriteId(out, id);
        EbmlWriteSize(out, data.size(), EbmlSizeVintLength(data.size()) + (oneByteLeft ? 1 : 0));
        out.Append(data);
    }
    if (out.Length() < region.size) EbmlWriteVoidHeader(out, region.size - out.Length());
    if (out.Length() < region.usedSize) out.AppendZeros(region.usedSize - out.Length());
    return rewrite;
}

std::optional<CMatroskaTagEditor::Rewrite> CMatroskaTagEditor::PlaceTags() const {
    const EbmlWriteBuffer data = m_tags.empty() ? EbmlWriteBuffer() : m_tags.front().Serialize();
    const uint64_t size = ElementSize(MkvTags::kId, data.Data());
    Region region = OldTagsRegion();
    if (size > region.size) {
        if (!CanGrow()) return std::nullopt;
        // Tags that end the file grow there only where no SeekHead can lead to them elsewhere: a write that stops
        // after the first of its calls would leave neither the old Tags nor the new ones. What a killed write left
        // behind the Segment is overwritten.
        const uint64_t end = ContentEnd();
        const bool grows = region.End() == end && !m_seekHead && end == m_reader.GetFileSize();
        region = {.position = grows ? region.position : end, .size = std::max(size, m_reader.GetFileSize() - end)};
    }
    return Fill(region, MkvTags::kId, data.Data());
}

// The first SeekHead with its entry for the new Tags; nothing when there is none or it has no room.
std::optional<CMatroskaTagEditor::Rewrite> CMatroskaTagEditor::PlaceSeekHead(const Region& tags) const {
    if (!m_seekHead) return std::nullopt;
    EbmlWriteBuffer data;
    for (const MkvSeek& seek : m_seekHead->seeks) {
        if (seek.seekId.value != MkvTags::kId) WriteSeek(data, seek);
    }
    if (!m_tags.empty()) {
        MkvSeek seek;
        EbmlSetUInt(seek.seekId, MkvTags::kId);
        EbmlSetUInt(seek.seekPosition, tags.position - EbmlDataStart(m_segment));
        WriteSeek(data, seek);
    }
    const Region region = FirstRun([&](const MkvTopLevelEntry& entry) {
        return entry.position == m_seekHead->position || (entry.id == kVoidId && !tags.Contains(entry.position));
    });
    if (ElementSize(MkvSeekHead::kId, data.Data()) > region.size) return std::nullopt;
    return Fill(region, MkvSeekHead::kId, data.Data());
}

// Readers look no further than the first Cluster for Tags, or for a SeekHead that leads to them.
bool CMatroskaTagEditor::CanBeFound(const Region& tags, const std::optional<Rewrite>& seekHead) const {
    const MkvTopLevelEntry* cluster = FirstEntry(MkvCluster::kId);
    const auto precedesMedia = [&](uint64_t position) { return !cluster || position < cluster->position; };
    if (seekHead && precedesMedia(seekHead->region.position)) return true;

    const MkvTopLevelEntry* oldTags = FirstEntry(MkvTags::kId);
    if (!oldTags || oldTags->position != tags.position) return false;
    const bool othersMoveIn = std::ranges::count(m_index, MkvTags::kId, &MkvTopLevelEntry::id) > 1;
    return !othersMoveIn || (precedesMedia(tags.position) && !(m_seekHead && precedesMedia(m_seekHead->position)));
}

bool CMatroskaTagEditor::WriteAt(uint64_t position, Bytes bytes) {
    m_reader.SetPosition(position);
    return bytes.empty() || m_reader.Write(bytes) == bytes.size();
}

// When the disk is full, nothing has been overwritten yet, and what was appended goes again.
bool CMatroskaTagEditor::WriteBeyondEnd(uint64_t position, Bytes bytes) {
    if (WriteAt(position, bytes)) return true;
    m_file->Truncate(m_reader.GetFileSize());
    return false;
}

// The size keeps its length, and becomes or stays the unknown size when it does not fit that.
bool CMatroskaTagEditor::WriteSegmentSize(uint64_t growth) {
    EbmlWriteBuffer size;
    EbmlWriteSize(size, m_segment.dataSize + growth, m_segment.sizeLength);
    return WriteAt(m_segment.position + m_segment.idLength, size.Data());
}

bool CMatroskaTagEditor::VoidOldElements(const Region& tags, const std::optional<Rewrite>& seekHead) {
    for (const MkvTopLevelEntry& entry : m_index) {
        const bool stale = entry.id == MkvTags::kId || (seekHead && entry.position == m_seekHead->position) ||
                           (entry.id == EbmlCrc32Element::kId && entry.End() <= SegmentEnd());
        const bool rewritten = tags.Contains(entry.position) || (seekHead && seekHead->region.Contains(entry.position));
        if (!stale || rewritten) continue;
        // Old Tags go whole, so that no value that the host changed stays in the file.
        EbmlWriteBuffer room;
        if (entry.id == MkvTags::kId) {
            EbmlWriteVoid(room, entry.totalSize);
        } else {
            EbmlWriteVoidHeader(room, entry.totalSize);
        }
        if (!WriteAt(entry.position, room.Data())) return false;
    }
    return true;
}

}  // namespace KvMetaData::Matroska

/*
 * Lists the attributes of a header as entries, lets them be changed, and builds new bytes for the
 * objects concerned. Each entry from the file names its holder, the index of the object it is
 * stored in; an edit marks that holder as changed, and ChangedObjects rebuilds the marked ones.
 * Entries are never erased, only flagged, so an index stays good through all edits. Unedited
 * values are views into the header's storage, which must outlive them; new values are held in
 * m_ownValues.
 */
#include "platform/asf/HeaderInfo.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Table.h"
#include "base/Text.h"

namespace KvMetaData::Asf {
namespace {

constexpr std::u16string_view kContentFields[] = {u"Title", u"Author", u"Copyright", u"Description", u"Rating"};
constexpr size_t kFieldCount = std::size(kContentFields);
constexpr size_t kTerminatorSize = 2;
// 32766 characters: with the terminator they take 65534 bytes, which still fits the 16-bit size of
// a name.
constexpr size_t kLongestName = UINT16_MAX / 2 - 1;
constexpr size_t kShortBoolSize = 2;  // in the Metadata and the Metadata Library

using ContentFields = std::array<Bytes, kFieldCount>;

// All five sizes stand in front of the five texts, so they get a reader of their own. Whether the
// data sufficed is left for the caller to ask of `in`.
ContentFields ReadContentFields(ByteReader& in) {
    ByteReader sizes(in.Take(kFieldCount * sizeof(uint16_t)));
    ContentFields fields;
    for (Bytes& field : fields) field = in.Take(sizes.U16Le());
    return fields;
}

bool IsEmptyText(Bytes text) {
    return LoadLe<uint16_t>(text) == 0;
}

// The name ends at its first NUL, whatever size was stored. The bytes cut off here survive only in
// the entry's raw record.
std::u16string ReadName(ByteReader& in, uint16_t size) {
    std::u16string name = FromUtf16(in.Take(size), std::endian::little);
    name.resize(UntilNul(name).size());
    return name;
}

Attribute ReadDescriptor(ByteReader& in) {
    // A braced list is evaluated from left to right, so the members must be named in the order in
    // which the file stores them.
    return {.name = ReadName(in, in.U16Le()), .type = AttributeType(in.U16Le()), .value = in.Take(in.U16Le())};
}

// Unlike a descriptor, a record has both sizes before the name, and the value's size has 32 bits.
Attribute ReadMetadataRecord(ByteReader& in) {
    Attribute attribute;
    attribute.language = in.U16Le();
    attribute.stream = in.U16Le();
    const uint16_t nameSize = in.U16Le();
    attribute.type = AttributeType(in.U16Le());
    const uint32_t valueSize = in.U32Le();
    attribute.name = ReadName(in, nameSize);
    attribute.value = in.Take(valueSize);
    return attribute;
}

ByteVector StoredName(const Attribute& attribute) {
    return ToUtf16(attribute.name + u'\0', std::endian::little);
}

// The value's size is written in 16 bits; CanHold keeps longer values out of such an object.
void WriteDescriptor(ByteWriter& out, const Attribute& attribute) {
    const ByteVector name = StoredName(attribute);
    out.U16Le(name.size()).Put(name).U16Le(uint16_t(attribute.type));
    out.U16Le(attribute.value.size()).Put(attribute.value);
}

void WriteMetadataRecord(ByteWriter& out, const Attribute& attribute) {
    const ByteVector name = StoredName(attribute);
    // Bools are held in four bytes in memory; the first two, the low ones, go to the file.
    const Bytes value =
        attribute.type == AttributeType::Bool ? Slice(attribute.value, 0, kShortBoolSize) : attribute.value;
    out.U16Le(attribute.language).U16Le(attribute.stream).U16Le(name.size()).U16Le(uint16_t(attribute.type));
    out.U32Le(value.size()).Put(name).Put(value);
}

// The limits tighten from object to object: the Metadata Library takes anything, Metadata only
// short values without a language or GUID type, the Extended Content Description only those of
// stream 0, and the Content Description only strings under its five names.
bool CanHold(const GUID& object, const Attribute& attribute) {
    if (object == ObjectId::MetadataLibrary) return true;
    if (attribute.value.size() > UINT16_MAX || attribute.type == AttributeType::Guid || attribute.language != 0) {
        return false;
    }
    if (object == ObjectId::Metadata) return true;
    const bool isContentField = attribute.type == AttributeType::String && Contains(kContentFields, attribute.name);
    return attribute.stream == 0 && (object == ObjectId::ExtendedContentDescription || isContentField);
}

// Tries the narrowest object first. A "Title" of 100 characters goes to the Content Description;
// one of 40000 needs over 65535 bytes and goes to the Metadata Library.
GUID HomeOf(const Attribute& attribute) {
    for (const GUID& object : {ObjectId::ContentDescription, ObjectId::ExtendedContentDescription}) {
        if (CanHold(object, attribute)) return object;
    }
    return ObjectId::MetadataLibrary;
}

bool IsStorable(Bytes value) {
    return value.size() <= UINT32_MAX - kTerminatorSize;
}

}  // namespace

HeaderInfo::HeaderInfo(const Header& header) {
    constexpr size_t kUsualCount = 32;
    m_entries.reserve(kUsualCount);
    const auto readAll = [this](const ObjectList& list, const GUID& id, auto read) {
        for (const Object& object : list.objects) {
            if (object.id == id) (this->*read)(object);
        }
    };
    // The order of these calls is the order of the indices. The computed values come last, which
    // AddAttribute relies on.
    readAll(header.children, ObjectId::ContentDescription, &HeaderInfo::ReadContentDescription);
    readAll(header.children, ObjectId::ExtendedContentDescription, &HeaderInfo::ReadRecords);
    readAll(header.extension, ObjectId::Metadata, &HeaderInfo::ReadRecords);
    readAll(header.extension, ObjectId::MetadataLibrary, &HeaderInfo::ReadRecords);

    AddComputed(u"Duration", AttributeType::Qword, header.file.IsBroadcast() ? 0 : header.file.NetTicks());
    AddComputed(u"Bitrate", AttributeType::Dword, header.file.maxBitRate);
    AddComputed(u"Seekable", AttributeType::Bool, header.file.IsSeekable());
    AddComputed(u"Is_Protected", AttributeType::Bool, header.IsProtected());
}

void HeaderInfo::ReadContentDescription(const Object& object) {
    ByteReader in(object.Body());
    const ContentFields fields = ReadContentFields(in);
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (IsEmptyText(fields[i])) continue;
        // m_holders.size() is the index that the holder will get below, so it must be added after
        // its entries and exactly once.
        m_entries.push_back({{.name = std::u16string(kContentFields[i]), .value = fields[i]}, m_holders.size()});
    }
    m_holders.push_back({.object = object, .tail = in.Rest(), .isDamaged = !in.Ok()});
}

void HeaderInfo::ReadRecords(const Object& object) {
    const bool hasDescriptors = object.id == ObjectId::ExtendedContentDescription;
    ByteReader in(object.Body());
    for (uint16_t left = in.U16Le(); left > 0; --left) {
        const Bytes start = in.Rest();
        Attribute attribute = hasDescriptors ? ReadDescriptor(in) : ReadMetadataRecord(in);
        // Entries before the damage stay readable; the damaged holder only prevents a rebuild of
        // this object.
        if (!in.Ok()) break;
        // Widened to four bytes, so that a Bool looks the same from whichever object it came: 01
        // 00 becomes 01 00 00 00.
        if (!hasDescriptors && attribute.type == AttributeType::Bool && attribute.value.size() == kShortBoolSize) {
            attribute.value = Keep(ByteWriter().U32Le(LoadLe<uint16_t>(attribute.value)).Take());
        }
        // The last member is the record's raw bytes: with 100 bytes left before and 70 after, the
        // first 30. BuildRecords writes them back unaltered until Assign clears them.
        m_entries.push_back({std::move(attribute), m_holders.size(), start.first(start.size() - in.Remaining())});
    }
    m_holders.push_back({.object = object, .tail = in.Rest(), .isDamaged = !in.Ok()});
}

void HeaderInfo::AddComputed(std::u16string_view name, AttributeType type, uint64_t value) {
    const Bytes bytes = Keep(ByteWriter().ULe(value, type == AttributeType::Qword ? 8 : 4).Take());
    // No holder is given, which leaves the entry read-only for IsWritable.
    m_entries.push_back({{.name = std::u16string(name), .type = type, .value = bytes}});
}

// Nothing takes a stored value out again, so views of replaced values stay valid as well.
Bytes HeaderInfo::Keep(ByteVector value) {
    return m_ownValues.emplace_back(std::move(value));
}

std::vector<size_t> HeaderInfo::GetAttributeIndices(uint16_t stream, std::u16string_view name) const {
    std::vector<size_t> indices;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.stream == stream && entry.name == name && !entry.isDeleted) indices.push_back(i);
    }
    return indices;
}

// The pointer leads into m_entries, and a later AddAttribute may move the entries and leave it
// dangling.
const Attribute* HeaderInfo::GetAttributeByIndex(size_t index) const {
    return index < m_entries.size() && !m_entries[index].isDeleted ? &m_entries[index] : nullptr;
}

bool HeaderInfo::IsWritable(size_t index) const {
    return GetAttributeByIndex(index) && m_entries[index].holder != kComputed;
}

void HeaderInfo::Assign(Entry& entry, AttributeType type, uint16_t language, Bytes value) {
    entry.type = type;
    entry.language = language;
    // Callers pass a string without its terminator, which is added here.
    entry.value = Keep(ByteWriter().Put(value).Zeros(type == AttributeType::String ? kTerminatorSize : 0).Take());
    // Without this, BuildRecords would write the old record instead of the new value.
    entry.record = {};
}

size_t HeaderInfo::HolderOfKind(const GUID& id) {
    // The last of its kind, so that a new copy of a name is listed behind the others.
    for (size_t i = m_holders.size(); i-- > 0;) {
        if (m_holders[i].object.id == id) return i;
    }
    m_holders.push_back({.object = {.id = id}});
    return m_holders.size() - 1;
}

HRESULT HeaderInfo::ModifyAttribute(size_t index, AttributeType type, uint16_t language, Bytes value) {
    if (!IsWritable(index) || !IsStorable(value)) return E_INVALIDARG;
    Entry& entry = m_entries[index];
    Assign(entry, type, language, value);
    // Marked before a possible move, because the old object has to be rebuilt without the entry. A
    // descriptor given 70000 bytes changes both its own object and the Metadata Library.
    m_holders[entry.holder].isChanged = true;
    if (!CanHold(m_holders[entry.holder].object.id, entry)) entry.holder = HolderOfKind(HomeOf(entry));
    m_holders[entry.holder].isChanged = true;
    return S_OK;
}

HRESULT HeaderInfo::AddAttribute(uint16_t stream, std::u16string_view name, AttributeType type, uint16_t language,
                                 Bytes value) {
    if (name.empty() || name.size() > kLongestName || !IsStorable(value)) return E_INVALIDARG;
    const std::vector<size_t> copies = GetAttributeIndices(stream, name);
    // A computed entry is the last of its name, so names such as "Duration" cannot be added for
    // stream 0, even where the file has a record of that name.
    if (!copies.empty() && !IsWritable(copies.back())) return E_INVALIDARG;

    Entry entry{{.name = std::u16string(name), .stream = stream}};
    Assign(entry, type, language, value);
    // A further copy goes to the Metadata Library even if it would fit elsewhere: a second "Title"
    // could not share the single field of the Content Description.
    entry.holder = HolderOfKind(copies.empty() ? HomeOf(entry) : ObjectId::MetadataLibrary);
    m_holders[entry.holder].isChanged = true;
    m_entries.push_back(std::move(entry));
    return S_OK;
}

HRESULT HeaderInfo::DeleteAttribute(size_t index) {
    if (!IsWritable(index)) return E_INVALIDARG;
    m_entries[index].isDeleted = true;
    m_holders[m_entries[index].holder].isChanged = true;
    return S_OK;
}

ByteVector HeaderInfo::BuildContentDescription(size_t holder) const {
    ByteReader old(m_holders[holder].object.Body());
    ContentFields fields = ReadContentFields(old);
    for (size_t i = 0; i < kFieldCount; ++i) {
        // Clearing first makes a deleted field come out with size 0. A field that was empty from
        // the start has no entry and keeps its old bytes, so an untouched field is written as it
        // was.
        if (!IsEmptyText(fields[i])) fields[i] = {};  // such a field has an entry, unless that is gone
        for (const Entry& entry : m_entries) {
            if (entry.holder == holder && !entry.isDeleted && entry.name == kContentFields[i]) fields[i] = entry.value;
        }
    }
    ByteWriter out;
    for (const Bytes field : fields) out.U16Le(field.size());
    for (const Bytes field : fields) out.Put(field);
    return out.Take();
}

std::optional<ByteVector> HeaderInfo::BuildRecords(size_t holder) const {
    const bool hasDescriptors = m_holders[holder].object.id == ObjectId::ExtendedContentDescription;
    ByteWriter out;
    // Holds the place of the count, which is known only after the loop.
    out.U16Le(0);
    size_t count = 0;
    for (const Entry& entry : m_entries) {
        if (entry.holder != holder || entry.isDeleted) continue;
        if (!entry.record.empty()) {
            out.Put(entry.record);
        } else if (hasDescriptors) {
            WriteDescriptor(out, entry);
        } else {
            WriteMetadataRecord(out, entry);
        }
        ++count;
    }
    if (count > UINT16_MAX) return std::nullopt;
    return out.PatchLe(0, count, sizeof(uint16_t)).Take();
}

std::optional<std::vector<ObjectChange>> HeaderInfo::ChangedObjects() const {
    std::vector<ObjectChange> changes;
    for (size_t i = 0; i < m_holders.size(); ++i) {
        const Holder& holder = m_holders[i];
        if (!holder.isChanged) continue;
        auto body = holder.object.id == ObjectId::ContentDescription ? BuildContentDescription(i) : BuildRecords(i);
        // Damage matters only in an object that was edited, but one such object fails the whole
        // call, and no partial list is returned.
        if (holder.isDamaged || !body) return std::nullopt;
        // The bytes found behind the last record or field are carried over.
        Append(*body, holder.tail);
        // An edit that was undone, or that set the same value, builds the same bytes and is not
        // reported.
        if (!Equal(*body, holder.object.Body())) {
            changes.push_back({holder.object, MakeObject(holder.object.id, *body)});
        }
    }
    return changes;
}

}  // namespace KvMetaData::Asf

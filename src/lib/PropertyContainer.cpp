/*
 * Keeps named values of several types and remembers which of them a caller has used. The names lie
 * in one block of text, the records in the order of adding, and two lists of positions lead to
 * them: one sorted by name key for lookups, one in the ordinal order of the names for access by
 * index. Reads pass the record they find through Use, which marks it while tracking is on, and the
 * setters end in Store. Positions and name offsets hold only while the lists agree, so Store and
 * RemoveProperty change all of them together.
 */
#include "lib/PropertyContainer.h"

#include "KvMetaData/Properties.h"
#include "base/Numbers.h"
#include "base/Ordinal.h"
#include "base/Text.h"
#include "platform/Time.h"

namespace KvMetaData {
namespace {

// About as many values as a file has, and their names: growing the lists later moves them all.
constexpr size_t kFirstRoom = 32;
// Counted in char16_t units, with the NUL behind each name included.
constexpr size_t kFirstNameRoom = 1024;

// The properties whose use by a writer is reported. A prefix stands for all members of its group.
constexpr std::u16string_view EditablePropertyNames[] = {
    Property::Creator.name,
    Property::Title.name,
    Property::Album.name,
    Property::AlbumArtist.name,
    Property::DiscNumber.name,
    Property::Genre.name,
    Property::Comment.name,
    Property::Composer.name,
    Property::Director.name,
    Property::GracenoteFileID.name,
    Property::GracenoteExtData.name,
    Property::TrackNumber.name,
    Property::ProductionYear.name,
    Property::ReplayGainTrackGain.name,
    Property::ReplayGainTrackPeak.name,
    Property::ReplayGainAlbumGain.name,
    Property::ReplayGainAlbumPeak.name,
    Property::CoverArtFrontMimeType.prefix,
    Property::CoverArtFrontImage.prefix,
    Property::CoverArtFrontDescription.prefix,
    Property::CoverArtBackMimeType.prefix,
    Property::CoverArtBackImage.prefix,
    Property::CoverArtBackDescription.prefix,
    Property::CoverArtBookletMimeType.prefix,
    Property::CoverArtBookletImage.prefix,
    Property::CoverArtBookletDescription.prefix,
    Property::CoverArtOtherMimeType.prefix,
    Property::CoverArtOtherImage.prefix,
    Property::CoverArtOtherDescription.prefix,
    Property::Exif::ThumbnailFile.name,
    Property::Exif::GPSLatitudeRef.name,
    Property::Exif::GPSLatitude.name,
    Property::Exif::GPSLongitudeRef.name,
    Property::Exif::GPSLongitude.name,
    Property::Exif::DateTimeOriginal.name,
    Property::SubTitle.name,
    Property::NumberOfTracks.name,
    Property::Rating.name,
    Property::Summary.name,
    Property::Subject.name,
    Property::Producer.name,
    Property::OfficialWWW.name,
    Property::Studio.name,
    Property::ReleaseDate.name,
    Property::HeadwordList.name,
    Property::GPano::ProjectionType.name,
    Property::GPano::CroppedAreaImageWidthPixels.name,
    Property::GPano::CroppedAreaImageHeightPixels.name,
    Property::GPano::FullPanoWidthPixels.name,
    Property::GPano::FullPanoHeightPixels.name,
    Property::GPano::CroppedAreaLeftPixels.name,
    Property::GPano::CroppedAreaTopPixels.name,
};

// An entry that ends in a dot matches by prefix, any other only as a whole, and both compare exact
// code units.
bool IsEditable(std::u16string_view name) {
    return std::ranges::any_of(EditablePropertyNames, [name](std::u16string_view entry) {
        return entry.ends_with(u'.') ? name.starts_with(entry) : name == entry;
    });
}

// Visitor for GetValueAsText. Binary data has no text form and gives an empty string. The bool
// overload matters: without it a bool would be promoted to int32_t and come out as a number.
struct ValueText {
    std::u16string operator()(const std::u16string& text) const { return text; }
    std::u16string operator()(const ByteVector&) const { return {}; }
    std::u16string operator()(int32_t value) const { return IntegerText(value); }
    std::u16string operator()(int64_t value) const { return IntegerText(value); }
    // A size of 640 by 480 becomes "640 x 480".
    std::u16string operator()(TDimension size) const { return IntegerText(size.x) + u" x " + IntegerText(size.y); }
    std::u16string operator()(bool value) const { return value ? u"TRUE" : u"FALSE"; }
    std::u16string operator()(double value) const { return DoubleText(value); }
    std::u16string operator()(FILETIME time) const {
        const auto calendar = FileTimeToSystemTime(time);
        return calendar ? DateTimeText(*calendar) : std::u16string();
    }
};

}  // namespace

// Finds the first place in m_order whose name is not less than the given one. This is a binary
// search, so m_order must already be sorted by name.
CPropertyContainerImpl::Order::iterator CPropertyContainerImpl::LowerBound(std::u16string_view name) {
    return std::ranges::partition_point(
        m_order, [&](uint32_t position) { return OrdinalLess(NameOf(m_records[position]), name); });
}

/// The entry of the name, or the place where it belongs.
CPropertyContainerImpl::Index::iterator CPropertyContainerImpl::Locate(std::u16string_view name, uint64_t key) {
    auto entry = std::ranges::lower_bound(m_index, key, {}, &Keyed::key);
    // Different names can share a key, so the run of equal keys is walked until the name matches.
    // With keys 5, 9, 9, 12 and a third name of key 9, the walk stops at 12, which is where Store
    // inserts. Callers therefore check both for the end and for another key before they take the
    // entry as found.
    while (entry != m_index.end() && entry->key == key && !OrdinalEqual(NameOf(m_records[entry->position]), name))
        ++entry;
    return entry;
}

// The pointer leads into m_records, so it must not be kept across a Store or RemoveProperty, which
// may move the records.
CPropertyContainerImpl::PropertyValue* CPropertyContainerImpl::Find(std::u16string_view name) {
    const uint64_t key = NameKey(name);
    const auto entry = Locate(name, key);
    return entry != m_index.end() && entry->key == key ? &m_records[entry->position] : nullptr;
}

CPropertyContainerImpl::PropertyValue* CPropertyContainerImpl::Find(const char16_t* name) {
    return Find(ViewOf(name));
}

// The index counts in name order, not in the order of adding: after adding "b" and then "a",
// m_order is {1, 0} and index 0 gives "a". A negative index is taken as 0; one past the end gives
// null.
CPropertyContainerImpl::PropertyValue* CPropertyContainerImpl::At(int32_t index) {
    const auto position = size_t(std::max(index, 0));
    return position < m_order.size() ? &m_records[m_order[position]] : nullptr;
}

// Null passes through, and std::get_if accepts null, so getters can chain Find, Use and get_if
// without checks. The mark is set before the type is looked at: reading a text as a number gives
// zero but still counts as a use.
const Value* CPropertyContainerImpl::Use(PropertyValue* record) const {
    if (!record) return nullptr;
    if (m_tracking) record->accessed = true;
    return &record->value;
}

// Adds the property or replaces its value, which may then be of another type. A null name is
// refused before anything changes.
bool CPropertyContainerImpl::Store(const char16_t* name, Value value) {
    if (!name) return false;
    const std::u16string_view text = name;
    const uint64_t key = NameKey(text);
    auto entry = Locate(text, key);
    if (entry == m_index.end() || entry->key != key) {
        // Room in all three lists first, so that a failed allocation leaves them as they were.
        const auto at = entry - m_index.begin();
        // Each record has one position in both lists, so one figure serves all three: 32 at first,
        // then 64 once 32 records are in.
        const size_t room = std::max(kFirstRoom, 2 * m_records.size());
        if (m_records.size() == m_records.capacity()) m_records.reserve(room);
        if (m_order.size() == m_order.capacity()) m_order.reserve(room);
        if (m_index.size() == m_index.capacity()) m_index.reserve(room);
        // The test is >= because the NUL needs a place too. With 1000 units used and a capacity of
        // 1024, a name of 23 just fits; one of 24 makes the block grow to 2050.
        if (m_names.size() + text.size() >= m_names.capacity())
            m_names.reserve(std::max(kFirstNameRoom, 2 * (m_names.size() + text.size() + 1)));
        const auto position = uint32_t(m_records.size());
        m_records.push_back({.nameStart = uint32_t(m_names.size()), .nameSize = uint32_t(text.size())});
        m_names.append(text).push_back(u'\0');
        // The new position is not yet in m_order, so LowerBound compares only the records added
        // before it.
        m_order.insert(LowerBound(text), position);
        // Reserving may have moved m_index and left `entry` dangling, hence the fresh iterator
        // from the saved distance.
        entry = m_index.insert(m_index.begin() + at, {key, position});
    }
    PropertyValue& record = m_records[entry->position];
    record.value = std::move(value);
    // Setting counts as a use while tracking is on; while it is off, setting clears an earlier
    // mark.
    record.accessed = m_tracking;
    return true;
}

// A missing property or one of another type arrives as an empty text. The record is marked even
// without a receiver.
void CPropertyContainerImpl::GetString(const char16_t* name, IStringReceiver* receiver) {
    const auto* text = std::get_if<std::u16string>(Use(Find(name)));
    if (receiver) receiver->Receive(text ? text->c_str() : u"");
}

void CPropertyContainerImpl::GetBinary(const char16_t* name, IBinaryReceiver* receiver) {
    if (!receiver) return;
    PropertyValue* record = Find(name);
    // Read without Use, so that a missing, empty or differently typed value stays unmarked, unlike
    // in the other getters.
    const auto* bytes = record ? std::get_if<ByteVector>(&record->value) : nullptr;
    if (!bytes || bytes->empty()) return receiver->Receive(nullptr, 0);
    Use(record);
    receiver->Receive(bytes->data(), uint32_t(bytes->size()));
}

bool CPropertyContainerImpl::SetString(const char16_t* name, const char16_t* value) {
    return value && Store(name, std::u16string(value));
}

bool CPropertyContainerImpl::SetBinary(const char16_t* name, const void* data, uint32_t size) {
    return data && Store(name, ToVector({static_cast<const uint8_t*>(data), size}));
}

// Removing a name that is not there succeeds and changes nothing.
HRESULT CPropertyContainerImpl::RemoveProperty(const char16_t* name) {
    const std::u16string_view text = ViewOf(name);
    const uint64_t key = NameKey(text);
    const auto entry = Locate(text, key);
    if (entry == m_index.end() || entry->key != key) return S_OK;
    const uint32_t position = entry->position;
    const PropertyValue& removed = m_records[position];
    // Copied out now, because erasing the record below invalidates `removed`.
    const uint32_t nameStart = removed.nameStart;
    const uint32_t nameRoom = removed.nameSize + 1;
    m_index.erase(entry);
    m_order.erase(std::ranges::find(m_order, position));
    m_records.erase(m_records.begin() + position);
    m_names.erase(nameStart, nameRoom);
    // What stood behind the record and its name has moved up.
    for (uint32_t& later : m_order) later -= later > position;
    // The comparison counts as 1 or 0: with position 1 removed, 2 and 3 become 1 and 2, and 0
    // stays. Keys do not change, so the list remains sorted.
    for (Keyed& later : m_index) later.position -= later.position > position;
    // With "ab", "cde" and "f" starting at 0, 3 and 7, removing "cde" frees 4 units and "f" then
    // starts at 3.
    for (PropertyValue& record : m_records) record.nameStart -= record.nameStart > nameStart ? nameRoom : 0;
    return S_OK;
}

// Leaves the tracking switch as it is.
HRESULT CPropertyContainerImpl::Clear() {
    m_index.clear();
    m_order.clear();
    m_records.clear();
    m_names.clear();
    return S_OK;
}

void CPropertyContainerImpl::GetName(int32_t index, IStringReceiver* receiver) {
    const PropertyValue* record = At(index);
    // The view's data can serve as a C string because Store puts a NUL behind each name. Listing a
    // name does not mark its record.
    if (receiver) receiver->Receive(record ? NameOf(*record).data() : u"");
}

void CPropertyContainerImpl::GetValueAsText(int32_t index, IStringReceiver* receiver) {
    const Value* value = Use(At(index));
    // The temporary text lives until Receive returns, so a receiver that wants it longer has to
    // copy it.
    if (receiver) receiver->Receive(value ? std::visit(ValueText(), *value).c_str() : u"");
}

void CPropertyContainerImpl::ResetAccessFlags() {
    for (PropertyValue& record : m_records) record.accessed = false;
}

// Walks the table, not the container, so names come in table order, and a name that the container
// lacks appears in neither list.
void CPropertyContainerImpl::ListEditableNames(bool accessed, IBinaryReceiver* receiver) {
    std::u16string block;
    for (const std::u16string_view name : EditablePropertyNames) {
        const PropertyValue* record = Find(name);
        if (record && record->accessed == accessed) block.append(name).push_back(u'\0');
    }
    // The size is in bytes: "ab" with its NUL is 3 units, so 6. With nothing to list the receiver
    // is not called.
    if (receiver && !block.empty()) receiver->Receive(block.data(), uint32_t(block.size() * sizeof(char16_t)));
}

// The table is asked first: a property outside it is reported as not editable even if it was used.
// An editable one that is missing counts as unhandled.
HRESULT CPropertyContainerImpl::GetAccessState(const char16_t* name, int32_t* state) {
    if (!state) return E_POINTER;
    const PropertyValue* record = Find(name);
    *state = !IsEditable(ViewOf(name))    ? kAccessNotEditable
             : record && record->accessed ? kAccessHandled
                                          : kAccessUnhandled;
    return S_OK;
}

IPropertyContainer* CreatePropertyContainer() {
    return new CPropertyContainerImpl;
}

}  // namespace KvMetaData

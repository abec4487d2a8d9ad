#include "lib/PropertyContainer.h"

#include "KvMetaData/Properties.h"
#include "base/Numbers.h"
#include "base/Ordinal.h"
#include "base/Text.h"
#include "platform/Time.h"

namespace KvMetaData {
namespace {

constexpr size_t kFirstRoom = 16;  // about as many values as a stream has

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

bool IsEditable(std::u16string_view name) {
    return std::ranges::any_of(EditablePropertyNames, [name](std::u16string_view entry) {
        return entry.ends_with(u'.') ? name.starts_with(entry) : name == entry;
    });
}

struct ValueText {
    std::u16string operator()(const std::u16string& text) const { return text; }
    std::u16string operator()(const ByteVector&) const { return {}; }
    std::u16string operator()(int32_t value) const { return IntegerText(value); }
    std::u16string operator()(int64_t value) const { return IntegerText(value); }
    std::u16string operator()(TDimension size) const { return IntegerText(size.x) + u" x " + IntegerText(size.y); }
    std::u16string operator()(bool value) const { return value ? u"TRUE" : u"FALSE"; }
    std::u16string operator()(double value) const { return DoubleText(value); }
    std::u16string operator()(FILETIME time) const {
        const auto calendar = FileTimeToSystemTime(time);
        return calendar ? DateTimeText(*calendar) : std::u16string();
    }
};

}  // namespace

CPropertyContainerImpl::CPropertyContainerImpl(const CPropertyContainerImpl& other) : TCounted(other) {
    for (const auto& record : other.m_records) {
        m_records.push_back(std::make_unique<PropertyValue>(*record));
        m_index.push_back({NameKey(record->name), m_records.back().get()});
    }
    std::ranges::sort(m_index, {}, &Keyed::key);
}

CPropertyContainerImpl::Records::iterator CPropertyContainerImpl::LowerBound(std::u16string_view name) {
    return std::ranges::partition_point(m_records,
                                        [name](const auto& record) { return OrdinalLess(record->name, name); });
}

/// The entry of the name, or the place where it belongs.
CPropertyContainerImpl::Index::iterator CPropertyContainerImpl::Locate(std::u16string_view name, uint64_t key) {
    auto entry = std::ranges::lower_bound(m_index, key, {}, &Keyed::key);
    while (entry != m_index.end() && entry->key == key && !OrdinalEqual(entry->record->name, name)) ++entry;
    return entry;
}

CPropertyContainerImpl::PropertyValue* CPropertyContainerImpl::Find(std::u16string_view name) {
    const uint64_t key = NameKey(name);
    const auto entry = Locate(name, key);
    return entry != m_index.end() && entry->key == key ? entry->record : nullptr;
}

CPropertyContainerImpl::PropertyValue* CPropertyContainerImpl::Find(const char16_t* name) {
    return Find(ViewOf(name));
}

CPropertyContainerImpl::PropertyValue* CPropertyContainerImpl::At(int32_t index) {
    const auto position = size_t(std::max(index, 0));
    return position < m_records.size() ? m_records[position].get() : nullptr;
}

const Value* CPropertyContainerImpl::Use(PropertyValue* record) const {
    if (!record) return nullptr;
    if (m_tracking) record->accessed = true;
    return &record->value;
}

bool CPropertyContainerImpl::Store(const char16_t* name, Value value) {
    if (!name) return false;
    const std::u16string_view text = name;
    const uint64_t key = NameKey(text);
    auto entry = Locate(text, key);
    if (entry == m_index.end() || entry->key != key) {
        // Room for the entry first, so that a failed allocation leaves the two lists as they were.
        const auto at = entry - m_index.begin();
        if (m_index.size() == m_index.capacity()) m_index.reserve(std::max(kFirstRoom, 2 * m_index.size()));
        if (m_records.size() == m_records.capacity()) m_records.reserve(std::max(kFirstRoom, 2 * m_records.size()));
        const auto place =
            m_records.insert(LowerBound(text), std::make_unique<PropertyValue>(PropertyValue{std::u16string(text)}));
        entry = m_index.insert(m_index.begin() + at, {key, place->get()});
    }
    entry->record->value = std::move(value);
    entry->record->accessed = m_tracking;
    return true;
}

void CPropertyContainerImpl::GetString(const char16_t* name, IStringReceiver* receiver) {
    const auto* text = std::get_if<std::u16string>(Use(Find(name)));
    if (receiver) receiver->Receive(text ? text->c_str() : u"");
}

void CPropertyContainerImpl::GetBinary(const char16_t* name, IBinaryReceiver* receiver) {
    if (!receiver) return;
    PropertyValue* record = Find(name);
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

HRESULT CPropertyContainerImpl::RemoveProperty(const char16_t* name) {
    const std::u16string_view text = ViewOf(name);
    const uint64_t key = NameKey(text);
    const auto entry = Locate(text, key);
    if (entry == m_index.end() || entry->key != key) return S_OK;
    m_index.erase(entry);
    m_records.erase(LowerBound(text));
    return S_OK;
}

HRESULT CPropertyContainerImpl::Clear() {
    m_index.clear();
    m_records.clear();
    return S_OK;
}

void CPropertyContainerImpl::GetName(int32_t index, IStringReceiver* receiver) {
    const PropertyValue* record = At(index);
    if (receiver) receiver->Receive(record ? record->name.c_str() : u"");
}

void CPropertyContainerImpl::GetValueAsText(int32_t index, IStringReceiver* receiver) {
    const Value* value = Use(At(index));
    if (receiver) receiver->Receive(value ? std::visit(ValueText(), *value).c_str() : u"");
}

void CPropertyContainerImpl::ResetAccessFlags() {
    for (const auto& record : m_records) record->accessed = false;
}

void CPropertyContainerImpl::ListEditableNames(bool accessed, IBinaryReceiver* receiver) {
    std::u16string block;
    for (const std::u16string_view name : EditablePropertyNames) {
        const PropertyValue* record = Find(name);
        if (record && record->accessed == accessed) block.append(name).push_back(u'\0');
    }
    if (receiver && !block.empty()) receiver->Receive(block.data(), uint32_t(block.size() * sizeof(char16_t)));
}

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

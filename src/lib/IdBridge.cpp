/*
 * Copies metadata between containers keyed by property name and containers keyed by numeric id, in
 * both directions. The two container copies empty the target, copy the file's own properties, then
 * append one sub-container per stream and fill it the same way. For each property the key is
 * translated, TypeOf chooses the type to read, and the value is stored under the other key. The
 * helpers throw on failure, and CatchAsResult turns that into the HRESULT of the three functions
 * that work on whole containers.
 */
#include "lib/IdBridge.h"

#include "KvMetaData/KvMetaData.h"
#include "foundation/ComException.h"
#include "lib/CoverArt.h"
#include "lib/Description.h"
#include "lib/PropertyTable.h"
#include "lib/Value.h"

namespace KvMetaData {
namespace {

using KvMetaData2::IMetaDataContainer2;
using KvMetaData2::IPropertyContainer2;

// The group of a picture's MIME types lies this far below that of its images.
constexpr uint32_t kMimeTypeToImage = IndexedPropertyName::kGroupSize;

std::u16string NameOf(uint32_t id) {
    CStringReceiver name;
    ThrowIfFailed(Id2PropertyName(id, &name));
    // The cast picks out the receiver's string, so that its buffer is moved to the caller instead
    // of copied.
    return std::move(static_cast<std::u16string&>(name));
}

uint32_t IdOf(const std::u16string& name) {
    uint32_t id = 0;
    ThrowIfFailed(Name2PropertyId(name.c_str(), &id));
    return id;
}

/// The table's type; but the image of a linked picture is a string. `readText` gives the source's text of an id.
template <class ReadText>
PropertyType TypeOf(uint32_t id, ReadText readText) {
    uint32_t type = 0;
    ThrowIfFailed(Id2PropertyType(id, &type));
    // ThumbnailFile is binary too but has no MIME type one group below it, so it is kept out of
    // the link test.
    const bool isImage = PropertyType(type) == PropertyType::Binary && id != IdOf(Property::Exif::ThumbnailFile.name);
    // The && lets readText run for images only; for another id the subtraction could name an
    // unrelated property or wrap below zero.
    const bool isLink = isImage && std::get<std::u16string>(readText(id - kMimeTypeToImage)) == kLinkedPicture;
    return isLink ? PropertyType::String : PropertyType(type);
}

void CopyPropertyNamedToId(IPropertyContainer& source, const char16_t* name, IPropertyContainer2& target, uint32_t id) {
    // This source understands names only, so the id of the MIME type is turned back into a name
    // before it is read.
    const auto readText = [&](uint32_t other) {
        return ReadValue(source, NameOf(other).c_str(), PropertyType::String);
    };
    StoreValue(target, id, ReadValue(source, name, TypeOf(id, readText)));
}

void CopyPropertyIdToNamed(IPropertyContainer2& source, uint32_t id, IPropertyContainer& target, const char16_t* name) {
    const auto readText = [&](uint32_t other) { return ReadValue(source, other, PropertyType::String); };
    StoreValue(target, name, ReadValue(source, id, TypeOf(id, readText)));
}

void CopyProperties(const Properties& source, IPropertyContainer2& target) {
    for (const std::u16string& name : source.Names()) {
        // Must come before IdOf, which throws for a name that it cannot translate and would end
        // the whole copy.
        if (!SplitIndexedPropertyName(name).HasId()) continue;
        CopyPropertyNamedToId(source.Container(), name.c_str(), target, IdOf(name));
    }
}

void CopyProperties(IPropertyContainer2& source, const Properties& target) {
    for (int32_t i = 0; i < source.GetCount(); ++i) {
        uint32_t id = 0;
        ThrowIfFailed(source.GetId(uint32_t(i), &id));
        CopyPropertyIdToNamed(source, id, target.Container(), NameOf(id).c_str());
    }
}

// Takes the container by reference because the call that yields `result` fills it while the
// arguments are evaluated; a copy might be made too early. Success with a null container becomes
// E_FAIL, so callers may dereference what they get.
Ref<IPropertyContainer2> Checked(HRESULT result, Ref<IPropertyContainer2>& container) {
    ThrowIfFailed(result);
    if (!container) ThrowHResult(E_FAIL);
    return container;
}

Ref<IPropertyContainer2> FileOf(IMetaDataContainer2& container) {
    Ref<IPropertyContainer2> file;
    return Checked(container.GetProperties(file.Put()), file);
}

Ref<IPropertyContainer2> StreamOf(IMetaDataContainer2& container, uint32_t index) {
    Ref<IPropertyContainer2> stream;
    return Checked(container.GetSubContainer(index, stream.Put()), stream);
}

uint32_t StreamCountOf(IMetaDataContainer2& container) {
    uint32_t count = 0;
    ThrowIfFailed(container.GetSubContainerCount(&count));
    return count;
}

}  // namespace

HRESULT PropertyIdsToNames(IKvIdContainer* ids, KvMimeType::CUniqueStringContainer& names) {
    // Cleared before the null test, so that the caller does not keep old names along with S_FALSE.
    // After a failure further down, the names added so far remain.
    names.Clear();
    if (!ids) return S_FALSE;
    for (uint32_t i = 0, count = ids->GetCount(); i < count; ++i) {
        CStringReceiver name;
        if (const HRESULT result = Id2PropertyName(ids->GetAt(i), &name); FAILED(result)) return result;
        names.Add(name.c_str());
    }
    return S_OK;
}

HRESULT NamedToIdContainer(IMetaDataContainer& source, IMetaDataContainer2& target) {
    return CatchAsResult([&] {
        target.Clear();
        const Description named(source);
        CopyProperties(named, *FileOf(target));
        for (uint32_t i = 0; i < named.StreamCount(); ++i) {
            ThrowIfFailed(target.InsertSubContainer(-1));
            // The sub-container just inserted is looked up as the last one, so the count is asked
            // for again on each turn.
            CopyProperties(named.Stream(i), *StreamOf(target, StreamCountOf(target) - 1));
        }
        return S_OK;
    });
}

HRESULT IdToNamedContainer(IMetaDataContainer2& source, IMetaDataContainer& target) {
    return CatchAsResult([&] {
        target.Clear();
        // Wraps the target rather than copying it: what is set through `named`, and each stream
        // that it adds, lands in the target.
        const Description named(target);
        CopyProperties(*FileOf(source), named);
        for (uint32_t i = 0, count = StreamCountOf(source); i < count; ++i) {
            const auto stream = StreamOf(source, i);
            CopyProperties(*stream, named.AddStream());
        }
        return S_OK;
    });
}

HRESULT MarkAccessedPropertyIds(IMetaDataContainer& named, IMetaDataContainer2& ids) {
    return CatchAsResult([&] {
        const Description written(named);
        const auto host = FileOf(ids);
        // Walks the file's properties only; the streams are not visited.
        for (const std::u16string& name : written.Names()) {
            // Reading the state leaves no mark itself, and a state that cannot be read counts as
            // not editable, so such a property is not reported as handled.
            if (written.AccessState(name.c_str()) == kAccessHandled && SplitIndexedPropertyName(name).HasId()) {
                ThrowIfFailed(host->SetAccessed(IdOf(name), true));
            }
        }
        return S_OK;
    });
}

}  // namespace KvMetaData

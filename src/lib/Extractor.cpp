#include "lib/Extractor.h"

#include <cmath>

#include "foundation/ComException.h"
#include "lib/Description.h"
#include "lib/ExtractionStream.h"
#include "lib/FactoryBase.h"
#include "lib/FactoryTable.h"
#include "lib/IdBridge.h"

namespace KvMetaData {
namespace {

constexpr double kDefaultPriority = 0.5;

/// A priority that is no number runs last.
double Rank(double priority) {
    return std::isnan(priority) ? HUGE_VAL : priority;
}

/// Our own factories report running out of memory instead of throwing. That still ends the whole operation: a host that
/// took the result for complete would remove the unread tags with its next write.
bool Succeeded(IMetaDataFactory& factory, HRESULT result) {
    if (result == E_OUTOFMEMORY && dynamic_cast<CMetaDataFactoryBase*>(&factory)) throw std::bad_alloc();
    return SUCCEEDED(result);
}

/// Remembers where the host's stream stood. Either step fails the whole operation with E_FAIL.
class StartPosition {
public:
    explicit StartPosition(IStream& stream) : m_stream(stream) {
        if (FAILED(stream.Seek(0, STREAM_SEEK_CUR, &m_position))) ThrowHResult(E_FAIL);
    }

    void Restore() const {
        uint64_t reached = 0;
        if (FAILED(m_stream.Seek(int64_t(m_position), STREAM_SEEK_SET, &reached))) ThrowHResult(E_FAIL);
    }

private:
    IStream& m_stream;
    uint64_t m_position = 0;
};

/// Tracks which values the writers read. They must start from clean marks, because a marked value is one that
/// embedded XMP gives up; the host's marks of earlier writes come back afterwards, so that its report adds up.
template <class Writers>
HRESULT WithAccessTracking(IMetaDataContainer& source, Writers runWriters) {
    const Description values(source);
    std::vector<std::u16string> handledBefore = values.Names();
    std::erase_if(handledBefore, [&](const auto& name) { return values.AccessState(name.c_str()) != kAccessHandled; });
    values.Container().ResetAccessFlags();

    values.Container().SetAccessTracking(true);
    const HRESULT result = CatchAsResult(runWriters);
    values.Container().SetAccessTracking(true);  // a writer that threw may have left it paused
    for (const std::u16string& name : handledBefore) values.MarkHandled(name.c_str());
    values.Container().SetAccessTracking(false);
    return result;
}

/// A type that came only from the extension, and that no factory could confirm, is withdrawn.
void DropUnconfirmedMimeType(const Description& file) {
    uint32_t streams = 0;
    if (FAILED(file.MetaData().GetSubContainerCount(&streams)) || streams > 0) return;
    if (!file.Has(Property::MimeTypeExtensionFallback)) return;
    file.Remove(Property::MimeTypeExtensionFallback);
    file.Remove(Property::MimeType);
    file.Remove(Property::ContainerFormat);
    file.Set(Property::UPnPMediaClass, u"object.item");
}

template <class Write>
HRESULT WriteById(KvMetaData2::IMetaDataContainer2* source, Write write) {
    if (!source) return E_POINTER;
    return CatchAsResult([&] {
        const Description named = Description::Create();
        ThrowIfFailed(IdToNamedContainer(*source, named.MetaData()));
        const HRESULT written = ThrowIfFailed(write(named.MetaData()));
        ThrowIfFailed(MarkAccessedPropertyIds(named.MetaData(), *source));
        return written;
    });
}

}  // namespace

CMetaDataExtractor::CMetaDataExtractor() {
    const auto table = FactoryRegistrationTable();
    m_factories.reserve(table.size());
    for (const auto& [create, priority] : table) Reorder(Insert(Ref<IMetaDataFactory>::Adopt(create(this))), priority);
}

CMetaDataExtractor::~CMetaDataExtractor() {
    for (const FactoryEntry& entry : m_factories) Disown(*entry.factory);
}

int32_t CMetaDataExtractor::Release() {
    const int32_t count = --m_references;
    if (count <= 0) delete this;
    return count;
}

template <class Guard, class Operation>
HRESULT CMetaDataExtractor::Locked(Operation operation) {
    return CatchAsResult([&] {
        const Guard guard(m_lock);
        return operation();
    });
}

HRESULT CMetaDataExtractor::Extract(IKvStringContainer* requested, IStream* stream, IMetaDataContainer* result) {
    if (!stream || !result) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        const auto wanted = ExpandRequiredProperties(requested);
        ApplyOptimalExtraction(wanted.get());
        const StartPosition start(*stream);
        std::optional<Description> file;
        if (FAILED(CatchAsResult([&] { return file.emplace(*result), S_OK; }))) return E_FAIL;
        file->Container().ResetAccessFlags();

        const auto input = MakeRef<CExtractionStream>(*stream);
        bool succeeded = false;
        for (const auto& [factory, priority] : m_factories) {
            if (factory->GetCapabilities() & kCanExtract) {
                succeeded |= Succeeded(*factory, factory->Extract(wanted.get(), input.Get(), result));
            }
            start.Restore();
        }
        DropUnconfirmedMimeType(*file);
        return succeeded ? S_OK : S_FALSE;
    });
}

HRESULT CMetaDataExtractor::WriteToStream(IStream* stream, IMetaDataContainer* source) {
    if (!stream || !source) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        const StartPosition start(*stream);
        return WithAccessTracking(*source, [&] {
            bool succeeded = false;
            for (const auto& [factory, priority] : m_factories) {
                if (!(factory->GetCapabilities() & kCanWriteToStream)) continue;
                succeeded |= Succeeded(*factory, factory->WriteToStream(stream, source));
                start.Restore();
            }
            return succeeded ? S_OK : S_FALSE;
        });
    });
}

HRESULT CMetaDataExtractor::WriteToUri(const char16_t* uri, IMetaDataContainer* source) {
    if (!uri || !source) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        return WithAccessTracking(*source, [&] {
            bool succeeded = false;
            for (const auto& [factory, priority] : m_factories) {
                if (factory->GetCapabilities() & kCanWriteToUri)
                    succeeded |= Succeeded(*factory, factory->WriteToUri(uri, source));
            }
            return succeeded ? S_OK : S_FALSE;
        });
    });
}

std::unique_ptr<IKvUniqueStringContainer> CMetaDataExtractor::ExpandRequiredProperties(
    IKvStringContainer* requested) const {
    if (!requested) return nullptr;
    auto names = std::make_unique<KvMimeType::CUniqueStringContainer>();
    const auto addAll = [&](IKvStringContainer& list) {
        for (uint32_t i = 0, count = list.GetCount(); i < count; ++i) names->Add(list.GetAt(i));
    };
    addAll(*requested);

    uint32_t countBefore = 0;
    do {
        countBefore = names->GetCount();
        for (const FactoryEntry& entry : m_factories) {
            IKvUniqueStringContainer* handedOut = nullptr;
            if (FAILED(entry.factory->GetRequiredProperties(names.get(), &handedOut))) continue;
            if (const std::unique_ptr<IKvUniqueStringContainer> required{handedOut}) addAll(*required);
        }
    } while (names->GetCount() != countBefore);
    return names;
}

void CMetaDataExtractor::ApplyOptimalExtraction(IKvUniqueStringContainer* requested) {
    Ref<IPropertyContainer> container;
    if (!requested || FAILED(GetOptions(container.Put()))) return;
    constexpr const char16_t* kCostly[] = {Property::Duration, Property::DurationPrecise, Property::BitRate,
                                           Property::FrameRate};
    if (std::ranges::any_of(kCostly, [&](const char16_t* name) { return requested->Contains(name); })) return;

    const Properties options(*container);
    const std::lock_guard guard(OptionValuesMutex());
    if (options.Get(StringProperty{Option::OptimalExtraction}) != Option::On) return;
    options.Remove(Option::ThoroughExtraction);
    options.Set(StringProperty{Option::FastExtraction}, Option::On);
}

CMetaDataExtractor::Factories::iterator CMetaDataExtractor::Find(IMetaDataFactory* factory) {
    return std::ranges::find(m_factories, factory, [](const FactoryEntry& entry) { return entry.factory.Get(); });
}

/// A new factory comes first among those of the default priority.
CMetaDataExtractor::Factories::iterator CMetaDataExtractor::Insert(Ref<IMetaDataFactory> factory) {
    const auto place = std::ranges::partition_point(
        m_factories, [](const FactoryEntry& entry) { return Rank(entry.priority) < kDefaultPriority; });
    return m_factories.insert(place, {std::move(factory), kDefaultPriority});
}

/// The entry moves no further than it must, as in a stable sort.
void CMetaDataExtractor::Reorder(Factories::iterator entry, double priority) {
    entry->priority = priority;
    for (; entry != m_factories.begin() && Rank(entry[-1].priority) > Rank(priority); --entry) {
        std::swap(entry[-1], entry[0]);
    }
    for (; entry + 1 != m_factories.end() && Rank(entry[1].priority) < Rank(priority); ++entry) {
        std::swap(entry[0], entry[1]);
    }
}

/// A host may hold on to one of our factories for longer than the handler lives.
void CMetaDataExtractor::Disown(IMetaDataFactory& factory) {
    auto* own = dynamic_cast<CMetaDataFactoryBase*>(&factory);
    if (own && own->GetHandler() == this) own->SetHandler(nullptr);
}

HRESULT CMetaDataExtractor::RegisterFactory(IMetaDataFactory* factory) {
    if (!factory) return E_POINTER;
    return Locked<CExclusiveLockGuard>([&] {
        if (Find(factory) != m_factories.end()) return ZEL_E_ALREADY_EXISTS;
        Insert(Ref(factory));
        // One of ours that was unregistered earlier sees options again.
        if (auto* own = dynamic_cast<CMetaDataFactoryBase*>(factory); own && !own->GetHandler()) own->SetHandler(this);
        return S_OK;
    });
}

HRESULT CMetaDataExtractor::UnregisterFactory(IMetaDataFactory* factory) {
    if (!factory) return E_POINTER;
    return Locked<CExclusiveLockGuard>([&] {
        const auto entry = Find(factory);
        if (entry == m_factories.end()) return ZEL_E_NOT_FOUND;
        Disown(*factory);
        m_factories.erase(entry);
        return S_OK;
    });
}

HRESULT CMetaDataExtractor::GetFactoryPriority(IMetaDataFactory* factory, double* priority) {
    if (!factory || !priority) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        const auto entry = Find(factory);
        const bool found = entry != m_factories.end();
        *priority = found ? entry->priority : 0;
        return found ? S_OK : ZEL_E_NOT_FOUND;
    });
}

HRESULT CMetaDataExtractor::SetFactoryPriority(IMetaDataFactory* factory, double priority) {
    if (!factory) return E_POINTER;
    return Locked<CExclusiveLockGuard>([&] {
        const auto entry = Find(factory);
        if (entry == m_factories.end()) return ZEL_E_NOT_FOUND;
        Reorder(entry, priority);
        return S_OK;
    });
}

HRESULT CMetaDataExtractor::GetFactoryCount(int* count) {
    if (!count) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        *count = int(m_factories.size());
        return S_OK;
    });
}

HRESULT CMetaDataExtractor::GetFactory(int index, IMetaDataFactory** factory) {
    if (!factory) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        const auto position = size_t(std::max(index, 0));
        if (position >= m_factories.size()) return E_INVALIDARG;
        *factory = Ref(m_factories[position].factory).Detach();
        return S_OK;
    });
}

HRESULT CMetaDataExtractor::SetOptions(IPropertyContainer* options) {
    if (!options) return E_POINTER;
    Ref replacement(options);
    const std::lock_guard guard(m_optionsMutex);
    std::swap(m_options, replacement);
    return S_OK;
}

HRESULT CMetaDataExtractor::GetOptions(IPropertyContainer** options) {
    if (!options) return E_POINTER;
    const std::lock_guard guard(m_optionsMutex);
    if (!m_options) return E_FAIL;
    *options = Ref(m_options).Detach();
    return S_OK;
}

HRESULT CMetaDataExtractor::ExtractById(IKvIdContainer* requested, IStream* stream,
                                        KvMetaData2::IMetaDataContainer2* result) {
    if (!result) return E_POINTER;
    return CatchAsResult([&] {
        result->Clear();
        KvMimeType::CUniqueStringContainer names;
        PropertyIdsToNames(requested, names);  // the names before an unknown id are still extracted
        const Description named = Description::Create();
        ThrowIfFailed(Extract(requested ? &names : nullptr, stream, &named.MetaData()));
        return NamedToIdContainer(named.MetaData(), *result);
    });
}

HRESULT CMetaDataExtractor::WriteToStreamById(IStream* stream, KvMetaData2::IMetaDataContainer2* source) {
    return WriteById(source, [&](IMetaDataContainer& named) { return WriteToStream(stream, &named); });
}

HRESULT CMetaDataExtractor::WriteToUriById(const char16_t* uri, KvMetaData2::IMetaDataContainer2* source) {
    return WriteById(source, [&](IMetaDataContainer& named) { return WriteToUri(uri, &named); });
}

}  // namespace KvMetaData

#include "lib/Extractor.h"

#include <cmath>

#include "foundation/ComException.h"
#include "lib/Description.h"
#include "lib/ExtractionStream.h"
#include "lib/FactoryBase.h"
#include "lib/FactoryTable.h"
#include "lib/FormatFactory.h"
#include "lib/IdBridge.h"
#include "lib/StagedStream.h"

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

std::vector<std::u16string> HandledNames(const Properties& values) {
    std::vector<std::u16string> names = values.Names();
    std::erase_if(names, [&](const auto& name) { return values.AccessState(name.c_str()) != kAccessHandled; });
    return names;
}

/// While access tracking is on.
void MarkOnly(const Properties& values, const std::vector<std::u16string>& names) {
    values.Container().ResetAccessFlags();
    for (const std::u16string& name : names) values.MarkHandled(name.c_str());
}

/// Tracks which values the writers read. They must start from clean marks, because a marked value is one that
/// embedded XMP gives up; the host's marks of earlier writes come back afterwards, so that its report adds up.
template <class Writers>
HRESULT WithAccessTracking(IMetaDataContainer& source, Writers runWriters) {
    const Description values(source);
    const std::vector<std::u16string> handledBefore = HandledNames(values);
    values.Container().ResetAccessFlags();

    values.Container().SetAccessTracking(true);
    const HRESULT result = CatchAsResult(runWriters);
    values.Container().SetAccessTracking(true);  // a writer that threw may have left it paused
    for (const std::u16string& name : handledBefore) values.MarkHandled(name.c_str());
    values.Container().SetAccessTracking(false);
    return result;
}

/// Whether a failed write of the factory is the file's failure. A factory of the host's own does not tell, so only
/// its success counts, as it always did.
bool WritesFileOf(IMetaDataFactory& factory, IMetaDataContainer& source) {
    const auto* own = dynamic_cast<const CFormatFactory*>(&factory);
    return own && own->WritesFileOf(source);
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

/// Of the writers of one file, the last writes the tag that readers take first (an MP3 file's ID3v2 tag, behind its
/// ID3v1 and APE tags), and its changes are made last. Whether a write that could not be taken back left changes of
/// the others only, each writer's changes being the serials (after, up to] of its writes.
bool LeftOnlyLaterTags(const CStagedStream& stream, const std::vector<std::pair<uint64_t, uint64_t>>& writes) {
    const auto left = [&](const auto& serials) { return stream.LeftChanged(serials.first, serials.second); };
    return writes.size() > 1 && !left(writes.back()) && std::ranges::any_of(writes, left);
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
        // What was found stays in the result, but it may lack what the refused bytes held: a host that took it for
        // all there is would drop those tags with its next write.
        if (FAILED(input->FirstRefusedRead())) return input->FirstRefusedRead();
        return succeeded ? S_OK : S_FALSE;
    });
}

// S_OK when a writer stored something, S_FALSE when none had anything to store. A writer that fails for a file that
// it writes, or after it changed the file, ends the write with its error, and what it was marked with is taken back.
template <class Write>
HRESULT CMetaDataExtractor::RunWriters(uint32_t capability, IMetaDataContainer& source, Write write) const {
    const Description values(source);
    bool stored = false;
    for (const auto& [factory, priority] : m_factories) {
        if (!(factory->GetCapabilities() & capability)) continue;
        const std::vector<std::u16string> handled = HandledNames(values);
        const auto [result, changedFile] = write(*factory);
        if (Succeeded(*factory, result)) {
            stored |= result == S_OK || changedFile;
            continue;
        }
        MarkOnly(values, handled);
        if (changedFile || WritesFileOf(*factory, source)) return result;
    }
    return stored ? S_OK : S_FALSE;
}

// Several writers may share the file, so a failure of one takes back what those before it changed.
HRESULT CMetaDataExtractor::WriteToStream(IStream* stream, IMetaDataContainer* source) {
    if (!stream || !source) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        const auto undoable = MakeRef<CStagedStream>(*stream);
        const StartPosition start(*undoable);
        std::vector<std::pair<uint64_t, uint64_t>> writes;  // each writer's serials, (after, up to]
        return WithAccessTracking(*source, [&] {
            HRESULT result = CatchAsResult([&] {
                return RunWriters(kCanWriteToStream, *source, [&](IMetaDataFactory& factory) {
                    // A writer's S_FALSE may only say that a packet it carries stayed as it was.
                    const uint64_t changes = undoable->ChangeCount();
                    const uint64_t serial = undoable->Serial();
                    const HRESULT written = factory.WriteToStream(undoable.Get(), source);
                    start.Restore();
                    if (undoable->Serial() > serial) writes.emplace_back(serial, undoable->Serial());
                    return std::pair(written, undoable->ChangeCount() > changes);
                });
            });
            // All writers have had their say; only now does the file change, in one place for all of them.
            if (SUCCEEDED(result)) {
                const HRESULT applied = CatchAsResult([&] { return undoable->Apply(); });
                if (SUCCEEDED(applied)) return applied == KV_S_KEPT_OLD_COPY ? applied : result;
                result = applied;
            }
            if (undoable->Undo()) {
                Description(*source).Container().ResetAccessFlags();
            } else if (LeftOnlyLaterTags(*undoable, writes)) {
                result = KV_E_LATER_TAGS_CHANGED;
            }
            start.Restore();
            // A writer of the host's own may say only that it failed; the stream knows why, as when the disk is full.
            return undoable->ReasonFor(result);
        });
    });
}

HRESULT CMetaDataExtractor::WriteToUri(const char16_t* uri, IMetaDataContainer* source) {
    if (!uri || !source) return E_POINTER;
    return Locked<CSharedLockGuard>([&] {
        return WithAccessTracking(*source, [&] {
            // What a writer by path has changed cannot be taken back, so one that would refuse the file says so first.
            for (const auto& [factory, priority] : m_factories) {
                const auto* own = dynamic_cast<const CFormatFactory*>(factory.Get());
                const HRESULT refusal = own ? own->CheckWriteToUri(uri, *source) : S_OK;
                if (FAILED(refusal)) return refusal;
            }
            return RunWriters(kCanWriteToUri, *source, [&](IMetaDataFactory& factory) {
                return std::pair(factory.WriteToUri(uri, source), false);
            });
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

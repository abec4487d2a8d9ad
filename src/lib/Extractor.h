// The metadata handler.
#pragma once

#include <atomic>
#include <vector>

#include "KvMetaData/Handler.h"
#include "KvMetaData/Ref.h"
#include "foundation/ReadWriteLock.h"

namespace KvMetaData {

// Holds the factories in run order and passes each operation through them. Extracting, writing and
// looking up take m_lock shared, so they can overlap; registering, unregistering and changing a
// priority take it exclusively, as they move entries of the vector.
class CMetaDataExtractor final : public KvMetaData2::IMetaDataHandler2 {
public:
    CMetaDataExtractor();
    ~CMetaDataExtractor() override;

    HRESULT Extract(IKvStringContainer* requested, IStream* stream, IMetaDataContainer* result) override;
    HRESULT WriteToStream(IStream* stream, IMetaDataContainer* source) override;
    HRESULT WriteToUri(const char16_t* uri, IMetaDataContainer* source) override;

    HRESULT RegisterFactory(IMetaDataFactory* factory) override;
    HRESULT UnregisterFactory(IMetaDataFactory* factory) override;
    HRESULT GetFactoryPriority(IMetaDataFactory* factory, double* priority) override;
    HRESULT SetFactoryPriority(IMetaDataFactory* factory, double priority) override;
    HRESULT GetFactoryCount(int* count) override;
    HRESULT GetFactory(int index, IMetaDataFactory** factory) override;

    HRESULT SetOptions(IPropertyContainer* options) override;
    HRESULT GetOptions(IPropertyContainer** options) override;

    HRESULT ExtractById(IKvIdContainer* requested, IStream* stream, KvMetaData2::IMetaDataContainer2* result) override;
    HRESULT WriteToStreamById(IStream* stream, KvMetaData2::IMetaDataContainer2* source) override;
    HRESULT WriteToUriById(const char16_t* uri, KvMetaData2::IMetaDataContainer2* source) override;

    // The count starts at zero, so the first owner must call AddRef. Release deletes the handler
    // once the count is zero or less.
    int32_t AddRef() { return ++m_references; }
    int32_t Release();

    /// The requested names with all that the factories need for them; null when everything is requested.
    /// The caller holds the lock.
    std::unique_ptr<IKvUniqueStringContainer> ExpandRequiredProperties(IKvStringContainer* requested) const;

private:
    struct FactoryEntry {
        Ref<IMetaDataFactory> factory;
        // Lower runs earlier and NaN last. With 0.2, 0.5 and 0.9 present, a new factory gets 0.5
        // and index 1.
        double priority;
    };
    using Factories = std::vector<FactoryEntry>;

    Factories::iterator Find(IMetaDataFactory* factory);
    Factories::iterator Insert(Ref<IMetaDataFactory> factory);
    void Reorder(Factories::iterator entry, double priority);
    void Disown(IMetaDataFactory& factory);
    // A switch to fast extraction is made in the options container itself, so it outlasts the
    // call.
    void ApplyOptimalExtraction(IKvUniqueStringContainer* requested);

    template <class Guard, class Operation>
    HRESULT Locked(Operation operation);
    // `write` returns a pair: the factory's result and whether the file changed.
    template <class Write>
    HRESULT RunWriters(uint32_t capability, IMetaDataContainer& source, Write write) const;

    std::atomic<int32_t> m_references = 0;
    CReadWriteLock m_lock;
    Factories m_factories;  // in run order
    // Apart from m_lock, since factories ask for options while an operation holds that lock. It
    // guards the pointer only; the values have OptionValuesMutex().
    std::mutex m_optionsMutex;
    Ref<IPropertyContainer> m_options;
};

}  // namespace KvMetaData

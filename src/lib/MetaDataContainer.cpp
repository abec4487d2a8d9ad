// The library's metadata container.

#include "KvMetaData/Host.h"
#include "lib/Counted.h"

namespace KvMetaData {
namespace {

// Holds one property container for the file, which stays the same object for life, and an ordered
// list of one container per stream.
class CMetaDataContainerImpl final : public TCounted<IMetaDataContainer> {
public:
    // Empties the containers as well as releasing them, so a caller that still holds a reference
    // to one finds it without values.
    ~CMetaDataContainerImpl() override { Clear(); }

    HRESULT GetProperties(IPropertyContainer** properties) override {
        if (!properties) return E_POINTER;
        *properties = Ref(m_Value).Detach();
        return S_OK;
    }

    HRESULT GetSubContainerCount(uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = uint32_t(m_streams.size());
        return S_OK;
    }

    HRESULT GetSubContainer(int32_t index, IPropertyContainer** container) override {
        if (!container) return E_POINTER;
        if (!Holds(index)) return E_INVALIDARG;
        *container = Ref(m_streams[size_t(index)]).Detach();
        return S_OK;
    }

    HRESULT InsertSubContainer(int32_t index) override {
        // An index outside the list appends instead of failing. With two streams, 0 inserts before
        // both, while 2 or -1 adds at the end.
        m_streams.insert(Holds(index) ? m_streams.begin() + index : m_streams.end(), Ref(CreatePropertyContainer()));
        return S_OK;
    }

    HRESULT RemoveSubContainer(int32_t index) override {
        if (!Holds(index)) return E_INVALIDARG;
        m_streams.erase(m_streams.begin() + index);
        return S_OK;
    }

    HRESULT Clear() override {
        // Each stream is emptied before it is dropped, because references given out by
        // GetSubContainer can outlive the list entry.
        for (const auto& stream : m_streams) stream->Clear();
        m_streams.clear();
        return m_Value->Clear();
    }

private:
    bool Holds(int32_t index) const { return index >= 0 && size_t(index) < m_streams.size(); }

    std::vector<Ref<IPropertyContainer>> m_streams;
    const Ref<IPropertyContainer> m_Value{CreatePropertyContainer()};
};

}  // namespace

IMetaDataContainer* CreateMetaDataContainer() {
    return new CMetaDataContainerImpl;
}

}  // namespace KvMetaData

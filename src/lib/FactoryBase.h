// What all of the library's factories share: the reference count, the owning handler and its options.
#pragma once

#include <atomic>
#include <mutex>

#include "KvMetaData/Handler.h"
#include "KvMetaData/Options.h"
#include "KvMetaData/Ref.h"

namespace KvMetaData {

class CMetaDataFactoryBase : public IMetaDataFactory {
public:
    uint32_t AddRef() final { return uint32_t(++m_references); }
    int32_t Release() final;

    /// The handler is not counted; it takes itself out when it drops the factory. A private factory has none.
    IMetaDataHandler* SetHandler(IMetaDataHandler* handler) { return m_handler = handler; }
    IMetaDataHandler* GetHandler() const { return m_handler; }

    /// Each query reads the handler's options anew. Without a handler or options, everything is off.
    bool GetOptions(IPropertyContainer** options) const;
    bool IsOptionOn(const char16_t* name) const;
    bool IsFastExtraction() const { return IsOptionOn(Option::FastExtraction) || IsOptionOn(Option::FromExtension); }
    bool IsThoroughExtraction() const { return IsOptionOn(Option::ThoroughExtraction) && !IsFastExtraction(); }
    bool IsIgnoreCoverArtOn() const { return IsOptionOn(Option::IgnoreCoverArt); }

private:
    std::atomic<int32_t> m_references = 0;
    std::atomic<IMetaDataHandler*> m_handler = nullptr;
};

/// Held while the library reads or changes option values. Process-wide, since handlers may share one container.
std::mutex& OptionValuesMutex();

/// The body of a creator function.
template <class Factory, class... Arguments>
IMetaDataFactory* CreateFactory(IMetaDataHandler* handler, Arguments&&... arguments) {
    auto factory = MakeRef<Factory>(std::forward<Arguments>(arguments)...);
    factory->SetHandler(handler);
    return factory.Detach();
}

}  // namespace KvMetaData

/*
 * Counts a factory's references and answers its option queries: each asks the handler for the
 * container, then reads the value under a process-wide mutex.
 */
#include "lib/FactoryBase.h"

#include "lib/Properties.h"

namespace KvMetaData {

int32_t CMetaDataFactoryBase::Release() {
    const int32_t count = --m_references;
    if (count <= 0) delete this;
    return count;
}

bool CMetaDataFactoryBase::GetOptions(IPropertyContainer** options) const {
    IMetaDataHandler* handler = GetHandler();
    return handler && handler->GetOptions(options) == S_OK;
}

bool CMetaDataFactoryBase::IsOptionOn(const char16_t* name) const {
    Ref<IPropertyContainer> options;
    if (!GetOptions(options.Put()) || !options) return false;
    const std::lock_guard guard(OptionValuesMutex());
    return Properties(*options).Get(StringProperty{name}) == Option::On;
}

std::mutex& OptionValuesMutex() {
    // A local static is initialised once, even when threads race to the first call.
    static std::mutex mutex;
    return mutex;
}

}  // namespace KvMetaData

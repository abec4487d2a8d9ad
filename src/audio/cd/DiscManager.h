// The process's one disc manager, loaded on first use and released when this library is unloaded.
#pragma once

#include <mutex>

#include "KvMetaData/Ref.h"
#include "audio/cd/IDiscManager.h"

namespace KvMetaData::Cd {

/// Guards the loading, and the manager's current drive from its selection to the last read. May be nested.
class CCdAudioLock {
public:
    CCdAudioLock();

private:
    std::lock_guard<std::recursive_mutex> m_guard;
};

/// Null when the library is not installed; it is looked for only once.
Ref<IDiscManager> GetDiscManager();

/// Drops the cached manager and unloads its library. Nobody may still hold the manager.
void ReleaseDiscManager();

}  // namespace KvMetaData::Cd

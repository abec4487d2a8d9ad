#include "audio/cd/DiscManager.h"

#include <cstdlib>

#include "platform/Module.h"

namespace KvMetaData::Cd {
namespace {

/// Relative to this library's folder, in the order in which they are tried.
constexpr const char16_t* kLibraryPaths[] = {
    u"../Adv.DiZuruRezover/DiZuruRezover.so",
    u"../../../DavoZezevodavi/x86/Release/DiZuruRezover.so",
    u"DiZuruRezover.so",
};

/// Destroyed from the bottom up, so the manager goes before its code does.
struct State {
    std::recursive_mutex mutex;
    bool loadFailed = false;
    ModuleHandle library;
    Ref<IDiscManager> manager;
} state;

const ModuleHandle& LoadDiscManagerLibrary() {
    // Without our own folder the paths would lead from the host's current one, where anybody's code may lie.
    if (state.library || state.loadFailed || GetLibraryFolder().empty()) return state.library;
    for (const char16_t* path : kLibraryPaths) {
        if ((state.library = LoadModule(GetLibraryFolder() + path))) break;
    }
    state.loadFailed = !state.library;
    // Registered after the library's own static objects, it runs while they are still there.
    if (state.library) std::atexit(ReleaseDiscManager);
    return state.library;
}

Ref<IDiscManager> CreateDiscManager() {
    void* const creator = FindSymbol(LoadDiscManagerLibrary(), "DiscManagerCreateInstance");
    if (!creator) return {};
    Ref<IUnknown> object;
    uint32_t word = 0;
    reinterpret_cast<DiscManagerCreator*>(creator)(object.Put(), &word);

    void* manager = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IDiscManager, &manager))) return {};
    return Ref<IDiscManager>::Adopt(static_cast<IDiscManager*>(manager));
}

}  // namespace

CCdAudioLock::CCdAudioLock() : m_guard(state.mutex) {}

Ref<IDiscManager> GetDiscManager() {
    const CCdAudioLock lock;
    if (!state.manager) state.manager = CreateDiscManager();
    return state.manager;
}

void ReleaseDiscManager() {
    const CCdAudioLock lock;
    state.manager.Reset();
    state.library.reset();
}

}  // namespace KvMetaData::Cd

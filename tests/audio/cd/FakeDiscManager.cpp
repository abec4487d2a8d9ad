// Stands in for the disc-manager library. The disc in the "drive" of a track file is the pair of files beside it
// whose names add ".0" and ".5", the responses for those two formats.

#include <atomic>
#include <fstream>

#include "audio/cd/IDiscManager.h"

using namespace KvMetaData::Cd;

namespace {

class FakeDiscManager final : public IDiscManager {
public:
    HRESULT QueryInterface(const GUID& interfaceId, void** object) override {
        if (interfaceId != IID_IDiscManager) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDiscManager*>(this);
        return S_OK;
    }

    ULONG AddRef() override { return ++m_references; }

    ULONG Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SelectDrive(const char16_t* path, int mode) override {
        std::string narrow;
        while (*path) narrow += char(*path++);
        if (mode != 1 || !std::ifstream(narrow + ".0")) return E_ACCESSDENIED;
        m_path = narrow;
        return S_OK;
    }

    int ReadToc(void* buffer, int length, int format, int argument4, int argument5) override {
        if (argument4 != 0 || argument5 != (format == kCdText) || uintptr_t(buffer) % 4096 != 0) return 1;
        return std::ifstream(m_path + "." + std::to_string(format)).read(static_cast<char*>(buffer), length).gcount() ==
               0;
    }

private:
    std::atomic<ULONG> m_references = 1;
    std::string m_path;
};

}  // namespace

KV_EXPORT HRESULT DiscManagerCreateInstance(IUnknown** object, uint32_t* /*word*/) {
    *object = new FakeDiscManager;
    return S_OK;
}

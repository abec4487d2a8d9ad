#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/File.h"
#include "platform/FileName.h"

namespace KvMetaData {
namespace {

std::u16string FindLibraryFolder() {
    Dl_info module{};
    if (dladdr(reinterpret_cast<void*>(&FindLibraryFolder), &module) == 0 || !module.dli_fname) return {};
    const std::string path = module.dli_fname;
    if (path.find('/') == path.npos) return {};
    return FileNameToText(AbsolutePath(path.substr(0, path.rfind('/') + 1)));
}

// Found at load: a relative name would mean another folder once the host has changed its current one.
const std::u16string LibraryFolder = FindLibraryFolder();

}  // namespace

const std::u16string& GetLibraryFolder() {
    return LibraryFolder;
}

std::u16string GetProgramPath() {
    return FileNameToText(RealPath("/proc/self/exe"));
}

void CFreeLibrary::operator()(void* module) const {
    dlclose(module);
}

std::u16string GetModulePath(const ModuleHandle& module) {
    const link_map* facts = nullptr;
    return module && dlinfo(module.get(), RTLD_DI_LINKMAP, &facts) == 0 ? FileNameToText(facts->l_name) : u"";
}

ModuleHandle LoadModule(std::u16string_view path) {
    const auto native = NativePath(path);
    return ModuleHandle(native && !native->empty() ? dlopen(native->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr);
}

void* FindSymbol(const ModuleHandle& module, const char* name) {
    return module ? dlsym(module.get(), name) : nullptr;
}

}  // namespace KvMetaData

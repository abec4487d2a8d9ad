// Shared libraries: ours, and those loaded at run time.
#pragma once

#include <memory>
#include <string>

namespace KvMetaData {

/// The folder that holds this library, with its final "/"; empty when it is not known.
const std::u16string& GetLibraryFolder();
/// The path of the running program; empty when it is not known.
std::u16string GetProgramPath();

struct CFreeLibrary {
    void operator()(void* module) const;
};

/// A loaded library, unloaded with its holder.
using ModuleHandle = std::unique_ptr<void, CFreeLibrary>;

/// The file that a module was loaded from; empty when it is not known.
std::u16string GetModulePath(const ModuleHandle& module);
/// Null when it cannot be loaded.
ModuleHandle LoadModule(std::u16string_view path);
/// Null when the module does not export the name.
void* FindSymbol(const ModuleHandle& module, const char* name);

}  // namespace KvMetaData

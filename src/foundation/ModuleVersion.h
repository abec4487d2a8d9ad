// The versions of shared libraries. Here a library carries its version in its real name: libx.so.1.2.3.4.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/Module.h"

namespace KvMetaData {

struct ModuleVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
    uint16_t reserved = 0;

    auto operator<=>(const ModuleVersion&) const = default;
};

/// All zeros when there is no such file or it has no version.
ModuleVersion GetFileProductVersion(std::u16string_view path);
ModuleVersion GetModuleVersion(const ModuleHandle& module);

/// Null for a version out of range; otherwise clears `wrongVersion`, when given, and tries to load the file.
ModuleHandle LoadLibraryInVersionRange(std::u16string_view path, ModuleVersion lowest, ModuleVersion highest,
                                       bool* wrongVersion = nullptr);

}  // namespace KvMetaData

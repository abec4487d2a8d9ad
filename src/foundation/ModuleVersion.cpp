#include "foundation/ModuleVersion.h"

#include "base/Numbers.h"
#include "base/Text.h"
#include "platform/File.h"
#include "platform/FileName.h"

namespace KvMetaData {

ModuleVersion GetFileProductVersion(std::u16string_view path) {
    constexpr std::u16string_view kMarker = u".so.";
    const std::u16string realPath = FileNameToText(RealPath(NativePath(path).value_or("")));
    const std::u16string_view name = LastComponentOf(realPath);
    const size_t marker = name.rfind(kMarker);
    if (marker == name.npos) return {};

    auto numbers = Split(name.substr(marker + kMarker.size()), u'.');
    numbers.resize(4);
    const auto word = [&](size_t index) { return Saturate<uint16_t>(ParseInt32(numbers[index])); };
    return {word(0), word(1), word(2), word(3)};
}

ModuleVersion GetModuleVersion(const ModuleHandle& module) {
    return GetFileProductVersion(GetModulePath(module));
}

ModuleHandle LoadLibraryInVersionRange(std::u16string_view path, ModuleVersion lowest, ModuleVersion highest,
                                       bool* wrongVersion) {
    const ModuleVersion version = GetFileProductVersion(path);
    if (version < lowest || version > highest) return nullptr;
    if (wrongVersion) *wrongVersion = false;
    return LoadModule(path);
}

}  // namespace KvMetaData

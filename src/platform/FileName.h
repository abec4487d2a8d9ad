// File names as text, and the forms that a path can take.
#pragma once

#include "KvMetaData/Host.h"  // FileNameToText, TextToFileName

namespace KvMetaData {

enum class PathForm {
    Posix,  // anything else; a backslash is part of a name
    Drive,  // C:\x
    Unc,    // \\server\share
    Url,    // scheme:...
};

PathForm FormOfPath(std::u16string_view path);

/// Whether `c` separates folders in `path`: only "/" in a text that starts with one, else "\" too.
constexpr bool IsSeparator(std::u16string_view path, char16_t c) {
    return c == u'/' || (c == u'\\' && !path.starts_with(u'/'));
}

/// What follows the last separator.
std::u16string_view LastComponentOf(std::u16string_view path);
/// From the last dot of the last component on; empty when there is none or a blank follows it.
std::u16string_view ExtensionOf(std::u16string_view path);

/// The current folder in front of a relative POSIX path. Everything up to the last ".." is resolved by the file
/// system, because dropping it from the text would be wrong behind a symbolic link.
std::string AbsolutePath(std::string path);
/// With every link resolved; empty when the file does not exist.
std::string RealPath(const std::string& path);

}  // namespace KvMetaData

// The image formats that are told by their file name alone.
#pragma once

#include <string_view>

namespace KvMetaData {

/// Both take a file name or a path and ignore the case of its extension.
bool IsCameraRawExtension(std::u16string_view name);
bool IsHeicExtension(std::u16string_view name);

}  // namespace KvMetaData

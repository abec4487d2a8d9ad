// The bounds within which a picture size read from a header is believed.
#pragma once

#include <cstdint>

namespace KvMetaData {

constexpr bool IsPlausiblePictureSize(uint64_t width, uint64_t height, uint64_t maxWidth = 8192,
                                      uint64_t maxHeight = 8192) {
    return width >= 40 && width <= maxWidth && height >= 30 && height <= maxHeight;
}

}  // namespace KvMetaData

// How Exif values become properties, whether they come from an Exif directory or from XMP.
#pragma once

#include <optional>

#include "base/Numbers.h"

namespace KvMetaData {

/// The clockwise rotation in degrees for the orientations 1 to 8. A mirrored one gives its plain rotation.
constexpr std::optional<int32_t> RotationOfOrientation(int32_t orientation) {
    constexpr int32_t kRotations[] = {0, 0, 180, 180, 90, 90, 270, 270};
    if (orientation < 1 || orientation > 8) return std::nullopt;
    return kRotations[orientation - 1];
}

}  // namespace KvMetaData

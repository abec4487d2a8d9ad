// The tags that may be written: where each lives, which types it takes and how many components it has.
#pragma once

#include <cstddef>
#include <optional>

#include "images/exif/ExifTags.h"

namespace KvMetaData {

struct ExifTagForm {
    uint16_t ifd;
    ExifType type;
    uint32_t count;  // 0: any

    bool operator==(const ExifTagForm&) const = default;
};

/// 0 for an id that has no bit.
uint32_t ExifIfdToMask(uint16_t ifd);
/// The first directory of the mask; `IfdId::Any` for none.
uint16_t ExifMaskToIfd(uint32_t mask);
/// Type t is bit t - 1 of the mask.
std::optional<ExifType> PreferredExifType(uint32_t typeMask);

bool IsExifTagAllowed(uint16_t tag, uint16_t ifd, ExifType type, size_t count);
/// Nothing when the tag is not known or does not take the type. `Undefined` asks for the preferred type.
std::optional<ExifTagForm> GetExifTagInfo(uint16_t tag, ExifType type);

}  // namespace KvMetaData

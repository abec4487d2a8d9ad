// The library's stream-format names for Matroska's codec IDs.
#pragma once

#include <string_view>

#include "base/Bytes.h"
#include "base/FourCc.h"

namespace KvMetaData::Matroska {

struct MatroskaStreamFormat {
    std::u16string_view name;
    uint16_t formatTag = 0;  // only for A_MS/ACM
    FourCC fourCc = 0;       // only for V_MS/VFW/FOURCC
};

/// The sampling frequency tells the versions of MPEG audio apart.
MatroskaStreamFormat MatroskaCodecIdToStreamFormat(std::string_view codecId, Bytes codecPrivate,
                                                   float samplingFrequency);

std::u16string_view MatroskaSubtitleFormat(std::string_view codecId);

}  // namespace KvMetaData::Matroska

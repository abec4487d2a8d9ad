// What a DVD title's VOB file does not say about itself: its languages and aspect ratio, from the IFO file beside it.
#pragma once

#include <string>
#include <vector>

#include "base/Bytes.h"

namespace KvMetaData::Mpeg {

struct DvdStreamEntry {
    uint32_t streamId = 0;  // the sub-stream id in the VOB; 0 when no program chain uses the entry
    uint32_t baseId = 0;    // the first sub-stream id of its coding
    std::string language;   // two letters
};

struct DvdTitleSetInfo {
    std::vector<DvdStreamEntry> subpictures;
    std::vector<DvdStreamEntry> audio;
    double aspectRatio = 0;
};

/// Holds what could be read; nothing when the bytes are not a title set's.
DvdTitleSetInfo ParseDvdTitleSet(Bytes ifo);

/// Empty unless the path is that of a title's VOB file, such as VTS_01_1.VOB, and its IFO file can be read.
DvdTitleSetInfo FindDvdTitleSetInfo(std::u16string_view vobPath);

}  // namespace KvMetaData::Mpeg

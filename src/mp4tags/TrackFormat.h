// The name of a track's codec, and the properties that every described track gets. The ASF factory uses them too.
#pragma once

#include "lib/CodecNames.h"
#include "lib/Properties.h"
#include "mp4container/Container.h"

namespace KvMetaData {

struct Mp4TrackFormat {
    const char16_t* name = kUnknownFormat;
    uint16_t formatTag = 0;  // of AVI and ASF audio
    FourCC fourCc = 0;       // of AVI and ASF video
    bool isProtected = false;
};

Mp4TrackFormat GetMp4TrackFormatName(const Mp4::TrackInfo& track, Mp4::ContainerFileKind kind);

/// StreamFormat, OriginalStreamNumber, FormatTag or FourCC, and the bit rates.
Mp4TrackFormat SetMp4TrackFormatProperties(const Properties& stream, const Mp4::TrackInfo& track,
                                           Mp4::ContainerFileKind kind);

/// Sample-entry formats are compared without regard to case.
FourCC LoweredFormat(const Mp4::TrackInfo& track);

}  // namespace KvMetaData

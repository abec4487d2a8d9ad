// The stream properties that a TrackEntry gives by itself.
#pragma once

#include "lib/Properties.h"
#include "matroska/records/Tracks.h"

namespace KvMetaData::Matroska {

void DescribeMatroskaVideoTrack(const Properties& stream, const MkvTrackEntry& track);
void DescribeMatroskaAudioTrack(const Properties& stream, const MkvTrackEntry& track);
void DescribeMatroskaSubtitleTrack(const Properties& stream, const MkvTrackEntry& track);

}  // namespace KvMetaData::Matroska

// Fills a track's sample entry from the bitmap and wave headers of AVI and ASF files.
#pragma once

#include <cstdlib>

#include "base/MediaHeaders.h"
#include "base/Numbers.h"
#include "mp4container/Tracks.h"

namespace KvMetaData::Mp4 {

inline void DescribePicture(Track& track, FourCC format, int64_t width, int64_t height, uint16_t depth) {
    SampleEntry& entry = *TrackGetSampleEntry(track);
    entry.format = format;
    entry.visual.width = Saturate<uint16_t>(std::abs(width));
    entry.visual.height = Saturate<uint16_t>(std::abs(height));  // negative when the rows run from the top
    entry.visual.depth = depth;
    track.tkhd->width = entry.visual.width * kFixedOne;
    track.tkhd->height = entry.visual.height * kFixedOne;
}

inline void DescribeSound(SampleEntry& entry, const WaveFormat& wave) {
    entry.format = wave.formatTag;
    entry.sound.version = 2;  // the one whose rate is in whole Hz
    entry.sound.channels = wave.channels;
    entry.sound.sampleSize = wave.bitsPerSample;
    entry.sound.samplingRate = wave.samplingRate;
}

}  // namespace KvMetaData::Mp4

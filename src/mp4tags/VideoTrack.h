// The analysis of a video track: what its parameter sets say, and what its headers and tables add to that.
#pragma once

#include "lib/Properties.h"
#include "mp4container/Container.h"

namespace KvMetaData {

/// Picture size and shape, bit depth, colours, rotation and frame rate. False, with nothing set, for a track without
/// a sample entry.
bool SetMp4VideoTrackProperties(const Properties& stream, const Mp4::TrackInfo& track, uint32_t movieTimeScale);

/// From the samples that the track's first edit shows; 0 when there are too few.
double ComputeTrackFrameRate(const Mp4::TrackInfo& track, uint32_t movieTimeScale);

/// Counter-clockwise, from -180 to 180.
double GetMatrixRotationDegrees(const Mp4::Matrix& matrix);

/// floor(value * multiplier / divisor), worked out in double precision.
uint64_t ScaleRoundingDown(uint64_t value, uint64_t multiplier, uint64_t divisor);

}  // namespace KvMetaData

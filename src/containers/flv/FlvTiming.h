// Frame durations from the first tags of an FLV file, and its duration from the last ones.
#pragma once

#include "containers/flv/FlvContext.h"

namespace KvMetaData {

/// Learns how the file fills its PreviousTagSize fields; some writers leave out the tag header.
void FlvMeasurePrevTagSize(FlvContext& context);

/// The average step between the time stamps of the next frames of that kind; 0 when there are not two.
uint64_t FlvEstimateFrameDuration(FlvContext& context, FlvTagKind kind, uint64_t firstTime);

/// Moves from anywhere in the file to the nearest audio or video tag that its neighbours vouch for.
FlvStatus FlvResync(FlvContext& context, bool backward);

/// Raises the duration to the end of the last frame, unless the size is still that of the last scan.
FlvStatus FlvScanDuration(FlvContext& context);

/// Follows a growing file, with at most one scan in two seconds.
uint64_t FlvGetDuration(FlvContext& context);

}  // namespace KvMetaData

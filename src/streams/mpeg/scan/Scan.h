// Finds a multiplex's programs and streams and measures its bit rate, reading as little of it as will do.
#pragma once

#include "streams/mpeg/Context.h"

namespace KvMetaData::Mpeg {

/// Reads `discoverySpan` of media time from the input's position, and returns there in the end. From a `depth` of 1
/// it reads the last second too; from 2, if the time stamps do not span the data, a second at 2^(depth-1) places.
MpegResult MpegScan(MpegParserContext& context, uint32_t depth, uint64_t discoverySpan);

}  // namespace KvMetaData::Mpeg

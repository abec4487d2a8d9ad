// Opens a Flash Video file: finds its two streams, their parameters and its duration.
#pragma once

#include "containers/flv/FlvTag.h"
#include "containers/flv/FlvTiming.h"

namespace KvMetaData {

/// Starts `context` afresh and leaves it at the first frame, ready for `FlvReadTag`. The metadata handler is called
/// while the file is opened, the packet handlers only afterwards. `io` and the handlers must outlive their use.
FlvStatus FlvRun(FlvContext& context, FlvIo& io, const FlvHandlers& handlers);

FlvSummary FlvGetSummary(const FlvContext& context);

/// Lets go of the file and of all buffers.
void FlvFree(FlvContext& context);

}  // namespace KvMetaData

// Reads one stretch of the multiplex for the scan: feeds the probes, and finds the streams that need some.
#pragma once

#include "streams/mpeg/scan/ProbeList.h"

namespace KvMetaData::Mpeg {

struct MpegLoopLimits {
    bool discover = false;  // add programs, streams and probes
    uint64_t bytes = kUnset;
    uint64_t span = kUnset;  // of media time
};

// These read from the input's position until a limit is reached, the data ends or time stamps stop coming. They fail
// only when memory runs out or a probe cannot be installed.
MpegResult MpegProgramStreamLoop(MpegProbeList& list, const MpegLoopLimits& limits);
/// Also fits a frame rate to the time stamps of video whose headers give none.
MpegResult MpegTransportStreamLoop(MpegProbeList& list, const MpegLoopLimits& limits);
MpegResult MpegPvaLoop(MpegProbeList& list, const MpegLoopLimits& limits);

/// The one of the three that the container needs.
MpegResult MpegRunLoop(MpegProbeList& list, const MpegLoopLimits& limits);

}  // namespace KvMetaData::Mpeg

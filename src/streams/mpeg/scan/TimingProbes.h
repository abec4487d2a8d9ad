// The probes that follow a stream's clock references or time stamps, and the summing up of what they saw.
#pragma once

#include "streams/mpeg/scan/ProbeList.h"

namespace KvMetaData::Mpeg {

/// The best measurement of one stretch of the data.
struct MpegTimingAccumulator {
    uint64_t duration = 0;
    uint64_t bytes = 0;
    MpegTimeRange range;
};

bool MpegTimingAccumulatorIsSet(const MpegTimingAccumulator& accumulator);

void MpegTimingProbeUpdate(MpegProbeEntry& entry, uint64_t position, uint64_t time, bool isClockReference);

// The callbacks of timing probes, for the PCRs and the time stamps of transport packets, for PES packets, and for
// packs.
MpegResult MpegCollectTsClock(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry);
MpegResult MpegCollectTsPesTimes(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry);
MpegResult MpegCollectPesTimes(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry);
MpegResult MpegCollectPackClock(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry);

/// Adds what a program's probes of one kind saw to `program`, and to `accumulator` if it is the longest stretch so far.
/// Either may be null.
void MpegCollectProgramTiming(MpegProbeList& list, uint16_t programNumber, MpegProbeKind kind, MpegProgramInfo* program,
                              MpegTimingAccumulator* accumulator);

struct MpegStreamTiming {
    uint64_t duration = kUnset;
    uint64_t lastPosition = kUnset;
    bool clockSeen = false;
};

/// How far a stream has got, by its time stamps unless its clock contradicts them.
MpegStreamTiming MpegGetStreamTiming(const MpegProbeList& list, StreamKey key);

/// Moves to the first unit at or after `position`, where all timing probes start afresh.
MpegResult MpegSeekAndResync(MpegProbeList& list, uint64_t position);

}  // namespace KvMetaData::Mpeg

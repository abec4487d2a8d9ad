// Finds where a multiplex starts and which kind it is, and finds its next unit again after damage or a seek.
#pragma once

#include "streams/mpeg/demux/Input.h"
#include "streams/mpeg/syntax/PackHeader.h"

namespace KvMetaData::Mpeg {

enum class TsProbeMode { EitherSize, Only188, Only192 };

// Each probe is called with the signature just read: a start code, a sync byte, "AV". It answers MpegOk with the
// input at the start of the unit and `info` filled, or MpegNoUnit with the input where it was.
MpegResult MpegProbePsUnit(MpegInput& input, MpegContainerInfo& info, uint32_t startCode);
MpegResult MpegProbeTs(MpegInput& input, MpegContainerInfo& info, TsProbeMode mode);
MpegResult MpegProbePva(MpegInput& input, MpegContainerInfo& info);

/// Tells the video CD formats by the spacing of their packs. The input stands at `pack` and stays there.
MpegResult MpegProbeDiscProfile(MpegInput& input, MpegContainerInfo& info, const PackHeader& pack);

/// Searches the next `window` bytes for a multiplex of any kind; MpegUnknownContainer when none starts there.
MpegResult MpegProbeContainer(MpegInput& input, uint64_t window, MpegContainerInfo& info);

/// The most bytes that a resync searches.
size_t MpegResyncWindow(MpegContainerKind kind);

// These move the input to the next unit, or answer MpegNoUnit.
MpegResult MpegResyncPs(MpegInput& input);
MpegResult MpegResyncTs188(MpegInput& input);
MpegResult MpegResyncTs192(MpegInput& input);
MpegResult MpegResyncPva(MpegInput& input);
MpegResult MpegResync(MpegInput& input, const MpegContainerInfo& container);

}  // namespace KvMetaData::Mpeg

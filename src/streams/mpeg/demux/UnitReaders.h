// Reads the one packet that stands at the input's position.
#pragma once

#include "streams/mpeg/demux/Input.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {

// Each fills `unit` and gives the packet's bytes, a view of the input's window. No bytes mean that the input has
// failed or ended, or, when it has no error, that no packet starts here.
Bytes MpegReadPsUnit(MpegInput& input, const MpegContainerInfo& container, MpegUnitInfo& unit);
Bytes MpegReadTsPacket(MpegInput& input, const MpegContainerInfo& container, MpegUnitInfo& unit,
                       ParsedTsHeader& parsed);
Bytes MpegReadPvaPacket(MpegInput& input, MpegUnitInfo& unit);

}  // namespace KvMetaData::Mpeg

// The section readers that turn a transport stream's PAT and PMTs into programs, streams and their probes.
#pragma once

#include "streams/mpeg/scan/ProbeList.h"

namespace KvMetaData::Mpeg {

/// Installs a reader for each PMT that the section lists.
MpegResult MpegParsePat(Bytes section, const MpegPayloadUnit& unit, MpegProbeEntry& reader);

/// Adds the program, unless it is known. The first one replaces the provisional program; if it is the only one, it
/// adopts what the probes have found so far.
MpegResult MpegParsePmt(Bytes section, const MpegPayloadUnit& unit, MpegProbeEntry& reader);

}  // namespace KvMetaData::Mpeg

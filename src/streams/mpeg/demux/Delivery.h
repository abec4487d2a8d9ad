// Hands whole PES packets to a stream's handlers, with their time on the program's time line.
#pragma once

#include "streams/mpeg/demux/HandlerRecord.h"

namespace KvMetaData::Mpeg {

/// Delivers at once, except in front of the program's first clock reference: there the packet waits in the record's
/// queue, as its time is not known yet.
MpegResult MpegDeliverPes(MpegHandlerRecord& record, Bytes packet, const PesInfo& info, uint64_t position);

/// Delivers the queued packets that no longer have to wait, in the order in which they stand in the data. So a DVD's
/// navigation packets (private stream 2) always precede the packets that they describe.
MpegResult MpegRunDeferredDeliveries(MpegHandlerTable& table);

}  // namespace KvMetaData::Mpeg

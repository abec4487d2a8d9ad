// Takes one packet of the multiplex to the handlers that want it, or to the assembly of its stream.
#pragma once

#include "streams/mpeg/demux/HandlerTable.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {

// Each answers MpegTooShort for less than its smallest packet. A transport packet comes with its prefix.
MpegResult MpegDispatchPs(MpegHandlerTable& table, Bytes packet, uint64_t position);
/// A transport packet's header is parsed here unless `parsed` holds it.
MpegResult MpegDispatchTs(MpegHandlerTable& table, Bytes packet, uint64_t position,
                          const ParsedTsHeader* parsed = nullptr);
MpegResult MpegDispatchPva(MpegHandlerTable& table, Bytes packet, uint64_t position);

/// The one of the three that the table's container needs.
MpegResult MpegDispatch(MpegHandlerTable& table, Bytes packet, uint64_t position,
                        const ParsedTsHeader* parsed = nullptr);

}  // namespace KvMetaData::Mpeg

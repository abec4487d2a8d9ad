// The state of one MPEG stream parser, as its layers share it. Callers outside need only Parser.h.
#pragma once

#include "streams/mpeg/demux/HandlerTable.h"
#include "streams/mpeg/demux/Input.h"
#include "streams/mpeg/demux/PacketReader.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {

using MpegTimeBaseRow = std::array<uint64_t, 6>;

struct MpegProgram : MpegProgramInfo {
    std::vector<MpegStreamInfo> streams;

    uint64_t firstPts = kUnset;
    StreamKey firstPtsKey = 0;
    uint64_t videoStartTime = kUnset;
    uint64_t videoStartPosition = kUnset;
    bool startsFromVideo = false;

    bool hasClock = false;  // a clock reference came within the discovery stretch
    bool discontinuity = false;
    bool clockWrapped = false;

    uint16_t timeBaseRowCount = 0;  // this and the rows come from configuration records only
    std::vector<MpegTimeBaseRow> timeBaseRows;
};

using MpegPrograms = std::vector<std::unique_ptr<MpegProgram>>;

struct MpegParserContext {
    MpegContainerInfo container;
    MpegPrograms programs;
    MpegInput input;
    MpegPacketReader packetReader;  // the way to the handlers for bytes that are pushed
    MpegHandlerTable table;
    ParsedTsHeader lastTsHeader;  // of the packet being dispatched, for its handlers; no packet builds one afresh
    bool creating = true;
    uint32_t estimatedBitRate = 0;
    MpegPrograms configuration;
};

}  // namespace KvMetaData::Mpeg

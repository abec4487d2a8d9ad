// The MPEG stream parser: finds the programs and streams of a program, transport or PVA stream, measures its bit rate,
// and hands the bytes of chosen streams to handlers.
//
// Create it, walk its programs and streams, add handlers, and call MpegParserReadNext until that fails. One thread at
// a time uses a parser; parsers share nothing.
#pragma once

#include <memory>

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

struct MpegParserContext;

void MpegParserDestroy(MpegParserContext* context);

struct MpegParserDeleter {
    void operator()(MpegParserContext* context) const { MpegParserDestroy(context); }
};
using MpegParserHolder = std::unique_ptr<MpegParserContext, MpegParserDeleter>;

/// Null when the data is no multiplex or cannot be read.
MpegParserHolder MpegParserCreate(const MpegParserOptions& options);

MpegContainerInfo MpegParserCopyContainerInfo(const MpegParserContext& context);

struct MpegProgramCursor {
    const MpegParserContext* context = nullptr;
    size_t index = 0;
};

struct MpegStreamCursor {
    const MpegParserContext* context = nullptr;
    uint16_t programNumber = 0;
    size_t index = 0;
};

MpegProgramCursor MpegParserOpenProgramList(const MpegParserContext& context);
/// Nothing when there is no such program.
std::optional<MpegStreamCursor> MpegParserOpenStreamList(const MpegParserContext& context, uint16_t programNumber);
/// Both answer MpegListEnd after the last.
MpegResult MpegParserNextProgramInfo(MpegProgramCursor& cursor, MpegProgramInfo& info);
MpegResult MpegParserNextStreamInfo(MpegStreamCursor& cursor, MpegStreamInfo& info);

/// MpegBadArgument for a kind that the container does not have; MpegConflict for sections and PES data of one stream.
MpegResult MpegParserAddStreamHandler(MpegParserContext& context, MpegHandlerKind kind, StreamKey key,
                                      MpegStreamHandlerDesc callbacks, MpegHandlerId& id);
/// A handler that sees every packet.
MpegResult MpegParserAddPacketHandler(MpegParserContext& context, MpegStreamHandlerDesc callbacks, MpegHandlerId& id);
MpegResult MpegParserRemoveHandler(MpegParserContext& context, MpegHandlerId id);

/// Reads the next packet, passing over damage, and calls the handlers. MpegReadFailed is the end of the data and
/// MpegNoUnit the end of the multiplex; with either, the handlers have got the rest and been told.
MpegResult MpegParserReadNext(MpegParserContext& context, MpegUnitInfo& unit);

}  // namespace KvMetaData::Mpeg

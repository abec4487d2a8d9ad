// Splits bytes that are pushed in pieces of any size into the units of a multiplex.
#pragma once

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

struct MpegPacketReaderConfig {
    MpegContainerKind kind = MpegContainerKind::Unknown;
    MpegProfile profile = MpegProfile::None;
    std::function<void(Bytes unit)> unit;  // the view is valid during the call only
    std::function<void()> lostSync;
};

struct MpegPacketReader {
    MpegPacketReaderConfig config;
    ByteVector held;  // not yet consumed
    bool synced = false;
};

/// MpegBadArgument for an unknown kind.
MpegResult MpegPacketReaderInit(MpegPacketReader& reader, MpegPacketReaderConfig config);
/// Delivers every unit that `data` completes, and keeps the rest for the next call.
MpegResult MpegPacketReaderFeed(MpegPacketReader& reader, Bytes data);
void MpegPacketReaderFree(MpegPacketReader& reader);

}  // namespace KvMetaData::Mpeg

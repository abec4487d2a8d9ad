// The block in which a TV recording describes its programme: compressed XML, spread over null packets near the end of
// the transport stream.
#pragma once

#include <optional>

#include "lib/Stream.h"

namespace KvMetaData {

/// What each packet of the block says about the whole.
struct RecordingMetadataLocation {
    uint64_t packetCount = 0;
    uint32_t blockSize = 0;
    uint32_t spacing = 0;  // how far apart the packets may lie, in pairs of transport packets
};

/// Looks at the last 512 KiB.
std::optional<RecordingMetadataLocation> FindRecordingMetadata(CStream& stream);
/// Nothing unless every packet is there, once and in order.
std::optional<ByteVector> CollectMetadataPackets(CStream& stream, const RecordingMetadataLocation& location);

struct RecordingMetadataBlock {
    static std::optional<RecordingMetadataBlock> Decode(Bytes bytes);

    ByteVector xml;  // in the ANSI code page
    ByteVector secondPart;
};

}  // namespace KvMetaData

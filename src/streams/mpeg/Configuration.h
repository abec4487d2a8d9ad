// A stored form of the parser's records, which can stand in for probing and scanning. It is a sequence of records of
// a key, a length that includes these two, and a value; numbers are little-endian, and groups nest.
#pragma once

#include "streams/mpeg/Context.h"

namespace KvMetaData::Mpeg {

// These skip unknown keys. A malformed record gives MpegBadArgument; what was read before it stays.
MpegResult MpegParseContainerRecords(Bytes records, MpegContainerInfo& info, uint32_t& extra);
/// Adds one program with its streams.
MpegResult MpegParseConfiguration(MpegParserContext& context, Bytes records);
MpegResult MpegParseKeyOneRecord(Bytes records, uint32_t& number);

void MpegFreeConfiguration(MpegParserContext& context);

constexpr MpegResult MpegConfigurationUnsupported() {
    return MpegBadArgument;
}

// A text names the first keyword that it is the beginning of, in any case; no keyword gives 0.
MpegContainerKind MpegContainerKindFromText(std::string_view text);
MpegProfile MpegProfileFromText(std::string_view text);
uint32_t MpegVersionFromText(std::string_view text);
MpegStreamKind MpegStreamKindFromText(std::string_view text);
MpegCodec MpegCodecFromText(std::string_view text);

}  // namespace KvMetaData::Mpeg

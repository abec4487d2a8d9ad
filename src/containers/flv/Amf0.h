// The AMF0 values in FLV script tags, above all the onMetaData event.
#pragma once

#include "base/ByteReader.h"
#include "containers/flv/FlvContext.h"

namespace KvMetaData {

inline constexpr std::string_view kAmf0MetadataEvent = "onMetaData";

/// Reports every member of every object to `Amf0OnMetaData` and the context's metadata handler: inner members before
/// the one that holds them, the event last. Damage ends the walk; what was reported until then stands.
void FlvOnScriptTag(FlvContext& context, Bytes payload);

/// Consumes and reports one name with its value.
bool Amf0ParseProperty(FlvContext& context, Amf0Path path, ByteReader& in, int depth = 0);
/// Consumes the value of the member `name`. Of an unknown type it consumes nothing.
bool Amf0Parse(FlvContext& context, Amf0Path parent, std::string_view name, ByteReader& in, int depth = 0);

/// Takes the frame rate, the data rates and the sound parameters into the context.
void Amf0OnMetaData(FlvContext& context, Amf0Path path, std::string_view name, Bytes value);

/// The text of a String value, up to its first NUL.
std::optional<std::string_view> Amf0Text(Bytes value);

}  // namespace KvMetaData

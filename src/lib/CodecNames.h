// One stream-format name for each codec, however a container identifies it.
#pragma once

#include <string>

#include "KvMetaData/Types.h"
#include "base/FourCc.h"

namespace KvMetaData {

inline constexpr char16_t kUnknownFormat[] = u"UNKNOWN";

/// The GUID that carries a wave format tag, or a FourCC read as a little-endian number.
constexpr GUID MediaGuid(uint32_t value) {
    return {value, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr bool IsMediaGuid(const GUID& guid) {
    return guid == MediaGuid(guid.Data1);
}

/// These two take the code as `ByteReader::FourCc` reads it, in either case.
const char16_t* LookupFourCCName(FourCC code);
std::u16string FourCCToUpperString(FourCC code);

const char16_t* LookupVideoSubtypeName(const GUID& subtype);
/// The sampling rate (0 when unknown) tells the MPEG versions of layer 3 apart.
const char16_t* LookupAudioFormatName(const GUID& format, uint32_t samplingRate);
const char16_t* LookupWaveFormatTagName(uint16_t formatTag, uint32_t samplingRate);

}  // namespace KvMetaData

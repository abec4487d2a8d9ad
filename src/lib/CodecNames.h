// One stream-format name for each codec, however a container identifies it.
#pragma once

#include <string>

#include "KvMetaData/Types.h"
#include "base/FourCc.h"
#include "base/MediaGuids.h"

namespace KvMetaData {

inline constexpr char16_t kUnknownFormat[] = u"UNKNOWN";

/// These two take the code as `ByteReader::FourCc` reads it, in either case.
const char16_t* LookupFourCCName(FourCC code);
std::u16string FourCCToUpperString(FourCC code);

const char16_t* LookupVideoSubtypeName(const GUID& subtype);
/// The sampling rate (0 when unknown) tells the MPEG versions of layer 3 apart.
const char16_t* LookupAudioFormatName(const GUID& format, uint32_t samplingRate);
const char16_t* LookupWaveFormatTagName(uint16_t formatTag, uint32_t samplingRate);

}  // namespace KvMetaData

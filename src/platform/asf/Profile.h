// The streams of an ASF file, each with a media type of one shape however the header stores it.
#pragma once

#include "base/FourCc.h"
#include "base/MediaGuids.h"
#include "platform/asf/Records.h"

namespace KvMetaData::Asf {

inline constexpr GUID WMMEDIATYPE_Video = MediaGuid(SwapFourCc("vids"_4cc));
inline constexpr GUID WMMEDIATYPE_Audio = MediaGuid(SwapFourCc("auds"_4cc));
/// The format type under which DVR-MS recordings keep a wave format.
inline constexpr GUID kRecordedWaveFormat = "C4C4C4D1-0049-4E2B-98FB-9537F6CE516D"_guid;

/// PlayReady puts a marker in the codec's place, and the codec at the end of the format block.
inline constexpr uint16_t kPlayReadyFormatTag = 0x5052;
bool IsPlayReadyFourCc(FourCC compression);

struct StreamConfig {
    GUID majorType;
    GUID subtype;
    GUID formatType;
    ByteVector format;

    uint16_t number = 0;
    std::optional<uint32_t> bitRate;
    bool isEncrypted = false;
    std::vector<PayloadExtension> payloadExtensions;

    bool IsVideo() const { return majorType == WMMEDIATYPE_Video; }
    bool IsAudio() const { return majorType == WMMEDIATYPE_Audio || majorType == kRecordedAudio; }
    bool HasWaveFormat() const;
    bool HasPlayReadyMarker() const;
};

/// In the order of the file. A record that is damaged or repeats a stream number is left out.
std::vector<StreamConfig> ListStreams(const ObjectList& header, const ObjectList& extension);

}  // namespace KvMetaData::Asf

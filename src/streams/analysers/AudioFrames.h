// The frame headers of the audio formats that the analyser knows, all read into one record.
#pragma once

#include <optional>

#include "streams/analysers/Analyser.h"
#include "streams/audio/LatmConfig.h"

namespace KvMetaData {

struct EsAudioFrame {
    EsFormat format = EsFormat::Unknown;
    size_t length = 0;
    uint32_t samplingRate = 0;
    uint32_t channels = 0;
    int32_t bitRate = 0;  // as in EsStreamInfo
    uint32_t layer = 0;   // MPEG audio
};

EsResult ReadMpegAudioFrame(Bytes bytes, EsAudioFrame& frame);
EsResult ReadAdtsFrame(Bytes bytes, EsAudioFrame& frame);
/// `config` carries the stream's configuration to the frames that reuse it. A failure empties it.
EsResult ReadLatmFrame(Bytes bytes, EsAudioFrame& frame, std::optional<LatmConfig>& config);
/// Needs the whole frame, whose CRC it tests.
EsResult ReadAc3Frame(Bytes bytes, EsAudioFrame& frame);
EsResult ReadDtsFrame(Bytes bytes, EsAudioFrame& frame);

}  // namespace KvMetaData

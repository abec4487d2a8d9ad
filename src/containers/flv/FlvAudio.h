// The rate and channels of AAC in FLV, as a decoder would put them out. The tag headers always claim 44.1 kHz stereo.
#pragma once

#include "containers/flv/FlvContext.h"

namespace KvMetaData {

enum class AacConfigResult {
    Ok = 0,
    UnsupportedObjectType = -1,
    NoSamplingRate = -2,
    UnsupportedChannels = -3,
    NotGeneralAudio = -4,
    ErrorProtected = -5,
};

struct AacAudioSpecificConfig {
    uint32_t samplingFrequency = 0;
    /// 0 where the configuration does not count them, as with parametric stereo.
    uint32_t channels = 0;
    /// Absent when the configuration says nothing either way; a low rate is then doubled in case SBR hides in it.
    std::optional<bool> sbrPresent;
    bool forcedUpsampling = false;
    bool downsampledSbr = false;
};

/// Bits past the end read as 0.
AacConfigResult AacParseAudioSpecificConfig(Bytes bytes, AacAudioSpecificConfig& config);

/// Keeps the first sequence header, and takes the sound parameters from it.
void FlvOnAacPacket(FlvContext& context, const FlvTagInfo& tag, Bytes payload);

}  // namespace KvMetaData

/*
 * Turns an AAC configuration into the rate and channel count of the decoded sound. The stored
 * fields are read and checked first, then the output rate is settled by what they say about SBR.
 * The packet handler applies this to a stream's first sequence header and replaces the context's
 * sound parameters only when the parse succeeds.
 */
#include "containers/flv/FlvAudio.h"

#include "base/Table.h"
#include "streams/audio/AacConfig.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kAcceptedObjectTypes[] = {1, 2, 4, kAacObjectSbr, 17, 19, kAacObjectPs};
constexpr uint32_t kGeneralAudioTypes[] = {1, 2, 3, 4, 6, 7};
constexpr uint32_t kFirstErrorResilientType = 17;
constexpr uint32_t kLastRateIndex = 11;
constexpr uint32_t kHighestDoubledRate = 24000;
constexpr uint32_t kDecodedSampleSize = 16;

// The signalled type and the object type are tested separately, each against its own list. A core
// rate written out in hertz is refused as well, as its index lies above the last table index.
AacConfigResult Check(const AacSpecificConfig& stored) {
    if (!Contains(kAcceptedObjectTypes, stored.signalledObjectType)) return AacConfigResult::UnsupportedObjectType;
    if (stored.coreRate.index > kLastRateIndex) return AacConfigResult::NoSamplingRate;
    if (stored.channelConfiguration > kAacMaxChannelConfiguration || stored.programChannels > kAacMaxProgramChannels) {
        return AacConfigResult::UnsupportedChannels;
    }
    if (stored.objectType < kFirstErrorResilientType && !Contains(kGeneralAudioTypes, stored.objectType)) {
        return AacConfigResult::NotGeneralAudio;
    }
    return stored.epConfig == 0 ? AacConfigResult::Ok : AacConfigResult::ErrorProtected;
}

}  // namespace

AacConfigResult AacParseAudioSpecificConfig(Bytes bytes, AacAudioSpecificConfig& config) {
    config = {};
    BitReader in(bytes);
    AacSpecificConfig stored = ReadAacSpecificConfig(in);
    if (const AacConfigResult result = Check(stored); result != AacConfigResult::Ok) return result;
    // The extension is looked for only when SBR is not signalled yet. It continues from where the
    // reader stands and may change `stored`, so the output rate is taken afterwards.
    if (stored.sbr || ReadAacSyncExtension(in, stored)) config.sbrPresent = stored.sbr;

    const AacRate& rate = stored.OutputRate();
    config.channels = AacOutputChannels(stored).value_or(0);
    config.samplingFrequency = rate.index <= kLastRateIndex || rate.index == kAacExplicitRateIndex ? rate.hertz : 0;
    if (config.sbrPresent.has_value()) {
        // SBR that leaves the rate as it is, with the same index for core and output, runs
        // downsampled.
        config.downsampledSbr = stored.sbr && rate.index == stored.coreRate.index;
    } else if (config.samplingFrequency <= kHighestDoubledRate) {
        // With no word on SBR, 22050 Hz is reported as 44100, while 32000 Hz stays.
        config.samplingFrequency *= 2;
        config.forcedUpsampling = true;
    } else {
        config.downsampledSbr = true;
    }
    return AacConfigResult::Ok;
}

void FlvOnAacPacket(FlvContext& context, const FlvTagInfo& tag, Bytes payload) {
    if (!tag.sequenceHeader || payload.empty() || !context.audio.configuration.empty()) return;
    // Kept before parsing, so a configuration that is refused still blocks later sequence headers.
    context.audio.configuration = ToVector(payload);
    AacAudioSpecificConfig config;
    if (AacParseAudioSpecificConfig(payload, config) != AacConfigResult::Ok) return;
    // The sound-type flag says stereo for every AAC stream; it stands only where the configuration is silent.
    const uint32_t channels = config.channels != 0 ? config.channels : tag.sound.channels;
    context.audio.sound = {config.samplingFrequency, kDecodedSampleSize, channels};
}

}  // namespace KvMetaData

/*
 * Reads an AAC AudioSpecificConfig, with the program config that it may hold, and derives the
 * sampling rates, the SBR and PS flags and the output channels. One BitReader is handed from
 * function to function, so each has to consume exactly its own fields or the next ones are
 * misread. ReadStoredAacConfig looks for the sync extension at the very bit where the main config
 * ended.
 */
#include "streams/audio/AacConfig.h"

#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kSamplingRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};

constexpr uint32_t kObjectTypeEscape = 31;
constexpr uint32_t kObjectBsac = 22;
constexpr uint32_t kSbrSyncExtension = 0x2B7;
constexpr uint32_t kPsSyncExtension = 0x548;

constexpr uint32_t kGeneralAudioTypes[] = {1, 2, 3, 4, 6, 7, 17, 19, 20, 21, 22, 23};
constexpr uint32_t kScalableTypes[] = {6, 20};
constexpr uint32_t kTypesWithResilienceFlags[] = {17, 19, 20, 23};
constexpr uint32_t kTypesWithEpConfig[] = {17, 19, 20, 21, 22, 23, 24, 25, 26, 27};

// Types from 32 up are written as the escape and six more bits: 31 followed by 10 means type 42.
uint32_t ReadObjectType(BitReader& in) {
    const uint32_t type = in.Read(5);
    return type == kObjectTypeEscape ? 32 + in.Read(6) : type;
}

// Index 4 gives 44100 from the table. The explicit index is followed by the rate itself in 24
// bits, and an index without an entry gives 0 hertz.
AacRate ReadRate(BitReader& in) {
    const uint32_t index = in.Read(4);
    return {.index = index, .hertz = index == kAacExplicitRateIndex ? in.Read(24) : AacSamplingRate(index)};
}

void ReadGeneralAudioConfig(BitReader& in, size_t origin, AacSpecificConfig& config) {
    config.frameLengthFlag = in.Flag();
    config.dependsOnCoreCoder = in.Flag();
    if (config.dependsOnCoreCoder) config.coreCoderDelay = in.Read(14);
    config.extensionFlag = in.Flag();
    // Channel configuration 0 means that a program config follows here and lists the channels. It
    // needs the origin for its byte alignment.
    if (config.channelConfiguration == 0) config.programChannels = ReadAacProgramConfig(in, origin).channels;
    if (Contains(kScalableTypes, config.objectType)) in.Skip(3);  // layerNr
    if (!config.extensionFlag) return;

    if (config.objectType == kObjectBsac) in.Skip(5 + 11);  // numOfSubFrame, layer_length
    if (Contains(kTypesWithResilienceFlags, config.objectType)) {
        config.sectionDataResilience = in.Flag();
        config.scaleFactorDataResilience = in.Flag();
        config.spectralDataResilience = in.Flag();
    }
    in.Skip(1);  // extensionFlag3
}

}  // namespace

uint32_t AacSamplingRate(uint32_t index) {
    return index < std::size(kSamplingRates) ? kSamplingRates[index] : 0;
}

// The origin is the bit from which byte alignment is counted, as the config need not start on a
// byte boundary of the reader.
AacProgramConfig ReadAacProgramConfig(BitReader& in, size_t origin) {
    in.Skip(4);  // element_instance_tag
    AacProgramConfig program{.objectType = in.Read(2), .samplingIndex = in.Read(4)};
    const uint32_t front = in.Read(4);
    const uint32_t side = in.Read(4);
    const uint32_t back = in.Read(4);
    const uint32_t lowFrequency = in.Read(2);
    const uint32_t associatedData = in.Read(3);
    const uint32_t coupling = in.Read(4);
    if (in.Flag()) in.Skip(4);  // mono mixdown
    if (in.Flag()) in.Skip(4);  // stereo mixdown
    if (in.Flag()) in.Skip(3);  // matrix mixdown

    for (uint32_t element = 0; element < front + side + back; ++element) {
        // The flag marks a channel pair. One single and one pair in front, a pair at the back and
        // one low-frequency element make 1 + 2 + 2 + 1 = 6 channels.
        program.channels += in.Flag() ? 2 : 1;
        in.Skip(4);  // element tag
    }
    program.channels += lowFrequency;
    // Associated data and coupling elements add no channels. A coupling element takes five bits,
    // the others four.
    in.Skip(4 * lowFrequency + 4 * associatedData + 5 * coupling);

    // 45 bits after the origin, three are skipped. The outer remainder turns 8 into 0 when the
    // position is aligned already.
    in.Skip((8 - (in.Position() - origin) % 8) % 8);
    in.Skip(8 * in.Read(8));  // comment
    return program;
}

AacSpecificConfig ReadAacSpecificConfig(BitReader& in) {
    const size_t origin = in.Position();
    AacSpecificConfig config;
    // The signalled type keeps the first value, while objectType is replaced below when that value
    // announces SBR or PS.
    config.signalledObjectType = config.objectType = ReadObjectType(in);
    config.coreRate = ReadRate(in);
    config.channelConfiguration = in.Read(4);
    config.ps = config.objectType == kAacObjectPs;
    config.sbr = config.objectType == kAacObjectSbr || config.ps;
    if (config.sbr) {
        // With explicit signalling the extension rate comes first and then the type of the core,
        // which decides how the rest is read.
        config.extensionRate = ReadRate(in);
        config.objectType = ReadObjectType(in);
        if (config.objectType == kObjectBsac) in.Skip(4);  // extensionChannelConfiguration
    }
    if (Contains(kGeneralAudioTypes, config.objectType)) ReadGeneralAudioConfig(in, origin, config);
    if (Contains(kTypesWithEpConfig, config.objectType)) config.epConfig = in.Read(2);
    return config;
}

// True when the extension is there, even if its flag says that SBR is absent. The 16 bits asked
// for are the 11 of the sync word and the 5 of the object type; a mismatch leaves the reader
// behind what it has read.
bool ReadAacSyncExtension(BitReader& in, AacSpecificConfig& config) {
    if (config.sbr || in.Remaining() < 16) return false;
    if (in.Read(11) != kSbrSyncExtension || in.Read(5) != kAacObjectSbr) return false;
    config.sbr = in.Flag();
    if (!config.sbr) return true;
    config.extensionRate = ReadRate(in);
    // Eleven bits of sync word and the flag itself make 12.
    if (in.Remaining() >= 12 && in.Read(11) == kPsSyncExtension) config.ps = in.Flag();
    return true;
}

AacSpecificConfig ReadStoredAacConfig(Bytes bytes) {
    BitReader in(bytes);
    AacSpecificConfig config = ReadAacSpecificConfig(in);
    // The result is not needed: the extension is optional, and without it the config stays as
    // read.
    ReadAacSyncExtension(in, config);
    return config;
}

std::optional<uint32_t> AacOutputChannels(const AacSpecificConfig& config) {
    // With PS the coded channel count is not the count that comes out of the decoder, so none is
    // given.
    if (config.ps) return std::nullopt;
    const uint32_t channels =
        config.channelConfiguration == 0 ? config.programChannels : AacChannelCount(config.channelConfiguration);
    return channels != 0 && channels <= kAacMaxProgramChannels ? std::optional(channels) : std::nullopt;
}

}  // namespace KvMetaData

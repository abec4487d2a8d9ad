/*
 * Reads the header of one audio frame at the start of the given bytes and describes the frame in
 * an EsAudioFrame. Each reader first asks for enough bytes to hold the header, then refuses what
 * does not fit its format, and fills in the frame only after its checks. LATM alone carries state
 * from frame to frame: its configuration, which the caller keeps and passes in again. Where a
 * format does not state its bit rate, it is worked out from the frame's length and duration.
 */
#include "streams/analysers/AudioFrames.h"

#include "base/Table.h"
#include "streams/Crc.h"
#include "streams/analysers/Parser.h"
#include "streams/audio/Ac3Header.h"
#include "streams/audio/AdtsHeader.h"
#include "streams/audio/MpegAudioHeader.h"

namespace KvMetaData {
namespace {

constexpr int32_t kAacCeilingKilobits = 640;  // stands in where a frame tells nothing of the rate
constexpr uint32_t kAdtsVariableRate = 0x7FF;
constexpr uint32_t kAdtsLastRateIndex = 11;

constexpr size_t kLatmShortestFrame = 7;
constexpr uint32_t kLatmShortBlockSamples = 960;
constexpr uint32_t kLastPlainAacObject = 3;
constexpr uint32_t kLastShortObjectType = 30;
constexpr uint32_t kRefusedLatmObjects[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 24, 25, 26, 27, 28};

constexpr size_t kDtsHeaderSize = 16;
constexpr uint32_t kDtsSync = 0x7FFE8001;
constexpr uint32_t kDtsSamplingRates[16] = {0,     8000,  16000, 32000, 0,     0,     11025,
                                            22050, 44100, 0,     0,     12000, 24000, 48000};
// Has an entry for each value of the 6-bit field, so the lookup needs no range check; the same
// goes for the 5-bit rate code below.
constexpr uint8_t kDtsChannels[64] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};  // the rest are user-defined
constexpr int32_t kDtsBitRates[32] = {32,   56,   64,   96,   112,  128,  192,  224,  256,  320,  384,
                                      448,  512,  576,  640,  768,  960,  1024, 1152, 1280, 1344, 1408,
                                      1411, 1472, 1536, 1920, 2048, 3072, 3840, -1,   -2,   -3};

using Ac3Crc = UnreflectedCrc<uint16_t, 0x8005>;

int32_t AacKilobits(const EsAudioFrame& frame, uint32_t samples) {
    // Bits in the frame divided by its duration: 512 bytes with 1024 samples at 48000 Hz make
    // 192000 bit/s. The product needs 64 bits, as 8191 bytes at 96000 Hz already give 6290688000.
    return Kilobits(uint64_t{frame.samplingRate} * frame.length * 8 / samples);
}

// Accepts only configurations from which the length, rate and channels of a frame can be told. A
// channelConfiguration of 0, for one, leaves the channels to be described elsewhere.
bool IsAnalysable(const LatmConfig& config) {
    const AacSpecificConfig& audio = config.audio;
    return config.audioMuxVersion == 0 && config.allStreamsSameTimeFraming &&
           config.frameLengthType <= kLatmFixedFrameLength && config.otherDataLenBits / 8 < kLoasMaxFrameSize &&
           audio.objectType <= kLastShortObjectType && !Contains(kRefusedLatmObjects, audio.objectType) &&
           !IsOneOf(audio.coreRate.index, 13, 14) && audio.channelConfiguration != 0 &&
           audio.channelConfiguration <= kAacMaxChannelConfiguration && audio.epConfig < 2;
}

// Stops early once the sum is more than a frame can hold.
size_t ReadPayloadLength(BitReader& in, const LatmConfig& config) {
    if (config.frameLengthType == kLatmFixedFrameLength) return config.frameLength;
    size_t length = 0;
    // A part of 255 means that the length goes on in the next byte, so 255, 255, 10 make 520 for
    // one subframe. `numSubFrames` is one less than their number, hence the "<=".
    for (uint32_t subFrames = 0; subFrames <= config.numSubFrames && length <= kLoasMaxFrameSize;) {
        const uint32_t part = in.Read(8);
        length += part;
        if (part != 0xFF) ++subFrames;
    }
    return length;
}

EsResult ReadAudioMuxElement(Bytes bytes, EsAudioFrame& frame, std::optional<LatmConfig>& config) {
    if (bytes.size() < kLatmShortestFrame) return EsNeedMoreData;
    if (!HasLoasSync(bytes)) return EsNotThisFormat;
    BitReader in(bytes);
    in.Skip(8 * kLoasHeaderSize);
    if (!in.Flag()) {  // useSameStreamMux
        config = ReadStreamMuxConfig(in);
        if (const EsResult result = VerdictOn(in, config && IsAnalysable(*config)); result != EsOk) return result;
    }
    // The frame relies on an earlier configuration, and there is none.
    if (!config) return EsBadArgument;

    const size_t payloadLength = ReadPayloadLength(in, *config);
    in.Skip(config->otherDataLenBits);
    in.AlignToByte();
    if (const EsResult result = VerdictOn(in, payloadLength <= kLoasMaxFrameSize); result != EsOk) return result;

    const AacSpecificConfig& audio = config->audio;
    // The payload has not been skipped, so its length is added to what was read: headers, length
    // bytes and other data. In the stream the payload comes before the other data, but as it is
    // whole bytes, the sum is the same.
    frame = {.format = EsFormat::AacLatm,
             .length = payloadLength + in.Position() / 8,
             .samplingRate = audio.coreRate.hertz,
             .channels = AacChannelCount(audio.channelConfiguration)};
    const uint32_t samples =
        (audio.frameLengthFlag ? kLatmShortBlockSamples : kAacSamplesPerBlock) * (config->numSubFrames + 1);
    // For the higher object types no rate is worked out, and the ceiling stands in.
    frame.bitRate = audio.objectType <= kLastPlainAacObject ? AacKilobits(frame, samples) : kAacCeilingKilobits;
    return EsOk;
}

}  // namespace

EsResult ReadMpegAudioFrame(Bytes bytes, EsAudioFrame& frame) {
    // Indexed by the 2-bit version field of the header, in which 1 is reserved.
    constexpr EsFormat kFormatByVersion[] = {EsFormat::Mpeg25Audio, {}, EsFormat::Mpeg2Audio, EsFormat::Mpeg1Audio};
    if (bytes.size() < kMpegAudioHeaderSize) return EsNeedMoreData;
    const auto header = DecodeMpegAudioHeader(bytes);
    if (!header) return EsNotThisFormat;
    frame = {.format = kFormatByVersion[header->version],
             .length = header->frameLength,
             .samplingRate = header->samplingRate,
             .channels = header->channels,
             .bitRate = header->bitRate,
             .layer = header->layer};
    return EsOk;
}

EsResult ReadAdtsFrame(Bytes bytes, EsAudioFrame& frame) {
    if (bytes.size() < kAdtsHeaderSize) return EsNeedMoreData;
    const auto header = ReadAdtsFields(bytes);
    if (!header || header->fixed.samplingIndex > kAdtsLastRateIndex) return EsNotThisFormat;
    frame = {.format = header->fixed.id ? EsFormat::Mpeg2AacAdts : EsFormat::Mpeg4AacAdts,
             .length = std::max<size_t>(header->frameLength, kAdtsHeaderSize),
             .samplingRate = AacSamplingRate(header->fixed.samplingIndex),
             .channels = AacChannelCount(header->fixed.channelConfiguration)};
    // The field counts from 0: a value of 0 is one block, 3 is four.
    const uint32_t samples = (header->rawDataBlocksMinus1 + 1) * kAacSamplesPerBlock;
    frame.bitRate = header->bufferFullness == kAdtsVariableRate ? kAacCeilingKilobits : AacKilobits(frame, samples);
    return EsOk;
}

EsResult ReadLatmFrame(Bytes bytes, EsAudioFrame& frame, std::optional<LatmConfig>& config) {
    const EsResult result = ReadAudioMuxElement(bytes, frame, config);
    // After any other result, EsNeedMoreData included, the configuration is forgotten. Frames that
    // refer back to it then get EsBadArgument until one brings its own.
    if (result != EsOk) config.reset();
    return result;
}

EsResult ReadAc3Frame(Bytes bytes, EsAudioFrame& frame) {
    if (bytes.size() < kAc3HeaderSize) return EsNeedMoreData;
    const auto header = ParseAc3FamilyHeader(bytes);
    if (!header || header->frameSize < kAc3HeaderSize) return EsNotThisFormat;
    // Unlike the other readers, this one needs the whole frame, because the checksum covers it to
    // the end.
    if (header->frameSize > bytes.size()) return EsNeedMoreData;
    // The range includes the stored checksum, which brings the remainder of an intact frame to 0.
    // The sync word is not covered.
    if (Ac3Crc::Of(bytes.first(header->frameSize).subspan(sizeof kAc3SyncWord)) != 0) return EsNotThisFormat;
    frame = {.format = EsFormat::Ac3,
             .length = header->frameSize,
             .samplingRate = header->samplingRate,
             .channels = header->channels,
             .bitRate = int32_t(header->nominalBitRate)};
    return EsOk;
}

EsResult ReadDtsFrame(Bytes bytes, EsAudioFrame& frame) {
    if (bytes.size() < kDtsHeaderSize) return EsNeedMoreData;
    BitReader in(bytes);
    // Without the sync word the flag is not read, and the fields below come out one bit off. That
    // does not matter, as such a frame is refused after them.
    const bool isNormalFrame = in.Read(32) == kDtsSync && in.Flag();
    in.Skip(5 + 1);  // SHORT, CPF
    const uint32_t blocksMinus1 = in.Read(7);
    const uint32_t sizeMinus1 = in.Read(14);
    const uint32_t channelMode = in.Read(6);
    const uint32_t samplingCode = in.Read(4);
    const uint32_t rateCode = in.Read(5);
    const bool fixedBit = in.Flag();
    in.Skip(4 + 3 + 1 + 1);  // DYNF to HDCD, EXT_AUDIO_ID, EXT_AUDIO, ASPF
    const uint32_t lowFrequencyCode = in.Read(2);
    // The fields up to here take 87 bits, well within the 16 bytes asked for, so they can all be
    // read before this one check. The two limits mean at least 6 blocks and 96 bytes, since both
    // fields hold one less than the real number.
    if (!isNormalFrame || blocksMinus1 < 5 || sizeMinus1 < 95 || samplingCode == 0 || fixedBit ||
        lowFrequencyCode == 3) {
        return EsNotThisFormat;
    }
    frame = {.format = EsFormat::Dts,
             .length = sizeMinus1 + 1,
             .samplingRate = kDtsSamplingRates[samplingCode],
             .channels = kDtsChannels[channelMode],
             .bitRate = kDtsBitRates[rateCode]};
    return EsOk;
}

}  // namespace KvMetaData

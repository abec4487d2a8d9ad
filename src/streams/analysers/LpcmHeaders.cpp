/*
 * Unpacks the headers of three linear PCM kinds and tests whether two payloads of a DVD or HD DVD
 * stream belong together. Each parser clears its record, reads the fields in bit order and derives
 * rate, channels and sample size, refusing values that its kind does not allow. DVD and HD DVD
 * share the start of their layout and the derivation, while HDMV is recognised by a payload size
 * that must match its format. The two checks expect headers that were parsed with success, as they
 * calculate with the derived format.
 */
#include "streams/analysers/LpcmHeaders.h"

#include "base/BitReader.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kBaseRate = 48000;
constexpr uint32_t kFramesPerGroup = 20;
constexpr size_t kPointerEnd = 3;  // the access-unit pointer counts from its own last byte

// Channels as carried: an odd number is padded to the next even one, so code 1, mono, occupies 2.
// In these tables 0 stands for a code that is not accepted.
constexpr uint32_t kHdmvChannels[16] = {0, 2, 0, 2, 4, 4, 4, 4, 6, 6, 8, 8};
constexpr uint32_t kHdmvRates[16] = {0, 48000, 0, 0, 96000, 192000};
constexpr uint32_t kHdmvBits[4] = {0, 16, 20, 24};
constexpr uint32_t kHdmvPayloadsPerSecond = 200;

// Takes 34 bits, so the caller goes on in the middle of the fifth byte with the same reader.
void ReadPayloadLayout(BitReader& in, LpcmDvdHeader& header) {
    header.subStreamId = in.Read(8);
    header.frameHeaders = in.Read(8);
    header.firstAccessUnit = in.Read(16);
    header.emphasis = in.Flag();
    header.mute = in.Flag();
}

// maxSamplingCode is the one limit that differs: 1 allows up to 96000 Hz, 2 up to 192000 Hz.
// Sampling code 1 with quantization 1 gives 48000 << 1 = 96000 Hz and 16 + 4 = 20 bits.
EsResult DeriveFormat(LpcmDvdHeader& header, uint32_t maxSamplingCode) {
    const bool isLpcmSubStream = (header.subStreamId & 0xF8) == 0xA0;
    if (!isLpcmSubStream || header.quantization > 2 || header.samplingCode > maxSamplingCode ||
        header.channelsMinus1 > 7) {
        return EsNotThisFormat;
    }
    header.format = {.samplingRate = kBaseRate << header.samplingCode,
                     .channels = header.channelsMinus1 + 1,
                     .bitsPerSample = 16 + 4 * header.quantization};
    return EsOk;
}

// Whether the second payload's first access unit begins where the frames announced by the first one end.
template <typename Header>
bool AccessUnitsJoin(const Header& first, const Header& second, size_t firstPayloadSize, uint32_t samplesPerFrame) {
    if (first.frameHeaders == 0 || second.frameHeaders == 0) return false;
    // The pointer value when audio follows the header directly: 7 - 3 = 4 for DVD, 9 - 3 = 6 for
    // HD DVD.
    constexpr int64_t kAudioStart = Header::kSize - kPointerEnd;
    const LpcmFormat& format = first.format;
    // DVD with 16-bit stereo at 48000 Hz has 4 * 80 = 320 bytes per frame, so 7 frames announce
    // 2240. A payload of 2013 bytes, header included, with pointer 4 holds 2013 - 4 - 3 = 2006 of
    // them. The other 234 open the second payload, whose pointer must be 4 + 234 = 238. The
    // arithmetic is signed, as a pointer beyond the payload makes the available size negative.
    const int64_t announced = int64_t{format.bitsPerSample * format.channels / 8} * (format.samplingRate / kBaseRate) *
                              first.frameHeaders * samplesPerFrame;
    const int64_t available = int64_t(firstPayloadSize) - first.firstAccessUnit - int64_t{kPointerEnd};
    if (announced <= available) return second.firstAccessUnit == kAudioStart;
    return announced - available == second.firstAccessUnit - kAudioStart ||
           (first.firstAccessUnit == kAudioStart && second.firstAccessUnit == kAudioStart);
}

bool FrameNumbersFollow(const LpcmDvdHeader& first, const LpcmDvdHeader& second) {
    // Numbers run from 0 to 19: 18 with 6 frames is followed by 24 - 20 = 4.
    const uint32_t next = first.frameNumber + first.frameHeaders;
    return (next >= kFramesPerGroup ? next - kFramesPerGroup : next) == second.frameNumber;
}

}  // namespace

EsResult ParseLpcmDvdHeader(Bytes bytes, LpcmDvdHeader& header) {
    header = {};
    if (bytes.size() < LpcmDvdHeader::kSize) return EsNeedMoreData;
    BitReader in(bytes);
    ReadPayloadLayout(in, header);
    uint32_t reserved = in.Read(1);
    header.frameNumber = in.Read(5);
    header.quantization = in.Read(2);
    header.samplingCode = in.Read(2);
    reserved |= in.Read(1);
    header.channelsMinus1 = in.Read(3);
    header.dynamicRangeControl = in.Read(8);
    // Reserved bits are gathered during the read and judged here, so the record is filled in,
    // apart from its format, even when it is refused.
    return reserved == 0 ? DeriveFormat(header, 1) : EsNotThisFormat;
}

EsResult ParseLpcmHdDvdHeader(Bytes bytes, LpcmHdDvdHeader& header) {
    header = {};
    if (bytes.size() < LpcmHdDvdHeader::kSize) return EsNeedMoreData;
    BitReader in(bytes);
    ReadPayloadLayout(in, header);
    header.frameNumber = in.Read(5);
    header.quantization = in.Read(2);
    header.samplingCode = in.Read(3);
    header.channelsMinus1 = in.Read(4);
    header.dynamicRangeControl = in.Read(8);
    uint32_t reserved = in.Read(3);
    header.downMixCodeValid = in.Flag();
    header.downMixCode = in.Read(4);
    reserved |= in.Read(3);
    header.channelAssignment = in.Read(5);
    return reserved == 0 ? DeriveFormat(header, 2) : EsNotThisFormat;
}

EsResult ParseLpcmHdmvHeader(Bytes bytes, LpcmHdmvHeader& header) {
    header = {};
    if (bytes.size() < LpcmHdmvHeader::kSize) return EsNeedMoreData;
    BitReader in(bytes);
    header.payloadSize = in.Read(16);
    header.channelAssignment = in.Read(4);
    header.samplingCode = in.Read(4);
    header.bitsCode = in.Read(2);
    header.startFlag = in.Flag();

    const LpcmFormat format{.samplingRate = kHdmvRates[header.samplingCode],
                            .channels = kHdmvChannels[header.channelAssignment],
                            .bitsPerSample = kHdmvBits[header.bitsCode]};
    const uint32_t bytesPerSample = (format.bitsPerSample + 7) / 8;
    // Stereo at 48000 Hz gives 2 * 48000 / 200 = 480 samples per payload: 960 bytes with 16 bits,
    // 1440 with 20 or 24, as 20 bits are padded to 3 bytes.
    const uint32_t expectedSize = format.channels * format.samplingRate / kHdmvPayloadsPerSecond * bytesPerSample;
    const bool exceedsDiscRate = format.channels == 8 && format.samplingRate == 192000;
    // A code without a table value makes the expected size 0, which must not match a payload size
    // of 0.
    if (expectedSize == 0 || expectedSize != header.payloadSize || exceedsDiscRate) return EsNotThisFormat;
    header.format = format;
    return EsOk;
}

EsResult CheckLpcmDvdHeaders(const LpcmDvdHeader& first, const LpcmDvdHeader& second, size_t firstPayloadSize) {
    constexpr uint32_t kSamplesPerFrame = kBaseRate / 600;
    // DVD streams may leave the frame number at 0 throughout; the HD DVD check makes no such
    // exception.
    const bool unnumbered = first.frameNumber == 0 && second.frameNumber == 0;
    const bool follows = AccessUnitsJoin(first, second, firstPayloadSize, kSamplesPerFrame) &&
                         (FrameNumbersFollow(first, second) || unnumbered);
    return follows ? EsOk : EsNotThisFormat;
}

EsResult CheckLpcmHdDvdHeaders(const LpcmHdDvdHeader& first, const LpcmHdDvdHeader& second, size_t firstPayloadSize) {
    // Half as many as for DVD: 40 samples at the base rate, which AccessUnitsJoin scales up for
    // higher rates.
    constexpr uint32_t kSamplesPerFrame = kBaseRate / 1200;
    const bool follows =
        AccessUnitsJoin(first, second, firstPayloadSize, kSamplesPerFrame) && FrameNumbersFollow(first, second);
    return follows ? EsOk : EsNotThisFormat;
}

}  // namespace KvMetaData

/*
 * Turns the four header bytes of an MPEG audio frame into its properties and computes from them
 * where the next frame begins. The parser does the bit work with the tables below, and
 * DecodeMpegAudioHeader wraps it in an optional. StartsMpegAudioRun then hops from header to
 * header by frame length, because a sync pattern alone also turns up by chance in other data. No
 * state is kept between calls.
 */
#include "streams/audio/MpegAudioHeader.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kSingleChannelMode = 3;
constexpr int kFramesInARun = 3;

// By layer and bit-rate index; 0 stands for the free format and for the forbidden index.
constexpr uint16_t kMpeg1BitRates[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
constexpr uint16_t kMpeg2BitRates[3][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

// By version field and rate index.
constexpr uint32_t kSamplingRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

// Only Layer III halves its frame for MPEG-2 and MPEG-2.5; Layer II keeps 1152 samples in each
// version.
uint32_t SamplesPerChannel(const MpegAudioFrameHeader& header) {
    if (header.layer == 1) return 384;
    return header.layer == 3 && header.version != kMpegAudioVersion1 ? 576 : 1152;
}

uint16_t FrameLength(const MpegAudioFrameHeader& header, uint32_t padding) {
    const uint32_t slotSize = header.layer == 1 ? 4 : 1;
    const uint32_t bytes = SamplesPerChannel(header) / 8 * header.bitRate * 1000 / header.samplingRate;
    return uint16_t((bytes / slotSize + padding) * slotSize);
}

}  // namespace

uint32_t MpegAudioSamplingRate(uint32_t version, uint32_t rateIndex) {
    // The masks let callers pass a header byte that is merely shifted, with higher bits still in
    // it.
    return kSamplingRates[version & 3][rateIndex & 3];
}

bool ParseMpegAudioFrameHeader(Bytes bytes, MpegAudioFrameHeader& header) {
    if (bytes.size() < kMpegAudioHeaderSize || bytes[0] != kMpegAudioSyncByte || (bytes[1] & 0xE0) != 0xE0) return true;

    // Without a sync pattern the caller's header stays as it was; from here on, even a refused
    // header has some fields filled in.
    header = {};
    header.version = (bytes[1] >> 3) & 3;
    // The field counts backwards: 3 is Layer I, 1 is Layer III, and the reserved 0 becomes 4,
    // which is refused below before it can index a table.
    header.layer = uint8_t(4 - ((bytes[1] >> 1) & 3));
    header.protectionBit = bytes[1] & 1;
    header.samplingRate = MpegAudioSamplingRate(header.version, bytes[2] >> 2);
    if (header.layer > 3 || header.samplingRate == 0) return true;

    const auto& bitRates = header.version == kMpegAudioVersion1 ? kMpeg1BitRates : kMpeg2BitRates;
    header.bitRate = bitRates[header.layer - 1][bytes[2] >> 4];
    header.channels = bytes[3] >> 6 == kSingleChannelMode ? 1 : 2;
    header.samples = uint16_t(header.channels * SamplesPerChannel(header));
    // Leaves frameLength at 0, which would keep a walk on the same spot; hence the refusal.
    if (header.bitRate == 0) return true;

    header.frameLength = FrameLength(header, (bytes[2] >> 1) & 1);
    return false;
}

std::optional<MpegAudioFrameHeader> DecodeMpegAudioHeader(Bytes bytes) {
    MpegAudioFrameHeader header;
    if (ParseMpegAudioFrameHeader(bytes, header)) return std::nullopt;
    return header;
}

bool StartsMpegAudioRun(Bytes bytes) {
    const auto first = DecodeMpegAudioHeader(bytes);
    if (!first) return false;
    size_t offset = first->frameLength;
    // The first frame is already counted, so two hops are made. The third frame's body may lie
    // beyond the bytes.
    for (int frames = 1; frames < kFramesInARun; ++frames) {
        if (offset >= bytes.size()) return false;
        const auto next = DecodeMpegAudioHeader(bytes.subspan(offset));
        if (!next || !IsSameMpegAudioStream(*first, *next)) return false;
        offset += next->frameLength;
    }
    return true;
}

}  // namespace KvMetaData

/*
 * Works out rate, channels, bit rate and duration of raw AAC from its headers, without decoding
 * any audio. ADIF states its figures once at the start, so they are read straight from there. For
 * ADTS and LOAS a run of frames that confirm each other is located first, then frames are walked
 * by their stated lengths until the budget is spent or a header does not fit. The averages of that
 * walk are then stretched over the given stream size. An empty result means that the framing was
 * not recognised or is not one that can be measured this way.
 */
#include "streams/audio/AacStream.h"

#include <cmath>

#include "streams/audio/AdtsHeader.h"
#include "streams/audio/LatmConfig.h"
#include "streams/audio/TagBounds.h"

namespace KvMetaData {
namespace {

using namespace std::chrono_literals;

// An input shorter than this is not taken for ADIF, even when it begins with the mark.
constexpr size_t kAdifHeaderSize = 64;

constexpr uint8_t kAdtsSyncByte = 0xFF;
constexpr int kFramesInAnAdtsRun = 3;
// The most bytes needed to see three headers in a row: two frames of the greatest 13-bit length,
// 8191, and the third header alone, which makes 2 * 8191 + 7 = 16389.
constexpr size_t kLongestAdtsRun = (kFramesInAnAdtsRun - 1) * 0x1FFF + kAdtsHeaderSize;

constexpr size_t kLoasSyncReach = 1024;
constexpr uint32_t kLastLatmObjectType = 4;

// A length of 0 is refused because the callers step forward by it and would otherwise meet the
// same header again and again.
std::optional<AdtsHeader> ParseAdtsFrameOf(const AdtsHeader& first, Bytes bytes) {
    const auto header = ParseAdtsHeader(bytes);
    return header && header->frameLength != 0 && IsSameAdtsStream(*header, first) ? header : std::nullopt;
}

// Three headers, each lying where the one before says its frame ends, must share their fixed part.
// With lengths of 400 and 410 they are looked for at 0, 400 and 810. This weeds out sync patterns
// that occur by chance within audio data. The first pass compares the first header with itself, so
// there it tests only the length.
bool StartsAdtsRun(Bytes bytes) {
    const auto first = ParseAdtsHeader(bytes);
    for (int frames = 0; first && frames < kFramesInAnAdtsRun; ++frames) {
        const auto header = ParseAdtsFrameOf(*first, bytes);
        if (!header) return false;
        bytes = Slice(bytes, header->frameLength);
    }
    return first.has_value();
}

// Accepts the first offset whose frame is followed directly by another sync word. For a length of
// 200 the next frame is due at 203, so 206 bytes are requested. A stream of a single frame is
// therefore not recognised.
std::optional<uint64_t> FindLoasFrames(StreamWindow& window) {
    for (uint64_t at = 0; at + 1 < kLoasSyncReach; ++at) {
        const auto length = ParseLoasHeader(window.From(at, kLoasHeaderSize));
        const size_t next = kLoasHeaderSize + length.value_or(0);
        if (length && HasLoasSync(Slice(window.From(at, next + kLoasHeaderSize), next))) return at;
    }
    return std::nullopt;
}

// One sub-frame of plain AAC to a frame, at a rate from the table.
bool IsSimple(const LatmConfig& config) {
    // AnalyseLatm counts every LOAS frame as one AAC frame, so a configuration with more
    // sub-frames would falsify its bit rate. An explicitly written rate has index 15, for which
    // the table gives 0, and is refused too.
    const AacSpecificConfig& audio = config.audio;
    return config.numSubFrames == 0 &&
           (config.allStreamsSameTimeFraming || config.frameLengthType != kLatmVariableFrameLength) &&
           audio.objectType >= 1 && audio.objectType <= kLastLatmObjectType &&
           audio.channelConfiguration <= kAacMaxChannelConfiguration && AacSamplingRate(audio.OutputRate().index) != 0;
}

// A program's own layout counts when it has as many channels as one of the configurations.
uint32_t ChannelsOf(const AacSpecificConfig& audio) {
    if (audio.channelConfiguration != 0) return AacChannelCount(audio.channelConfiguration);
    return audio.programChannels <= 6 || audio.programChannels == 8 ? audio.programChannels : 0;
}

}  // namespace

ScanBudget AdtsBudget(bool thorough) {
    return thorough ? ScanBudget{} : ScanBudget{.bytes = MiB - kAdtsHeaderSize, .time = 500ms};
}

ScanBudget LatmBudget(bool thorough) {
    return thorough ? ScanBudget{} : ScanBudget{.frames = 430};
}

std::optional<AacStream> AnalyseAdif(StreamWindow& window, uint64_t streamSize) {
    const Bytes header = window.At(0, kAdifHeaderSize);
    if (header.size() < kAdifHeaderSize || !StartsWith(header, "ADIF")) return std::nullopt;
    BitReader in(header.subspan(4));
    // Optional fields shift all that follow, so each has to be skipped exactly when its flag says
    // that it is there.
    if (in.Flag()) in.Skip(72);  // copyright_id
    in.Skip(2);                  // original_copy, home
    const bool variableRate = in.Flag();
    const uint32_t bitRate = in.Read(23);
    in.Skip(4);                      // num_program_config_elements
    if (!variableRate) in.Skip(20);  // adif_buffer_fullness
    // Only the first program element is read, and it speaks for the whole file. The reader begins
    // a whole number of bytes into the header, so alignment counted from its own start falls on
    // the same boundaries.
    const AacProgramConfig program = ReadAacProgramConfig(in, 0);
    const uint32_t samplingRate = AacSamplingRate(program.samplingIndex);
    if (samplingRate == 0) return std::nullopt;
    // With 1,000,000 bytes at 128,000 bit/s this gives 62.5 seconds.
    return AacStream{.samplingRate = samplingRate,
                     .channels = program.channels,
                     .bitRate = double(bitRate),
                     .seconds = bitRate > 0 ? double(streamSize) * 8 / bitRate : 0};
}

std::optional<AacStream> AnalyseAdts(StreamWindow& window, uint64_t streamSize, const ScanBudget& budget) {
    const auto audioStart = FindEndOfLeadingTags(window.Stream(), streamSize);
    const auto start =
        audioStart ? window.Find(*audioStart, streamSize, kAdtsSyncByte, kLongestAdtsRun, StartsAdtsRun) : std::nullopt;
    const auto first = start ? ParseAdtsHeader(window.From(*start, kAdtsHeaderSize)) : std::nullopt;
    if (!first) return std::nullopt;

    uint64_t blocks = 0;
    uint64_t bytes = 0;
    // Raw data blocks are counted rather than frames, because one ADTS frame holds one to four of
    // them and each stands for 1024 samples. A header that does not match ends the walk, and what
    // was counted up to there is used.
    for (const ScanMeter meter(budget); !meter.IsSpent(blocks, bytes);) {
        const auto header = ParseAdtsFrameOf(*first, window.From(*start + bytes, kAdtsHeaderSize));
        if (!header) break;
        blocks += header->rawDataBlocksMinus1 + 1;
        bytes += header->frameLength;
    }
    // Past this point bytes is above 0 as well, so the division below is defined.
    if (blocks == 0) return std::nullopt;

    const auto audioSize = double(streamSize - *start);
    // If 100 blocks took 40,000 bytes, then 1,000,000 bytes hold 2500 blocks, or about 58 seconds
    // at 44.1 kHz. The lower bound matters when the last frame states a length beyond the end of
    // the audio: the estimate must not fall below the blocks already seen.
    const double allBlocks = std::max(double(blocks), std::floor(audioSize * double(blocks) / double(bytes)));
    // Cannot be 0, since ParseAdtsHeader refuses unknown rate indices.
    const uint32_t samplingRate = AacSamplingRate(first->fixed.samplingIndex);
    const double seconds = allBlocks * kAacSamplesPerBlock / samplingRate;
    return AacStream{.samplingRate = samplingRate,
                     .channels = AacChannelCount(first->fixed.channelConfiguration),
                     .bitRate = audioSize * 8 / seconds,
                     .seconds = seconds};
}

std::optional<AacStream> AnalyseLatm(StreamWindow& window, uint64_t streamSize, const ScanBudget& budget) {
    const auto start = FindLoasFrames(window);
    if (!start) return std::nullopt;

    std::optional<LatmConfig> config;
    uint64_t frames = 0;
    uint64_t bytes = 0;
    for (const ScanMeter meter(budget); !meter.IsSpent(frames, bytes); ++frames) {
        const auto length = ParseLoasHeader(window.From(*start + bytes, kLoasHeaderSize));
        if (!length) break;
        // Frames that reuse an earlier configuration may come before the first one that carries
        // its own. They count towards the average, and the search for a configuration goes on.
        // Once one is found, later ones are not read.
        if (!config) {
            BitReader in(window.At(*start + bytes + kLoasHeaderSize, *length));
            const bool useSameStreamMux = in.Flag();
            if (!useSameStreamMux) config = ReadStreamMuxConfig(in);
            if (!useSameStreamMux && !(config && IsSimple(*config))) return std::nullopt;
        }
        bytes += kLoasHeaderSize + *length;
    }
    // A configuration is kept only in a pass that goes on to count its frame, so frames and bytes
    // are both above 0 from here.
    if (!config) return std::nullopt;

    const AacSpecificConfig& audio = config->audio;
    const bool upsampled = audio.OutputRate().index != audio.coreRate.index;
    // With SBR at double rate a frame yields 2048 output samples instead of 1024. For a 24 kHz
    // core and 48 kHz output that is 48000 / 2048 = 23.4375 frames a second, the same as 24000 /
    // 1024. If the frames average 300 bytes, the bit rate is 56,250.
    const double framesPerSecond = double(audio.OutputRate().hertz) / (kAacSamplesPerBlock * (upsampled ? 2 : 1));
    const double bitRate = double(bytes) * 8 / double(frames) * framesPerSecond;
    return AacStream{.samplingRate = audio.OutputRate().hertz,
                     .channels = ChannelsOf(audio),
                     .bitRate = bitRate,
                     .seconds = double(streamSize) * 8 / bitRate};
}

}  // namespace KvMetaData

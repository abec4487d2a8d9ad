// Recognises an elementary stream from payload that arrives in pieces: feed it until it locks, then ask what it found.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Bytes.h"
#include "streams/analysers/EsResult.h"

namespace KvMetaData {

enum class EsAnalyzerKind : uint32_t {
    AnyVideo = 1,  // MPEG-1/2, H.264, MPEG-4 Part 2 or HEVC
    Mpeg12Video,
    Mpeg4Visual,
    Avc,
    Vc1,
    Hevc,
    AnyAudio,  // MPEG audio, ADTS or LATM
    MpegAudio,
    AacAdts,
    AacLatm,
    Ac3,
    Dts,
};

enum class EsMediaKind : uint32_t { Unknown = 0, Video = 1, Audio = 2 };

enum class EsFormat : uint32_t {
    Unknown = 0,
    Mpeg1Video = 1,
    Mpeg2Video,
    Mpeg4Visual,
    Avc,
    Vc1,
    Hevc,
    Mpeg1Audio = 512,
    Mpeg2Audio,
    Mpeg25Audio,
    Mpeg2AacAdts,
    Mpeg4AacAdts,
    AacLatm,
    Ac3,  // Enhanced AC-3 too
    Dts,
};

enum class EsAspectKind : uint32_t { Display = 0, Sample = 1 };

enum class EsEvent : uint32_t { IntraPicture = 0, AvcSps = 1, HevcVps = 2, HevcSps = 3 };

/// What is known of a stream. Fields that its format does not give stay 0.
struct EsStreamInfo {
    uint32_t headerSize = 0;  // of this record
    EsMediaKind mediaKind = EsMediaKind::Unknown;
    EsFormat format = EsFormat::Unknown;
    uint32_t widthOrSamplingRate = 0;  // the coded width, before cropping
    uint32_t heightOrChannels = 0;
    int32_t aspectX = 0;
    int32_t aspectY = 0;
    EsAspectKind aspectKind = EsAspectKind::Display;
    uint32_t cropLeft = 0;
    uint32_t cropRight = 0;
    uint32_t cropTop = 0;
    uint32_t cropBottom = 0;
    uint32_t frameRateNumerator = 0;
    uint32_t frameRateDenominator = 0;
    int32_t bitRate = 0;  // kbit/s; DTS has -1 for an open, -2 for a variable and -3 for a lossless rate
    uint32_t profile = 0;
    uint32_t level = 0;  // MPEG audio: the layer
    uint32_t progressiveSequence = 0;
    uint32_t extraDataSize = 0;

    bool operator==(const EsStreamInfo&) const = default;
};

/// A callback that returns true is not called again.
using EsFrameCallback = std::function<bool(Bytes frame)>;
using EsEventCallback = std::function<bool(EsEvent)>;

struct EsAnalyzerConfig {
    EsAnalyzerKind kind{};
    uint32_t maxBufferedBytes = 0;
    EsFrameCallback onFrame = nullptr;  // not with AnyVideo or AnyAudio
    EsEventCallback onEvent = nullptr;
};

class EsAnalyzer;

void EsAnalyzerDestroy(EsAnalyzer* analyzer);

struct EsAnalyzerDeleter {
    void operator()(EsAnalyzer* analyzer) const { EsAnalyzerDestroy(analyzer); }
};
using EsAnalyzerPtr = std::unique_ptr<EsAnalyzer, EsAnalyzerDeleter>;

/// Null for an unknown kind or a frame callback that the kind does not allow.
EsAnalyzerPtr EsAnalyzerCreate(const EsAnalyzerConfig& config);

/// Runs the frames that `data` completes through the parsers. With `locked` it stops at the frame that settles the
/// format and says so; without, it consumes every frame.
EsResult EsAnalyzerFeed(EsAnalyzer& analyzer, Bytes data, bool* locked);

/// Both answer EsBadArgument before the first frame and EsNeedMoreData until the lock.
/// The size is that of the record plus the extra data: the stream's sequence-level headers as they were fed.
EsResult EsAnalyzerGetInfoSize(const EsAnalyzer& analyzer, uint32_t& size);
EsResult EsAnalyzerGetInfo(const EsAnalyzer& analyzer, EsStreamInfo& info, ByteVector& extraData);

}  // namespace KvMetaData

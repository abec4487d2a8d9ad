// What a caller says about a track that it wants to write: a record for each codec. All bytes are copied.
#pragma once

#include <variant>

#include "mp4container/Tracks.h"

namespace KvMetaData::Mp4 {

namespace Codec {

struct Mpeg4Visual {
    Bytes config;
};

struct Avc {
    uint8_t lengthSize = 4;
    uint8_t spsCount = 1;
    uint8_t ppsCount = 1;
    Bytes sequenceSets;  // each after its 16-bit length, like the picture sets
    Bytes pictureSets;
};

struct Aac {
    Bytes config;
    uint32_t profileValue = 0;  // for the profile box
};

struct Amr {
    enum class Variant { NarrowBand, WideBand, WideBandPlus } variant{};
    AmrConfig config;
};

struct Subpicture {
    Bytes config;
};

struct MpegAudio {};

struct MotionJpeg {
    enum class Variant { Plain, A, B } variant{};
    bool interlaced = false;
    bool topFieldStoredFirst = false;
    bool topFieldShownFirst = false;
};

/// Big-endian 16-bit samples.
struct Pcm {};

struct Mpeg1Video {
    Bytes config;
};

struct Mpeg2Video {
    Bytes config;
    uint8_t profileAndLevel = 0;
};

struct Dts {
    enum class Variant { Core, HighResolution, Lossless, Express } variant{};
    DtsConfig config;
};

struct Alac {
    AlacConfig config;
    ChannelLayout layout;  // for more than two channels
};

struct Hevc {
    uint8_t lengthSize = 4;
    std::vector<Bytes> videoSets;
    std::vector<Bytes> sequenceSets;
    std::vector<Bytes> pictureSets;
};

struct TimedText {};

}  // namespace Codec

/// H.263, AC-3, VC-1 and E-AC-3 need nothing but their configuration box.
using CodecParams =
    std::variant<Codec::Mpeg4Visual, Codec::Avc, H263Config, Codec::Aac, Codec::Amr, Codec::Subpicture, Ac3Config,
                 Vc1Config, Codec::MpegAudio, Codec::MotionJpeg, Codec::Pcm, Eac3Config, Codec::Mpeg1Video,
                 Codec::Mpeg2Video, Codec::Dts, Codec::Alac, Codec::Hevc, Codec::TimedText>;

struct TrackParams {
    CodecParams codec;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t channels = 2;
    TrackSetup setup;
};

}  // namespace KvMetaData::Mp4

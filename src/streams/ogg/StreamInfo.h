// The logical streams that are known in an Ogg file, and what their first packets say.
#pragma once

#include <optional>
#include <variant>

#include "base/Bytes.h"
#include "base/FourCc.h"

namespace KvMetaData {

/// Times count in units of 100 ns.
inline constexpr int64_t kOggTicksPerSecond = 10'000'000;

inline constexpr std::string_view kVorbisIdentificationSignature = "\x01vorbis";
inline constexpr std::string_view kVorbisCommentSignature = "\x03vorbis";
inline constexpr std::string_view kTheoraCommentSignature = "\x81theora";

/// What the stream headers of the OGM convention share.
struct OggOgmInfo {
    FourCC subtype;
    int64_t timeUnit;
    int64_t samplesPerUnit;
    uint32_t defaultLength;
    uint32_t bitsPerSample;
};

struct OggOgmAudioInfo : OggOgmInfo {
    uint16_t formatTag;
    uint32_t channels;
    uint32_t blockAlign;
    uint32_t bytesPerSecond;
};

struct OggOgmVideoInfo : OggOgmInfo {
    uint32_t width;
    uint32_t height;
};

struct OggOgmTextInfo {
    FourCC subtype;
};

struct OggVorbisInfo {
    uint32_t channels;
    uint32_t sampleRate;
    int32_t maximumBitRate;
    int32_t nominalBitRate;
    int32_t minimumBitRate;
};

struct OggTheoraInfo {
    std::array<uint8_t, 3> version;
    uint32_t frameWidth;
    uint32_t frameHeight;
    uint32_t pictureWidth;
    uint32_t pictureHeight;
    uint32_t pictureX;
    uint32_t pictureY;
    uint32_t frameRateNumerator;
    uint32_t frameRateDenominator;
    uint32_t aspectNumerator;
    uint32_t aspectDenominator;
    uint32_t colourSpace;
    uint32_t nominalBitRate;
};

struct OggFlacInfo {
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitsPerSample;
};

enum class OggStreamKind { None, OgmAudio, OgmVideo, OgmText, Vorbis, Theora, Flac };

struct OggStreamInfo {
    /// The alternatives stand in the order of `OggStreamKind`.
    std::variant<std::monostate, OggOgmAudioInfo, OggOgmVideoInfo, OggOgmTextInfo, OggVorbisInfo, OggTheoraInfo,
                 OggFlacInfo>
        codec;
    uint32_t serial = 0;
    /// 0 while headers are being collected (FLAC: its sample count), then -1, then the last one in the input.
    int64_t lastGranule = 0;
    /// Theora's granule positions hold the number of a key frame above this many bits of frames since; else 0.
    uint32_t granuleShift = 0;
    /// The time of a granule is their quotient. Both are above 0.
    int64_t timeNumerator = 0;
    int64_t timeDenominator = 0;

    /// Whole packets, with their type bytes; empty until they have arrived.
    ByteVector identificationHeader;
    ByteVector commentHeader;
    ByteVector setupHeader;

    OggStreamKind Kind() const { return OggStreamKind(codec.index()); }
    bool IsVideo() const { return Kind() == OggStreamKind::OgmVideo || Kind() == OggStreamKind::Theora; }
    /// The comment packet from "vorbis" or "theora" on.
    Bytes Comment() const { return Slice(commentHeader, 1); }

    int64_t FramesSinceKeyFrame(int64_t granule) const { return granule & ((int64_t(1) << granuleShift) - 1); }
    /// The frames or samples that a granule position counts.
    int64_t UnitsOf(int64_t granule) const { return (granule >> granuleShift) + FramesSinceKeyFrame(granule); }
};

/// Whether the packet claims to be the first of a known kind of stream.
bool IsOggIdentificationHeader(Bytes packet);
/// Nothing when the header is unknown, is cut short or gives no time base.
std::optional<OggStreamInfo> ParseOggIdentificationHeader(Bytes packet);

}  // namespace KvMetaData

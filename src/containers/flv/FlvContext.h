// The records of the FLV reader. All times count 100-nanosecond ticks.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "containers/flv/FlvFile.h"

namespace KvMetaData {

inline constexpr double kFlvTicksPerSecond = 10'000'000;
/// How far the reader looks into a file for its streams and their rhythm.
inline constexpr int kFlvProbeTagCount = 32;

/// Counts the tags that a look for the streams reads. The first script with an XMP packet is free: writing XMP puts
/// one in front of the media, and that must not push the media out of reach.
class FlvProbeBudget {
public:
    bool IsLeft() const { return m_spent < kFlvProbeTagCount; }

    /// `position` is that of the tag's header.
    void Spend(FlvFile& file, uint64_t position, bool isScript) {
        if (!m_passedXmpPacket && isScript && file.HoldsXmpPacket(position)) {
            m_passedXmpPacket = true;
        } else {
            ++m_spent;
        }
    }

private:
    int m_spent = 0;
    bool m_passedXmpPacket = false;
};

enum class FlvStatus {
    Ok = 0,
    EndOfData = 1,
    NoStream = 2,
    NotFlv = 4,
    ReadFailed = 5,
    OutOfMemory = 6,
    StoppedByHandler = 7,
    NoTagBoundary = 8,
};

enum class FlvTagKind { Other, Video, Audio, Script };
enum class FlvVideoCodec : uint8_t { None = 0, SorensonH263 = 2, Vp6 = 4, Vp6Alpha = 5, Avc = 7 };
enum class FlvSoundFormat : uint8_t { Pcm = 0, Adpcm = 1, Mp3 = 2, LittleEndianPcm = 3, Aac = 10 };

/// The frame type of a video tag that holds a command instead of a picture.
inline constexpr uint32_t kFlvCommandFrame = 5;

struct FlvPictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct FlvSoundParameters {
    uint32_t samplingRate = 0;
    uint32_t sampleSize = 0;
    uint32_t channels = 0;
};

struct FlvTagInfo {
    FlvTagKind kind = FlvTagKind::Other;
    uint64_t time = 0;
    uint32_t compositionOffset = 0;
    uint32_t dataSize = 0;
    bool sequenceHeader = false;
    /// Without the codec fields in front of it.
    uint32_t payloadSize = 0;

    FlvVideoCodec videoCodec{};
    uint32_t frameType = 0;
    FlvPictureSize picture;

    FlvSoundFormat soundFormat{};
    FlvSoundParameters sound;

    uint64_t PresentationTime() const { return time + compositionOffset; }
    bool IsFrame() const { return !sequenceHeader && frameType != kFlvCommandFrame; }
};

class FlvPacketHandler {
public:
    /// Declining saves reading the payload; `OnPacket` then gets no bytes.
    virtual bool WantsPayload(const FlvTagInfo&) const { return true; }
    /// False stops the walk. The payload is valid only during the call.
    virtual bool OnPacket(const FlvTagInfo& tag, Bytes payload) = 0;

protected:
    ~FlvPacketHandler() = default;
};

/// The names of the enclosing objects joined by "->". A script's event itself has none.
using Amf0Path = std::optional<std::string_view>;
/// The value begins with its type marker.
using FlvMetadataHandler = std::function<void(Amf0Path path, std::string_view name, Bytes value)>;

/// Each may be absent.
struct FlvHandlers {
    FlvPacketHandler* video = nullptr;
    FlvPacketHandler* audio = nullptr;
    FlvMetadataHandler metadata;
};

struct FlvVideoStream {
    bool found = false;
    FlvVideoCodec codec{};
    FlvPictureSize picture;
    uint32_t aspectWidth = 0;  // of one sample; AVC only
    uint32_t aspectHeight = 0;
    uint64_t frameDuration = 0;
    std::optional<int32_t> dataRate;  // bits per second
    ByteVector configuration;         // the first AVC sequence header
};

struct FlvAudioStream {
    bool found = false;
    FlvSoundFormat format{};
    FlvSoundParameters sound;
    uint64_t frameDuration = 0;
    std::optional<int32_t> dataRate;  // bits per second
    ByteVector configuration;         // the first AAC sequence header
};

struct FlvSummary {
    FlvVideoStream video;
    FlvAudioStream audio;
};

/// What onMetaData says beside the data rates.
struct FlvMetadata {
    static constexpr uint32_t kSampleSizeScale = 1024;

    std::optional<uint64_t> frameDuration;
    std::optional<uint32_t> samplingRate;
    std::optional<uint32_t> scaledSampleSize;
};

/// One open file; it belongs to one thread at a time.
struct FlvContext {
    FlvFile file;
    FlvHandlers handlers;
    FlvPacketHandler* scriptHandler = nullptr;

    FlvVideoStream video;
    FlvAudioStream audio;
    FlvMetadata metadata;

    uint32_t dataOffset = 0;
    /// Of the PreviousTagSize field in front of the next tag.
    uint64_t position = 0;
    /// What a stored PreviousTagSize lacks of the true size, modulo 2^32.
    uint32_t tagSizeCorrection = 0;

    uint64_t duration = 0;
    uint64_t sizeAtLastScan = 0;
    std::chrono::steady_clock::time_point timeOfLastScan;

    ByteVector payload;
};

}  // namespace KvMetaData

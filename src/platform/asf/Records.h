// The header objects that describe an ASF file and its streams. Byte fields are views of the parsed object.
#pragma once

#include <optional>

#include "platform/asf/Objects.h"

namespace KvMetaData::Asf {

inline constexpr uint64_t kTicksPerMillisecond = 10'000;
inline constexpr uint8_t kStreamNumberMask = 0x7F;

inline constexpr GUID kAudioMedia = "F8699E40-5B4D-11CF-A8FD-00805F5C442B"_guid;
inline constexpr GUID kVideoMedia = "BC19EFC0-5B4D-11CF-A8FD-00805F5C442B"_guid;
inline constexpr GUID kBinaryMedia = "3AFB65E2-47EF-40F2-AC2C-70A90D71D343"_guid;
/// The major type, within binary media, of the sound of DVR-MS recordings.
inline constexpr GUID kRecordedAudio = "31178C9D-03E1-4528-B582-3DF9DB22F503"_guid;

struct FileProperties {
    static constexpr size_t kFileSizeOffset = 40;  // in the whole object

    uint64_t creationDate = 0;  // in ticks since 1601
    uint64_t playDuration = 0;  // in ticks
    uint64_t preroll = 0;       // in milliseconds; the play duration and every presentation time include it
    uint32_t flags = 0;
    uint32_t minPacketSize = 0;
    uint32_t maxPacketSize = 0;
    uint32_t maxBitRate = 0;

    /// Such a file was written as it went out, so its header knows neither size nor duration.
    bool IsBroadcast() const { return (flags & 1) != 0; }
    bool IsSeekable() const { return (flags & 2) != 0 && !IsBroadcast(); }
    /// The play duration less the preroll, or 0.
    uint64_t NetTicks() const;
    uint64_t NetMilliseconds() const { return NetTicks() / kTicksPerMillisecond; }
};

struct StreamProperties {
    GUID type;
    uint16_t number = 0;
    bool isEncrypted = false;
    Bytes typeSpecificData;

    /// Of video media: the bitmap header and what follows it.
    Bytes BitmapFormat() const;
};

/// The type-specific data of binary media.
struct BinaryMedia {
    GUID majorType;
    GUID subtype;
    GUID formatType;
    Bytes format;
};

/// A field that follows the size and the time in the replicated data of a stream's payloads.
struct PayloadExtension {
    static constexpr uint16_t kVariableSize = 0xFFFF;  // each payload states it

    GUID id;
    uint16_t size = 0;
};

struct ExtendedStreamProperties {
    uint32_t dataBitRate = 0;
    uint32_t alternateDataBitRate = 0;
    uint32_t maxObjectSize = 0;
    uint16_t number = 0;
    uint64_t averageTimePerFrame = 0;  // in ticks
    std::vector<PayloadExtension> payloadExtensions;
    std::optional<StreamProperties> embedded;
};

/// Each gives nothing when a field or a length runs past the end.
std::optional<FileProperties> ParseFileProperties(const Object& object);
std::optional<StreamProperties> ParseStreamProperties(const Object& object);
std::optional<ExtendedStreamProperties> ParseExtendedStreamProperties(const Object& object);
std::optional<BinaryMedia> ParseBinaryMedia(Bytes typeSpecificData);

/// What a Stream Bitrate Properties Object says of a stream; 0 when it does not list it.
uint32_t FindStreamBitRate(const Object& object, uint16_t number);

}  // namespace KvMetaData::Asf

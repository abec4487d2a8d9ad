// The small boxes that head a file, a movie, a track and its media, and the time and number routines they share.
#pragma once

#include <optional>

#include "mp4container/boxes/Fields.h"

namespace KvMetaData::Mp4 {

/// Seconds since 1904-01-01, the time base of every header.
uint64_t Mp4TimeNow();
/// value * to / from; every bit is set for a `from` of 0.
uint64_t RescaleTime(uint64_t value, uint32_t from, uint32_t to);
/// The integer part; 0 when that does not fit.
uint32_t DoubleToUint32(double value);
bool IsPrintableFourCc(FourCC code);

inline constexpr uint64_t kSecondsFrom1601To1904 = 9561628800;
inline constexpr uint32_t kFixedOne = 0x10000;  // 1.0 as 16.16
inline constexpr uint32_t kDefaultTimeScale = 90000;
inline constexpr uint16_t kFullVolume = 0x0100;

using Matrix = std::array<int32_t, 9>;
inline constexpr Matrix kIdentityMatrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};

/// Three letters of five bits each.
struct PackedLanguage {
    uint16_t word = 0x55C4;  // "und"

    static PackedLanguage From(std::string_view letters);
    std::string Letters() const;
    static void Layout(auto& io, auto& language) { io(language.word); }
};

struct FileTypeBox {
    FourCC majorBrand = 0;
    uint32_t minorVersion = 0;
    std::vector<FourCC> compatibleBrands;
};

/// What 'mvhd', 'tkhd' and 'mdhd' have in common.
struct TimedHeader {
    uint64_t creationTime = Mp4TimeNow();
    uint64_t modificationTime = creationTime;
    uint64_t duration = 0;
    VersionAndFlags full{.version = creationTime > UINT32_MAX};

    unsigned TimeBits() const { return full.version == 1 ? 64 : 32; }
    void SetDuration(uint64_t value) { duration = Widened(value); }
    void MarkModified() { modificationTime = Widened(Mp4TimeNow()); }

    static void LayoutStart(auto& io, auto& box) {
        io(box.full);
        io.Bits(box.TimeBits(), box.creationTime).Bits(box.TimeBits(), box.modificationTime);
    }

private:
    uint64_t Widened(uint64_t value) {
        if (value > UINT32_MAX) full.version = 1;
        return value;
    }
};

struct MovieHeader : TimedHeader {
    uint32_t timeScale = kDefaultTimeScale;
    uint32_t rate = kFixedOne;
    uint16_t volume = kFullVolume;
    Matrix matrix = kIdentityMatrix;
    uint32_t nextTrackId = 1;

    static void Layout(auto& io, auto& box) {
        LayoutStart(io, box);
        io(box.timeScale).Bits(box.TimeBits(), box.duration);
        io(box.rate, box.volume).ReservedBytes(10);
        io(box.matrix).ReservedBytes(24);
        io(box.nextTrackId);
    }
};

struct TrackHeader : TimedHeader {
    static constexpr uint32_t kEnabled = 1, kInMovie = 2, kInPreview = 4;

    uint32_t trackId = 0;
    uint16_t layer = 0;
    uint16_t alternateGroup = 0;
    uint16_t volume = 0;
    Matrix matrix = kIdentityMatrix;
    uint32_t width = 0;  // 16.16, like the height
    uint32_t height = 0;

    TrackHeader() { full.flags = kEnabled | kInMovie | kInPreview; }

    static void Layout(auto& io, auto& box) {
        LayoutStart(io, box);
        io(box.trackId).ReservedBytes(4).Bits(box.TimeBits(), box.duration).ReservedBytes(8);
        io(box.layer, box.alternateGroup, box.volume).ReservedBytes(2);
        io(box.matrix, box.width, box.height);
    }
};

struct MediaHeader : TimedHeader {
    uint32_t timeScale = kDefaultTimeScale;
    PackedLanguage language;

    /// "und" for QuickTime's old language numbers and for its word for "unspecified".
    std::string Language() const;

    static void Layout(auto& io, auto& box) {
        LayoutStart(io, box);
        io(box.timeScale).Bits(box.TimeBits(), box.duration);
        io(box.language).ReservedBytes(2);
    }
};

struct VideoMediaHeader {
    VersionAndFlags full{.flags = 1};
    uint16_t graphicsMode = 0;
    std::array<uint16_t, 3> opColor{};

    static void Layout(auto& io, auto& box) { io(box.full, box.graphicsMode, box.opColor); }
};

struct SoundMediaHeader {
    VersionAndFlags full;
    uint16_t balance = 0;

    static void Layout(auto& io, auto& box) { io(box.full, box.balance).ReservedBytes(2); }
};

struct HintMediaHeader {
    VersionAndFlags full;
    uint16_t maxPduSize = 0;
    uint16_t avgPduSize = 0;
    uint32_t maxBitRate = 0;
    uint32_t avgBitRate = 0;

    static void Layout(auto& io, auto& box) {
        io(box.full, box.maxPduSize, box.avgPduSize, box.maxBitRate, box.avgBitRate).ReservedBytes(4);
    }
};

struct NullMediaHeader {
    VersionAndFlags full;

    static void Layout(auto& io, auto& box) { io(box.full); }
};

enum class HandlerType {
    Unknown = 0,
    Video = 1,
    Sound = 2,
    Hint = 3,
    ObjectDescriptor = 4,
    ClockReference = 5,
    SceneDescription = 6,
    Mpeg7 = 7,
    ObjectContentInfo = 8,
    Ipmp = 9,
    MpegJava = 10,
    Subpicture = 11,
    Subtitle = 12,
    Interleaved = 13,  // DV with its sound in the frames; only AVI files have it
    StreamingExtension = 14,
    Text = 15,
};

constexpr bool IsVisual(HandlerType type) {
    return type == HandlerType::Video || type == HandlerType::Interleaved;
}

struct HandlerBox {
    VersionAndFlags full;
    FourCC componentType = 0;  // QuickTime's; 0 in ISO files, like the manufacturer
    HandlerType type = HandlerType::Unknown;
    FourCC manufacturer = 0;
    std::optional<std::string> name;
};

struct Edit {
    static constexpr int64_t kEmpty = -1;

    uint64_t segmentDuration = 0;  // in the movie's time scale
    int64_t mediaTime = 0;         // in the media's
    uint16_t rateInteger = 1;
    uint16_t rateFraction = 0;

    bool IsEmpty() const { return mediaTime == kEmpty; }
};

struct EditList {
    VersionAndFlags full;
    std::vector<Edit> entries;

    void AddEntry(const Edit& edit);
    /// The duration of an empty edit at the start.
    uint64_t InitialDelay() const;
    int64_t MediaStart() const;
    uint64_t TotalDuration() const;
    const Edit* FirstNonEmpty() const;
    /// Both change the first edit that is not empty.
    void SetSegmentDuration(uint64_t duration);
    void SetMediaTime(int64_t time);
};

enum class ReferenceType { None, Hint, Describes, Depends, Ipi, Mpod, Sync, Chapter };

/// Only the first kind of reference of a track is kept.
struct TrackReference {
    ReferenceType type = ReferenceType::None;
    std::vector<uint32_t> trackIds;
};

struct DataReferenceEntry {
    enum class Kind { Other, Url, Urn, Alias };
    static constexpr uint32_t kSelfContained = 1;

    VersionAndFlags full{.flags = kSelfContained};
    Kind kind = Kind::Url;
    std::string name;  // of a URN
    std::optional<std::string> location;
};

struct DataReference {
    VersionAndFlags full;
    std::vector<DataReferenceEntry> entries;
};

struct InitialObjectDescriptor {
    VersionAndFlags full;
    uint16_t objectDescriptorId = 1;
    bool hasUrl = false;
    bool includesInlineProfileLevels = false;
    std::string url;
    std::array<uint8_t, 5> profileLevels = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // OD, scene, audio, visual, graphics
    std::vector<uint32_t> trackIds;

    /// The box is never written.
    size_t BodySize() const { return hasUrl ? 9 + url.size() : 13 + 6 * trackIds.size(); }
};

Status ReadFileTypeBox(BoxReader& in, FileTypeBox& box);
Status WriteFileTypeBox(BoxWriter& out, const FileTypeBox& box);
Status ReadHandlerBox(BoxReader& in, HandlerBox& box);
Status WriteHandlerBox(BoxWriter& out, const HandlerBox& box);
Status ReadEditList(BoxReader& in, EditList& list);
Status WriteEditList(BoxWriter& out, const EditList& list);
Status ReadTrackReferenceBox(BoxReader& in, TrackReference& box);
Status WriteTrackReferenceBox(BoxWriter& out, const TrackReference& box);
Status ReadDataReferenceBox(ContainerFile& file, const BoxHeader& header, DataReference& box);
Status WriteDataReferenceBox(BoxWriter& out, const DataReference& box);
Status ReadInitialObjectDescriptor(BoxReader& in, InitialObjectDescriptor& box);

}  // namespace KvMetaData::Mp4

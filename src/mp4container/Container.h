// The container library's entrance: opening and closing MP4, QuickTime, AVI and ASF files, and asking about the movie
// and its tracks. Every view and pointer that it hands out lasts until the close.
#pragma once

#include <functional>

#include "mp4container/ContainerFile.h"
#include "mp4container/SampleReader.h"
#include "mp4container/Timing.h"

namespace KvMetaData::Mp4 {

struct ContainerFileParams {
    ContainerIoCallbacks* io = nullptr;  // must outlive the file; without it, stdio opens the path
    std::string path;
    bool noBuffering = false;  // parse the movie box from the file, not from a copy in memory
    uint32_t flags = 0;        // of ContainerFlag

    // For writing.
    FileTypeBox fileType;
    uint32_t movieTimeScale = kDefaultTimeScale;
    uint32_t reservedHeaderSize = 0;  // room for the movie box in front of the media data
    uint64_t expectedMediaSize = 0;
    std::string creator = "zel4f ";
    uint32_t maxSamplesPerChunk = 0;  // 0 for 16

    // For AVI files: find the samples by walking the data, not in the indexes.
    bool scanAvi = false;
    std::function<bool(uint32_t perMille)> progress;  // false stops the scan
};

struct MovieInfo {
    static constexpr uint32_t kPortableBrand = 0x1, kHasVxrm = 0x2, kHasCompatibilityBox = 0x40,
                              kFourByteLengths = 0x100;

    struct TrackGroup {
        uint32_t count = 0;
        uint32_t firstTrackId = 0;
    };

    const RootBox* movie = nullptr;
    uint32_t timeScale = 0;
    uint64_t duration = 0;
    ContainerFileKind kind = ContainerFileKind::Iso;
    uint32_t flags = 0;
    size_t trackCount = 0;
    TrackGroup video, audio, subpicture, subtitle, text;
};

struct TrackInfo {
    const Track* track = nullptr;
    uint32_t trackId = 0;
    uint32_t headerFlags = 0;
    uint16_t layer = 0;
    HandlerType handlerType = HandlerType::Unknown;
    std::string_view handlerName;
    std::string language;

    uint32_t timeScale = 0;
    uint64_t duration = 0;
    uint64_t initialDelay = 0;               // in the movie's time scale
    uint32_t initialPresentationOffset = 0;  // of a video track with composition offsets
    uint32_t sampleCount = 0;                // as the file states it; ContainerReadSample may end sooner
    // An ASF stream states its largest sample as its buffer size.
    std::optional<uint32_t> statedLargestSample;

    // From the first sample entry.
    size_t entryCount = 0;
    FourCC format = 0;
    uint8_t objectType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t nalLengthSize = 0;
    uint32_t samplingRate = 0;
    uint32_t sampleSize = 0;
    uint32_t channels = 0;
    uint32_t avgBitRate = 0;
    uint32_t maxBitRate = 0;
    Bytes decoderConfig;

    bool IsEnabled() const { return (headerFlags & TrackHeader::kEnabled) != 0; }
    /// Found when asked, since it takes a pass over the whole size table.
    uint32_t LargestSampleSize() const;
};

/// A failed open leaves `file` empty.
Status OpenContainerFile(std::unique_ptr<ContainerFile>& file, const ContainerFileParams& params, ContainerMode mode);
/// Finishes a file that is being written, and frees it. When the finishing fails, the file stays open.
Status ContainerClose(std::unique_ptr<ContainerFile>& file);

Status ContainerGetMovieInfo(const ContainerFile& file, MovieInfo& info);
Status ContainerGetTrackInfo(const ContainerFile& file, uint32_t trackId, TrackInfo& info);

/// Goes through all tracks, or those of one handler type, in the order of the file.
class TrackIterator {
public:
    explicit TrackIterator(const ContainerFile& file, std::optional<HandlerType> filter = std::nullopt)
        : m_file(file), m_filter(filter) {}

    /// End when no track is left. Any other failure concerns one track, and the next call goes on after it.
    Status Next(TrackInfo& info);

private:
    const ContainerFile& m_file;
    std::optional<HandlerType> m_filter;
    size_t m_nextIndex = 0;
};

/// The tracks of one handler type that can be described.
std::vector<TrackInfo> ContainerGetTracks(const ContainerFile& file, HandlerType type);

}  // namespace KvMetaData::Mp4

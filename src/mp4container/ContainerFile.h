// An open file of the container library: its I/O, its tree and what the readers and the writer keep beside it.
#pragma once

#include "mp4container/Tracks.h"
#include "platform/asf/Records.h"

namespace KvMetaData::Mp4 {

enum class ContainerFileKind { Iso = 1, QuickTime = 2, Avi = 3, Asf = 4 };

/// Wishes of the caller to the writer, and what the readers met.
namespace ContainerFlag {
inline constexpr uint32_t kProfile = 0x1;   // write the boxes for portable players; a profile box was read
inline constexpr uint32_t kUserData = 0x2;  // write 'vxrm'; a chapter list or a 'tags' box was read
inline constexpr uint32_t kItemList = 0x4;
inline constexpr uint32_t kStripMpeg4UserData = 0x10;
inline constexpr uint32_t kPatchMpeg4Profile = 0x20;
inline constexpr uint32_t kAvcCompatibilityBox = 0x40;
inline constexpr uint32_t kFourByteLengths = 0x100;
inline constexpr uint32_t kNoPixelAspectBox = 0x200;
inline constexpr uint32_t kKeys = 0x400;
}  // namespace ContainerFlag

/// A stretch of the file in which the close may put the file-level boxes.
struct WriteRegion {
    uint64_t start = 0;
    uint64_t end = 0;  // the last region has none
};

struct WriterState {
    std::vector<WriteRegion> regions;
    std::string creator;  // fills the 'free' boxes
    uint32_t maxSamplesPerChunk = 0;
    uint64_t expectedMediaSize = 0;
    uint64_t position = 0;  // of the next media data
    std::optional<BoxHeader> mdat;
    // The media data of an update whose size field holds 0.
    std::optional<BoxHeader> unsizedMediaData;
    uint32_t chunkTrackId = 0;  // of the open chunk
    uint32_t chunkSamples = 0;
    bool movieChanged = false;
    bool finalised = false;

    /// Ends the last region at the box and opens the next one after it.
    void LeaveOut(const BoxHeader& box) {
        regions.back().end = box.start;
        regions.push_back({.start = box.End()});
    }
};

/// What the header and the data object of an ASF file say beyond its tracks.
struct AsfFileFacts {
    Asf::FileProperties properties;
    uint64_t dataPackets = 0;
    uint64_t firstPacketPosition = 0;
};

/// Used by one thread at a time. Destroying it closes the file without writing; see ContainerClose.
struct ContainerFile {
    ContainerMode mode = ContainerMode::Read;
    ContainerFileKind kind = ContainerFileKind::Iso;
    uint32_t flags = 0;
    bool noBuffering = false;

    std::unique_ptr<ContainerIoCallbacks> ownCallbacks;
    Io io;
    RootBox root;
    MetadataItemStore items;
    WriterState writer;
    AsfFileFacts asf;

    /// The payload of the movie box and its place in the file, when it was loaded whole; the tag library reuses it.
    Bytes loadedMovie;
    uint64_t loadedMovieStart = 0;

    // A compressed movie header can claim far more than its file holds.
    std::vector<ByteVector> inflatedMovies;
    uint64_t inflatedBytesLeft = 256 * MiB;
    uint64_t boxesLeft = UINT64_MAX;

    /// Whether the file holds something that writing the tree would not give back. Only an update looks closely.
    bool isLossy = false;

    bool Has(uint32_t anyOfFlags) const { return (flags & anyOfFlags) != 0; }
    bool AcceptsWrites() const { return IsWriteMode(mode) && !writer.finalised; }
    Track& TrackBeingRead() const { return *root.moov->tracks.back(); }

    /// Reading goes on, so this succeeds.
    Status NoteLoss() {
        isLossy = true;
        return Status::Ok;
    }
};

}  // namespace KvMetaData::Mp4

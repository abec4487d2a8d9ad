// Finding, creating and removing the tracks of a movie, and the facts and upkeep of one track's tables.
#pragma once

#include "mp4container/Tree.h"

namespace KvMetaData::Mp4 {

/// What a new track is given, whatever its codec.
struct TrackSetup {
    uint32_t timeScale = 0;
    std::optional<std::string> handlerName;  // without one, the handler type's own
    std::string language;                    // three letters, or empty for "und"
    uint32_t trackId = 0;                    // 0 for the next free one
    TrackReference reference;
};

/// In the order of the file; none when there is no movie.
std::span<const std::unique_ptr<Track>> ContainerTracks(const RootBox& root);
Track* ContainerFindTrack(const RootBox& root, uint32_t trackId);
Track* ContainerGetTrack(const RootBox& root, size_t index);
/// 0 when there is no such track.
size_t ContainerGetTrackIndex(const RootBox& root, uint32_t trackId);
size_t ContainerGetTrackCount(const RootBox& root);

/// An empty node before the first track of a greater id; at the end for id 0 and for an id that is taken.
Track& ContainerInsertTrack(Movie& movie, uint32_t trackId);
void ContainerRemoveTrack(Movie& movie, const Track& track);
/// A complete track without samples and with one blank sample entry. Null without 'mvhd' or when the id is taken.
Track* ContainerCreateTrack(RootBox& root, HandlerType type, const TrackSetup& setup);
void ContainerUpdateNextTrackId(RootBox& root);

/// These give 0 or null when the box that they need is missing.
uint32_t TrackGetId(const Track& track);
HandlerType TrackGetHandlerType(const Track& track);
SampleEntry* TrackGetSampleEntry(const Track& track, size_t index = 0);
uint32_t TrackGetSampleCount(const Track& track);
uint32_t TrackGetLargestSampleSize(const Track& track);
uint64_t TrackGetTotalBytes(const Track& track);
size_t TrackGetChunkCount(const Track& track);

Status HandlerSetName(Track& track, std::string_view name);

/// Drops a table of composition offsets that has one entry, or of sync samples that lists none or all.
void CttsDropIfSingle(Track& track);
void StssDropIfAllSync(Track& track);
/// Where QuickTime's tables count single audio frames, makes each chunk one sample.
Status ExpandQuickTimeSoundTables(Track& track);

}  // namespace KvMetaData::Mp4

// Creating and updating MP4 files: add tracks, hand over their samples in any interleaving, and close the file.
#pragma once

#include "mp4container/Container.h"
#include "mp4container/writer/TrackParams.h"

namespace KvMetaData::Mp4 {

struct SampleWriteInfo {
    Bytes data;
    uint64_t decodeTime = 0;  // in the media's time scale, like the two that follow
    uint32_t duration = 0;
    int32_t compositionOffset = 0;
    bool isSync = false;
};

struct SizeEstimate {
    uint64_t fileTypeSize = 0;
    uint64_t headersSize = 0;  // of all file-level boxes but the media data
    uint64_t mediaSize = 0;
};

/// The new track's id, or 0 on any failure.
uint32_t ContainerAddTrack(ContainerFile& file, const TrackParams& params);
/// Replaces the configuration in 'esds' and the time scale of a track that has no samples yet.
Status ContainerSetTrackDecoderConfig(ContainerFile& file, uint32_t trackId, uint32_t timeScale, Bytes config);
/// WrongState in a read mode, after the finalising, and for a decode time below the track's last.
Status ContainerWriteSample(ContainerFile& file, uint32_t trackId, const SampleWriteInfo& sample);
/// Completes the tables, durations and rates. The close does it when the caller has not.
Status ContainerFinalize(ContainerFile& file);

SizeEstimate ContainerEstimateSizes(const ContainerFile& file);
/// The most that a track's table of durations can take: 8 bytes a sample.
uint64_t TrackEstimateTimeTableSize(const Track& track);
/// In every subpicture track, moves one sample from the first run of durations to the last.
void ContainerShiftSubpictureTimes(ContainerFile& file);

}  // namespace KvMetaData::Mp4

// Reading a track's samples one after the other, through the cursor that each track has in the read mode.
#pragma once

#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {

struct SampleBuffer {
    MutableBytes buffer;  // the caller's; all else is filled in

    uint32_t size = 0;
    uint32_t index = 0;  // from 0
    uint64_t decodeTime = 0;
    uint32_t duration = 0;
    uint32_t descriptionIndex = 0;
    int32_t compositionOffset = 0;
    bool isSync = false;

    Bytes Data() const { return buffer.first(size); }
};

/// NotFound without a cursor, End after the last sample, OutOfMemory when the buffer is too small. After any failure
/// the cursor is where it was, so calling again with the same buffer fails again.
Status ContainerReadSample(ContainerFile& file, uint32_t trackId, SampleBuffer& sample);

/// Puts a cursor at the first sync sample of every track.
Status ContainerBuildCursors(ContainerFile& file);
TrackCursor* ContainerFindCursor(const ContainerFile& file, uint32_t trackId);
/// Both go on to the next sync sample, or back to the last one when none follows.
Status TrackCursorSeek(const ContainerFile& file, Track& track, uint32_t sampleNumber);
Status TrackCursorSeekToTime(const ContainerFile& file, Track& track, uint64_t mediaTime);

}  // namespace KvMetaData::Mp4

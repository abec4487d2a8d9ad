// Moving through an Ogg file by time and by sync points. All of it relies on an earlier `OggGetDuration`.
#pragma once

#include "streams/ogg/Demux.h"

namespace KvMetaData {

/// Reads the next page with its body. Returns the number of its pieces, or fails.
int OggReadPageInfo(OggDemuxContext& context, OggPageInfo& page);

/// Theora counts its key frames from 1, so the time is that at which the frame begins.
uint64_t OggGranuleToTime(const OggStreamInfo& stream, int64_t granule);
/// For Theora, the position that a key frame would have. 0 without a stream.
uint64_t OggTimeToGranule(const OggStreamInfo* stream, uint64_t time);

enum class OggPageContent { Data = 0, SyncPoint = 1, Headers = 2 };

/// Judges by the OGM byte of the packets that begin on the page, whose body has been read.
OggPageContent OggPageHasSyncPoint(const OggPageInfo& page);

/// Moves to the page at which playing that time starts.
void OggSeekToTime(OggDemuxContext& context, uint64_t time);

/// Move to the nearest page at which decoding of the stream can start, and tell whether there is one.
bool OggSeekForwardToSyncPoint(OggDemuxContext& context, uint32_t serial);
bool OggSeekBackToSyncPoint(OggDemuxContext& context, uint32_t serial);
/// Gives up, and stays where it was, once another stream is more than ten seconds away from this one.
bool OggSeekToSyncPoint(OggDemuxContext& context, uint32_t serial, bool forward);

}  // namespace KvMetaData

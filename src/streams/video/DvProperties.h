// Describes the video and audio streams of DV, raw or in a container.
#pragma once

#include "lib/Description.h"
#include "streams/video/DvFrame.h"

namespace KvMetaData {

/// Appends the video stream and, unless `videoOnly`, up to four audio streams, as far as their packs are available.
/// A failure of the host's container is thrown, as by `Description`.
void SetDvStreamProperties(const DvFrameInfo& info, bool videoOnly, double seconds, const Description& file,
                           DvSystem system = DvSystem::FromPacks);

}  // namespace KvMetaData

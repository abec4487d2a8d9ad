// Presents an AVI file as a movie: a track for each stream, and a sample for each of its chunks.
#pragma once

#include "mp4container/Container.h"

namespace KvMetaData::Mp4 {

/// NoSamples when, unless only the headers are wanted, neither an index nor the scan yields any.
Status ReadAviFile(ContainerFile& file, const ContainerFileParams& params);

}  // namespace KvMetaData::Mp4

// Presents the header of an ASF file as a movie: a track for each video and audio stream, and no samples.
#pragma once

#include "mp4container/ContainerFile.h"

namespace KvMetaData::Mp4 {

bool IsAsfFile(Io& io);
/// UnknownFormat for a file whose packets vary in size. A header that is cut short gives the tracks that are whole.
Status ReadAsfFile(ContainerFile& file);

}  // namespace KvMetaData::Mp4

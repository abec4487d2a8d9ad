// Where things go in a file that is being written: the file type box, the reserved space, the media data, and at the
// close the file-level boxes in the regions around the media data.
#pragma once

#include "mp4container/Container.h"

namespace KvMetaData::Mp4 {

void PrepareWriter(ContainerFile& file, const ContainerFileParams& params);
/// Creates the tree and writes what comes before the media data.
Status StartNewFile(ContainerFile& file, const ContainerFileParams& params);
/// Writes the header of 'mdat' when the data is the first; gives the position at which the data went.
Status WriteMediaData(ContainerFile& file, Bytes data, uint64_t& position);
Status FinishFile(ContainerFile& file);

/// Puts each file-level box into the first region, not before that of the box before it, which it fills or in which
/// it leaves room for a 'free' box. All that remains becomes 'free' boxes.
Status BoxWriteChildrenToRegions(ContainerFile& file);

}  // namespace KvMetaData::Mp4

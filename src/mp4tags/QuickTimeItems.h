// The tags of QuickTime files, which the container library delivers.
#pragma once

#include "lib/Properties.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData {

/// User-data texts win over the item list.
void ReadQuickTimeItems(const Mp4::ContainerFile& container, const Properties& file);

}  // namespace KvMetaData

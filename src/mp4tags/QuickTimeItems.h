// The tags of QuickTime files, which the container library delivers.
#pragma once

#include "lib/Properties.h"
#include "mp4container/ContainerFile.h"

namespace KvMetaData {

/// User-data texts win over the item list.
void ReadQuickTimeItems(const Mp4::ContainerFile& container, const Properties& file);

/// Whether the host changed or removed a value that these tags hold. They are read but never written, and they win
/// over the XMP packet on reading, so such a change cannot be stored. The source's values stay unmarked.
bool ChangesQuickTimeItems(const Mp4::ContainerFile& container, const Properties& source);

}  // namespace KvMetaData

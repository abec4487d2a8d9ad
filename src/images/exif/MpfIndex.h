// The index of a multi-picture file, which an APP2 segment of its first picture holds.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData {

/// The number of pictures; 0 for another payload or an index that is not valid.
int32_t ReadMpfIndex(Bytes payload);

/// Keeps the index true when the first picture grows, `growthBehindIndex` of that behind the index's header, from
/// which the offsets count. False when a size or an offset leaves its 32 bits.
bool ShiftMpfIndex(MutableBytes payload, int64_t growth, int64_t growthBehindIndex);

}  // namespace KvMetaData

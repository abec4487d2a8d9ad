// Bit rates that follow from sizes and durations.
#pragma once

#include "lib/Description.h"

namespace KvMetaData {

/// Stores the rounded BitRate when it is at least 1 and fits; tells whether it did.
bool ComputeBitRate(const Properties& target, int64_t bytes, double seconds);

/// Gives the one stream without a bit rate what the file's rate leaves over. True when all streams then have one.
bool DistributeStreamBitRates(const Description& file, uint64_t overheadBytes);

}  // namespace KvMetaData

// Turns CD-Text into the packs that a disc carries.
#pragma once

#include "audio/cd/CdTextInfo.h"

namespace KvMetaData::Cd {

/// With the double-byte setting the texts make a Japanese block, and placeholders an English one behind it.
/// `useCache` takes the object's own packs when it has any. False for a null `info`.
bool BuildCdTextPacks(CdTextPackList& out, const CAbstractCDTextInfo* info, bool useCache);

/// False when the object has no packs.
bool AppendCachedPacks(CdTextPackList& out, const CAbstractCDTextInfo* info);

}  // namespace KvMetaData::Cd

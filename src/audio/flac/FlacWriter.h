// Rewrites the metadata blocks of a FLAC stream in place.
#pragma once

#include "KvMetaData/Handler.h"
#include "lib/Properties.h"
#include "lib/Stream.h"

namespace KvMetaData {

/// Blocks other than the first comment block and the reported pictures stay as they are. What the blocks shrink by
/// becomes padding, so the audio hardly ever moves unless they grow. `handler` measures new pictures. A file whose
/// blocks do not add up is refused as damaged.
HRESULT WriteFlacTags(CStream& stream, const Properties& source, IMetaDataHandler* handler, bool ignoreCoverArt);

}  // namespace KvMetaData

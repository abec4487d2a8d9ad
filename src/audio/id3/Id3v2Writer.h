// Rewrites the ID3v2 tag of a stream in place.
#pragma once

#include "audio/id3/Tag.h"
#include "lib/Properties.h"

namespace KvMetaData::Id3 {

/// The audio moves only when the tag outgrows its space or ends up without frames. A tag at the end of the stream
/// goes to the start, and the tags that directly follow the one there go into it. The stream never ends up with a
/// second tag at its start: the write fails, and changes nothing, when the tag there cannot be read at all, and when
/// its frames break off, the new tag keeps the rest of its bytes.
HRESULT WriteId3v2Tag(CStream& stream, const Properties& source, UnsyncOptions unsync, bool ignoreCoverArt);

}  // namespace KvMetaData::Id3

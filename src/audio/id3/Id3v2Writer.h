// Rewrites the ID3v2 tag of a stream in place.
#pragma once

#include "audio/id3/Tag.h"
#include "lib/Properties.h"

namespace KvMetaData::Id3 {

/// The audio moves only when the tag outgrows its space or ends up without frames. A tag at the end of the stream
/// goes to the start. A tag that cannot be read stays where it is, behind the new one.
HRESULT WriteId3v2Tag(CStream& stream, const Properties& source, UnsyncOptions unsync, bool ignoreCoverArt);

}  // namespace KvMetaData::Id3

// From properties to the frames of an ID3v2 tag.
#pragma once

#include "audio/id3/Tag.h"
#include "lib/Properties.h"

namespace KvMetaData::Id3 {

/// Makes the frames say what `source` says. `stored` holds the values that were reported from these frames: where
/// `source` agrees with it, they stay byte for byte, with all that a property cannot hold ("3/12", a second artist).
/// S_FALSE when the tag's version has no place for an XMP packet.
HRESULT UpdateFrames(ID3v2Tag& tag, const Properties& stored, const Properties& source, bool ignoreCoverArt);

}  // namespace KvMetaData::Id3

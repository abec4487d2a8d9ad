// Pictures in an APEv2 tag: one binary item for each kind, holding a file name, a zero byte and the image.
#pragma once

#include "audio/ape/ApeTag.h"
#include "lib/Properties.h"

namespace KvMetaData {

void ReadApeCoverArt(const CApeTag& tag, const Properties& target);

/// Of several pictures of a kind, the last one that is a JPEG, PNG or BMP is stored.
void UpdateApeCoverItems(CApeTag& tag, const Properties& source);

}  // namespace KvMetaData

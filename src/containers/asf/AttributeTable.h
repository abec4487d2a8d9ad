// The mapping between the attributes of an ASF file and its properties, in both directions.
#pragma once

#include "lib/Properties.h"
#include "lib/Stream.h"
#include "platform/asf/HeaderInfo.h"

namespace KvMetaData::Asf {

/// Tags, pictures, protection and duration. What cannot be read is left unset.
void ReadAsfAttributes(const HeaderInfo& view, const Properties& target, bool ignoreCoverArt, CStream& stream);

/// Changes the tags that read differently from the source, and marks all of them as handled. Ends at a failure.
HRESULT WriteAsfAttributes(HeaderInfo& view, const Properties& source);

}  // namespace KvMetaData::Asf

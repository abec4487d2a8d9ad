// Walking the tags of an FLV file.
#pragma once

#include "containers/flv/FlvContext.h"

namespace KvMetaData {

/// Describes the next tag in `description`, when given, and moves past it. A call that fails stays where it was.
FlvStatus FlvReadTag(FlvContext& context, FlvTagInfo* description, bool callHandlers);

}  // namespace KvMetaData

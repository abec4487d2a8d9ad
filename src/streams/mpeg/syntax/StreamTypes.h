// Tells a stream's kind and codec from what its program map says about it.
#pragma once

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

/// `objectType` is the MPEG-4 objectTypeIndication, or 0. Kind and codec are both known or both unknown.
MpegStreamClass MpegStreamTypeToCodec(Bytes programDescriptors, Bytes streamDescriptors, uint8_t streamType,
                                      uint8_t objectType);

}  // namespace KvMetaData::Mpeg

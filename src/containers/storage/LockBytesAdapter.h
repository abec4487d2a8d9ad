// Lets structured storage read a compound file straight from the host's stream.
#pragma once

#include "platform/storage/LockBytes.h"

namespace KvMetaData {

/// Hands out an adapter with one reference. It holds the stream, and commits it when it is destroyed.
HRESULT CreateLockBytesOnStream(IStream* stream, ILockBytes** lockBytes);

}  // namespace KvMetaData

// The ID3v2 escaping that keeps an MPEG decoder from taking tag bytes for the start of an audio frame.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData::Id3 {

/// Drops every zero byte that follows 0xFF.
ByteVector RemoveUnsynchronisation(Bytes bytes);

/// Whether the bytes hold a false synchronisation, or could form one with whatever follows them.
bool NeedsUnsynchronisation(Bytes bytes);

/// How many bytes ApplyUnsynchronisation inserts.
size_t CountUnsynchronisationBytes(Bytes bytes);

ByteVector ApplyUnsynchronisation(Bytes bytes);

}  // namespace KvMetaData::Id3

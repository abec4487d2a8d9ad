// The ID3v2 escaping that keeps an MPEG decoder from taking tag bytes for the start of an audio frame.
#pragma once

#include "base/Bytes.h"

namespace KvMetaData::Id3 {

/// Drops every zero byte that follows 0xFF.
ByteVector RemoveUnsynchronisation(Bytes bytes);

/// How many of the stored bytes make the first `length` bytes that RemoveUnsynchronisation gives; all of them when
/// it gives fewer.
size_t StoredLength(Bytes stored, size_t length);

/// Whether the bytes hold a false synchronisation, or could form one with whatever follows them.
bool NeedsUnsynchronisation(Bytes bytes);

/// How many bytes ApplyUnsynchronisation inserts.
size_t CountUnsynchronisationBytes(Bytes bytes);

ByteVector ApplyUnsynchronisation(Bytes bytes);

}  // namespace KvMetaData::Id3

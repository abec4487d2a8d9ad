// What the formats need of zlib.
#pragma once

#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

/// Unpacks a zlib stream. Nothing when it is damaged, cut short or longer than `limit`; memory grows only with what
/// really comes out.
std::optional<ByteVector> Inflate(Bytes compressed, size_t limit);
ByteVector Deflate(Bytes bytes);

/// The CRC of PNG and zip; pass an earlier result to go on from it.
uint32_t Crc32(Bytes bytes, uint32_t crc = 0);

}  // namespace KvMetaData

// Where the audio of a file begins and ends between the tags around it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

class CStream;

inline constexpr size_t kId3v2HeaderSize = 10;

/// The bytes that follow an ID3v2 header up to the end of its tag, a footer included. Nothing for any other bytes.
std::optional<uint32_t> Id3v2BytesBehindHeader(Bytes header);

/// The size of the ID3v2 tag whose footer ends at `end`: 0 when there is none, nothing when no header begins it.
std::optional<uint64_t> Id3v2EndTagSize(CStream& stream, uint64_t end);

/// The position behind the ID3v2 tags at the start. One that claims to reach beyond the stream is not passed over.
/// Only their headers are read. Nothing when the stream fails.
std::optional<uint64_t> FindEndOfLeadingTags(CStream& stream, uint64_t streamSize);

/// Where the ID3v1, Lyrics3, APEv2 and ID3v2 tags at the end begin. Nothing when they are damaged or cannot be read,
/// or when they would begin before `audioStart`, the end of the tags at the start: tags cannot overlap, so such sizes
/// are wrong, and trusting them would make where the audio ends depend on how large the tags at the start are.
std::optional<uint64_t> FindStartOfTrailingTags(CStream& stream, uint64_t audioStart, uint64_t streamSize);

}  // namespace KvMetaData

// Where the audio of a file begins and ends between the tags around it.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr size_t kId3v2HeaderSize = 10;

/// The bytes that follow an ID3v2 header up to the end of its tag, a footer included. Nothing for any other bytes.
std::optional<uint32_t> Id3v2BytesBehindHeader(Bytes header);

}  // namespace KvMetaData

// Base64 with the standard alphabet and padding, without line breaks.
#pragma once

#include <optional>
#include <string>

#include "base/Bytes.h"

namespace KvMetaData {

std::string Base64Encode(Bytes bytes);
/// Fails only for a length that is no multiple of 4; a character outside the alphabet counts as the last digit.
std::optional<ByteVector> Base64Decode(std::string_view text);

}  // namespace KvMetaData

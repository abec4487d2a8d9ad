// Text in a code page that a file names by its number.
#pragma once

#include <string>

#include "base/Bytes.h"

namespace KvMetaData {

/// Code page 0, and one that the system does not know, count as the ANSI page. Invalid bytes become U+FFFD.
std::u16string DecodeCodePage(Bytes bytes, uint16_t codePage);
/// Whether the system knows the page.
bool CanDecodeCodePage(uint16_t codePage);

}  // namespace KvMetaData

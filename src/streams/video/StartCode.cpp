/*
 * Finds the borders of units by looking for a 01 byte and then checking the two bytes before it;
 * the search for one kind of unit repeats this from behind each hit.
 */
#include "streams/video/StartCode.h"

#include <cstring>

namespace KvMetaData {

std::optional<size_t> FindStartCode(Bytes bytes, size_t from) {
    // The 01 is the rarest byte of the prefix, so it is the one to look for.
    for (size_t one = from + 2; one + 1 < bytes.size(); one += kStartCodePrefixSize) {
        // The last byte is left out of the search, so that a hit has a fourth byte for callers to
        // read.
        const void* found = std::memchr(&bytes[one], 1, bytes.size() - 1 - one);
        if (!found) break;
        one = size_t(static_cast<const uint8_t*>(found) - bytes.data());
        // After a miss the next fitting 01 is at least three bytes on, as two zeros must stand
        // before it.
        if (bytes[one - 1] == 0 && bytes[one - 2] == 0) return one - 2;
    }
    return std::nullopt;
}

std::optional<size_t> FindStartCodeOf(uint8_t value, Bytes bytes, size_t from) {
    auto at = FindStartCode(bytes, from);
    while (at && bytes[*at + kStartCodePrefixSize] != value) at = FindStartCode(bytes, *at + kStartCodePrefixSize);
    return at;
}

Bytes SkipStartCodePrefix(Bytes unit) {
    if (HasStartCodePrefix(unit)) return unit.subspan(kStartCodePrefixSize);
    if (!unit.empty() && unit[0] == 0 && HasStartCodePrefix(unit.subspan(1))) return unit.subspan(kStartCodeSize);
    return unit;
}

}  // namespace KvMetaData

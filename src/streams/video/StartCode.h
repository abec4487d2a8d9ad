// Finds the 00 00 01 prefixes that divide MPEG, H.264, HEVC and VC-1 video into units.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace KvMetaData {

inline constexpr size_t kStartCodePrefixSize = 3;
inline constexpr size_t kStartCodeSize = 4;  // the prefix and the byte that names the unit

inline bool HasStartCodePrefix(Bytes bytes) {
    return bytes.size() >= kStartCodePrefixSize && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
}

/// The offset of the first start code at or behind `from` whose four bytes are all there.
std::optional<size_t> FindStartCode(Bytes bytes, size_t from = 0);

/// The same for the start codes whose fourth byte is `value`.
std::optional<size_t> FindStartCodeOf(uint8_t value, Bytes bytes, size_t from = 0);

/// `unit` without a leading 00 00 01 or 00 00 00 01.
Bytes SkipStartCodePrefix(Bytes unit);

/// Where a unit lies in a window. Its length, start code included, is 0 until the next start code has been seen.
struct UnitExtent {
    std::optional<size_t> start;
    size_t length = 0;

    bool IsClosed() const { return length != 0; }
    Bytes In(Bytes window) const { return IsClosed() ? window.subspan(*start, length) : Bytes(); }

    void CloseAt(size_t nextStartCode) {
        if (start && !IsClosed()) length = nextStartCode - *start;
    }
};

}  // namespace KvMetaData

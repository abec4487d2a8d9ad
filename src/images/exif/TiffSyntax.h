// The header and the directory entries that TIFF files, Exif blocks and multi-picture indexes have in common.
#pragma once

#include <bit>
#include <optional>

#include "base/Bytes.h"
#include "images/exif/ExifTags.h"

namespace KvMetaData {

inline constexpr std::string_view kLittleEndianTiff{"II*\0", 4};
inline constexpr std::string_view kBigEndianTiff{"MM\0*", 4};
inline constexpr size_t kFirstIfdField = 4;  // within the header
inline constexpr size_t kTiffHeaderSize = 8;

/// A directory is a count, entries and a link. A value that is not larger than an offset stands in its entry.
inline constexpr size_t kIfdCountSize = 2;
inline constexpr size_t kIfdEntrySize = 12;
inline constexpr size_t kIfdOffsetSize = 4;
inline constexpr size_t kIfdValueField = 8;  // within an entry

constexpr size_t IfdTableSize(size_t entries) {
    return kIfdCountSize + entries * kIfdEntrySize + kIfdOffsetSize;
}

inline std::optional<std::endian> TiffByteOrder(Bytes header) {
    if (StartsWith(header, kLittleEndianTiff)) return std::endian::little;
    if (StartsWith(header, kBigEndianTiff)) return std::endian::big;
    return std::nullopt;
}

template <class T>
constexpr T LoadInOrder(std::endian order, Bytes bytes, size_t offset = 0) {
    return order == std::endian::big ? LoadBe<T>(bytes, offset) : LoadLe<T>(bytes, offset);
}

constexpr void StoreInOrder(std::endian order, MutableBytes target, uint64_t value) {
    order == std::endian::big ? StoreBe(target, value) : StoreLe(target, value);
}

/// Turns a value of the given order into a little-endian one, or back.
inline void ConvertByteOrder(std::endian order, ExifType type, MutableBytes value) {
    const size_t unit = IsRationalType(type) ? 4 : ComponentSize(type);
    if (order == std::endian::little || unit < 2) return;
    for (; value.size() >= unit; value = value.subspan(unit)) std::ranges::reverse(value.first(unit));
}

/// TIFF's IFD type is a LONG that points to a directory; it is read, and written again, as a LONG.
inline constexpr uint16_t kIfdTypeCode = 13;

constexpr ExifType EntryType(uint16_t code) {
    return code == kIfdTypeCode ? ExifType::Long : ExifType(code);
}

struct IfdEntry {
    /// `entries` begins behind the directory's count.
    IfdEntry(std::endian order, Bytes entries, size_t index)
        : tag(LoadInOrder<uint16_t>(order, entries, index * kIfdEntrySize)),
          type(EntryType(LoadInOrder<uint16_t>(order, entries, index * kIfdEntrySize + 2))),
          count(LoadInOrder<uint32_t>(order, entries, index * kIfdEntrySize + 4)),
          field(Slice(entries, index * kIfdEntrySize + kIfdValueField, kIfdOffsetSize)),
          number(LoadInOrder<uint32_t>(order, field)) {}

    uint64_t ValueSize() const { return uint64_t(count) * ComponentSize(type); }
    bool IsInline() const { return ValueSize() <= kIfdOffsetSize; }

    uint16_t tag;
    ExifType type;
    uint32_t count;
    Bytes field;      // the value itself, or its offset
    uint32_t number;  // the field as a LONG
};

}  // namespace KvMetaData

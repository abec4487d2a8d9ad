// Builds compound files and summary-information property sets.
#pragma once

#include <utility>

#include "base/Guid.h"
#include "base/Text.h"
#include "support/Builders.h"

namespace KvMetaData::Testing {

inline constexpr GUID kSummaryFormat = "F29F85E0-4FF9-1068-AB91-08002B27B3D9"_guid;

// The length counts exactly the bytes given: neither a terminator nor padding is added, so a test
// decides about both itself.
inline ByteVector StoredText(Bytes text, uint32_t type = 30) {
    return ByteWriter().U32Le(type).U32Le(text.size()).Put(text).Take();
}

inline ByteVector SummarySet(std::initializer_list<std::pair<uint32_t, ByteVector>> properties) {
    ByteWriter list;
    ByteWriter values;
    // Offsets count from the start of the section: 8 bytes for its size and property count, then 8
    // for each property. With two properties the first value lies at 24; if it takes 11 bytes, the
    // second lies at 35.
    const size_t start = 8 + 8 * properties.size();
    for (const auto& [id, value] : properties) {
        list.U32Le(id).U32Le(start + values.Size());
        values.Put(value);
    }
    ByteWriter out;
    // The set declares two sections, and the wanted one is the second, at 24 + 4 + 2 * 20 = 68. A
    // reader that takes the first without comparing the GUID finds the wrong one.
    out.U16Le(0xFFFE).Zeros(22).U32Le(2).Guid({}).U32Le(0).Guid(kSummaryFormat).U32Le(68);
    return out.U32Le(start + values.Size()).U32Le(properties.size()).Put(list.View()).Put(values.View()).Take();
}

/// The root holds the stream and a storage with a stream "Inner". Behind `gap` unused sectors come the FAT, a DIFAT
/// sector, the directory, the mini FAT and the contents. The gap must leave all of them to one FAT sector.
inline ByteVector CompoundFileOf(std::u16string_view name, Bytes contents, unsigned sectorShift = 9, uint32_t gap = 0) {
    constexpr uint32_t kNone = 0xFFFFFFFF;
    constexpr uint32_t kEnd = 0xFFFFFFFE;
    const size_t sectorSize = size_t(1) << sectorShift;
    const uint32_t fat = gap, difat = gap + 1, directory = gap + 2, miniFat = gap + 3, data = gap + 4;

    ByteWriter out;
    // Fills up with zeros to the start of a sector; the header occupies one sector, hence the 1.
    // It can only move forward, so sectors have to be written in rising order.
    const auto at = [&](uint32_t sector) -> ByteWriter& { return out.Zeros((sector + 1) * sectorSize - out.Size()); };
    // Comes to 128 bytes with the name in a field of 64. The type is written with 16 bits to cover
    // the colour byte behind it.
    const auto entry = [&out](std::u16string_view text, uint8_t type, uint32_t right, uint32_t child, uint32_t first,
                              size_t size) {
        out.Put(ToUtf16(text, std::endian::little)).Zeros(64 - 2 * text.size()).U16Le(2 * text.size() + 2).U16Le(type);
        out.U32Le(kNone).U32Le(right).U32Le(child).Zeros(36).U32Le(first).U64Le(size);
    };

    out.Put(Hex("D0CF11E0A1B11AE1"))
        .Zeros(18)
        .U16Le(sectorShift == 9 ? 3 : 4)
        .U16Le(0xFFFE)
        .U16Le(sectorShift)
        .U16Le(6);
    out.Zeros(14).U32Le(directory).U32Le(0).U32Le(4096).U32Le(miniFat).U32Le(1).U32Le(difat).U32Le(1);
    // All 109 places name the same FAT sector, so its entries repeat for each block of sectors. A
    // gap of 109 * 128 sectors of 512 bytes puts the contents beyond them, within reach only
    // through the DIFAT sector.
    for (int i = 0; i < 109; ++i) out.U32Le(fat);
    // Closes the four single-sector chains of FAT, DIFAT, directory and mini FAT; the chain of the
    // contents follows.
    at(fat).U32Le(kEnd).U32Le(kEnd).U32Le(kEnd).U32Le(kEnd);
    for (size_t i = 1; i * sectorSize < contents.size(); ++i) out.U32Le(data + i);
    out.U32Le(kEnd);
    at(difat).U32Le(fat);
    at(directory);
    // The root's own stream holds the mini sectors, so contents below 4,096 bytes are reached
    // through it, from mini sector 0.
    entry(u"Root Entry", 5, kNone, 1, data, contents.size());
    entry(u"Object", 1, 3, 2, 0, 0);
    entry(u"Inner", 2, kNone, kNone, 0, 1);
    entry(name, 2, kNone, kNone, contents.size() < 4096 ? 0 : data, contents.size());
    at(miniFat);
    // Links 64 mini sectors of 64 bytes, enough for 4,095 bytes.
    for (uint32_t i = 1; i < 64; ++i) out.U32Le(i);
    return at(data).Put(contents).Take();
}

}  // namespace KvMetaData::Testing

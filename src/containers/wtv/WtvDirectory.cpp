/*
 * Reads the root directory sector of a WTV file and turns the tables it names into records.
 * TableReader walks the directory entries, picks out four tables by pieces of their names and
 * gathers their sectors into Tables. Only then are the bytes parsed: events and times as pairs of
 * numbers, attributes by following the redirector's offsets into the attribute data. A failure
 * while gathering is returned as a status and leaves the caller's directory untouched, whereas
 * attributes that cannot be parsed merely shorten the list.
 */
#include "containers/wtv/WtvDirectory.h"

#include <unordered_set>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Guid.h"
#include "base/Text.h"

namespace KvMetaData {
namespace {

constexpr GUID kEntryGuid = "9174B792-7059-4470-88DF-063B82CC213D"_guid;
constexpr GUID kAttributeGuid = "6DD7FE5A-1DC8-4A8F-9922-FAB11C381453"_guid;
constexpr size_t kEntryHeadSize = 24;  // GUID and length
constexpr size_t kTableRecordSize = 16;
constexpr size_t kRedirectorRecordSize = 8;
constexpr uint32_t kDirectDepth = 0;
constexpr uint32_t kIndexedDepth = 1;

using Sector = std::array<uint8_t, kWtvSectorSize>;

/// The sectors of each table, one behind the other.
struct Tables {
    ByteVector events;
    ByteVector times;
    ByteVector redirector;
    ByteVector attributeData;

    // Matches by pieces, so whatever else a name contains does not matter. Null tells ReadAll to
    // pass over the entry. If two entries match the same table, the sectors of the second are
    // appended to those of the first.
    ByteVector* Named(std::u16string_view name) {
        const auto has = [name](std::u16string_view piece) { return name.find(piece) != name.npos; };
        if (has(u".entries.Events") && has(u"timeline.")) return &events;
        if (has(u".entries.time")) return &times;
        if (has(u".redirector.legacy_attrib")) return &redirector;
        if (has(u".entries.legacy_attrib")) return &attributeData;
        return nullptr;
    }
};

class TableReader {
public:
    TableReader(ByteSource& source, uint64_t fileSize) : m_source(source), m_sectorsLeft(fileSize / kWtvSectorSize) {}

    WtvStatus ReadAll(Tables& tables) {
        Sector root;
        if (!ReadSector(kWtvDirectorySector, root)) return WtvStatus::ReadFailed;
        for (Bytes rest = root; rest.size() > kEntryHeadSize;) {
            ByteReader head(rest);
            // Anything but an entry GUID marks the end of the list and is no error.
            if (head.Guid() != kEntryGuid) break;
            const uint64_t length = head.U64Le();
            // A length below the size of the head cannot be right, and a length of zero would keep
            // the loop on the same entry for ever.
            if (length < kEntryHeadSize) return WtvStatus::Malformed;
            if (length > rest.size()) break;

            ByteReader entry(rest.first(length));
            entry.Skip(kEntryHeadSize + 8);  // and the size of the table
            const uint64_t nameLength = entry.U64Le();
            // The name length counts UTF-16 units. Checking it against the remaining room first
            // keeps the doubling below from overflowing on a huge value.
            if (!entry.Ok() || !entry.HasRoomFor(nameLength, 2)) break;
            if (ByteVector* table = tables.Named(FromUtf16(entry.Take(nameLength * 2), std::endian::little))) {
                // The reader now stands just behind the name, where ReadTable expects the first
                // sector and the depth.
                if (const WtvStatus status = ReadTable(entry, *table); status != WtvStatus::Ok) return status;
            }
            rest = rest.subspan(length);
        }
        return WtvStatus::Ok;
    }

private:
    bool ReadSector(uint32_t number, Sector& sector) {
        return m_source.ReadAt(uint64_t(number) * kWtvSectorSize, sector);
    }

    WtvStatus AppendSector(uint32_t number, ByteVector& table) {
        // Tables that are larger than the file name the same sectors over and over.
        if (m_sectorsLeft == 0) return WtvStatus::Malformed;
        --m_sectorsLeft;
        Sector sector;
        if (!ReadSector(number, sector)) return WtvStatus::ReadFailed;
        Append(table, sector);
        return WtvStatus::Ok;
    }

    // At depth 0 the entry names the table's only sector. At depth 1 it names an index sector,
    // which lists up to 1024 sector numbers of four bytes and ends at a zero. Greater depths are
    // rejected.
    WtvStatus ReadTable(ByteReader& entry, ByteVector& table) {
        const uint32_t firstSector = entry.U32Le();
        const uint32_t depth = entry.U32Le();
        if (!entry.Ok() || depth > kIndexedDepth) return WtvStatus::Malformed;
        if (depth == kDirectDepth) return AppendSector(firstSector, table);

        Sector index;
        if (!ReadSector(firstSector, index)) return WtvStatus::ReadFailed;
        ByteReader in(index);
        while (const uint32_t number = in.U32Le()) {
            if (const WtvStatus status = AppendSector(number, table); status != WtvStatus::Ok) return status;
        }
        return WtvStatus::Ok;
    }

    ByteSource& m_source;
    // One allowance for all the tables together: a file of 1 MiB may contribute 256 sectors. The
    // root and index sectors are not counted.
    uint64_t m_sectorsLeft;
};

/// A record of zeros ends the records of its sector, unless it is the first.
std::vector<Bytes> SplitRecords(Bytes table, size_t recordSize) {
    std::vector<Bytes> records;
    for (size_t sector = 0; sector < table.size(); sector += kWtvSectorSize) {
        for (size_t offset = 0; offset < kWtvSectorSize; offset += recordSize) {
            // Stays within the table because tables are built from whole sectors, and both record
            // sizes, 16 and 8, divide 4096 evenly.
            const Bytes record = table.subspan(sector + offset, recordSize);
            // The first record is exempt because zeros can be a real value there, such as offset 0
            // in the redirector. The break leaves only this sector; the next one is still read.
            if (offset > 0 && std::ranges::all_of(record, [](uint8_t byte) { return byte == 0; })) break;
            records.push_back(record);
        }
    }
    return records;
}

std::vector<WtvTableRecord> ParseTable(Bytes table) {
    std::vector<WtvTableRecord> records;
    for (const Bytes record : SplitRecords(table, kTableRecordSize)) {
        records.push_back({LoadLe<uint64_t>(record), LoadLe<uint64_t>(record, 8)});
    }
    return records;
}

// An attribute is its GUID, a type, the size of the value, a name in UTF-16 that ends with a zero
// unit, and then the value. The size does not cover the name, so the name has to be read to its
// end to find the value. A value that is cut short gives nothing.
std::optional<WtvAttribute> ReadAttribute(ByteReader& in) {
    if (in.Guid() != kAttributeGuid) return std::nullopt;
    WtvAttribute attribute{.type = WtvAttributeType(in.U32Le())};
    const uint32_t valueSize = in.U32Le();
    if (in.AtEnd()) return std::nullopt;
    while (in.Remaining() >= 2) {
        const char16_t unit = in.U16Le();
        if (unit == 0) break;
        attribute.name += unit;
    }
    attribute.value = ToVector(in.Take(valueSize));
    if (!in.Ok()) return std::nullopt;
    return attribute;
}

/// Where the attribute GUID stands in the data, in order.
std::vector<size_t> FindAttributeHeads(Bytes data) {
    const ByteVector guid = ByteWriter().Guid(kAttributeGuid).Take();
    const std::string_view text = AsText(data);
    std::vector<size_t> heads;
    // Searching on from the next byte yields the positions in strictly ascending order, which the
    // binary searches in HeadAt depend on.
    for (size_t at = text.find(AsText(guid)); at != text.npos; at = text.find(AsText(guid), at + 1)) {
        heads.push_back(at);
    }
    return heads;
}

/// The attribute that a redirector offset points to. Some writers state a text's length from its UTF-8 form but store
/// UTF-16, so every later offset lies too far by what they added up; where no attribute begins at an offset, the record
/// stands for the next attribute behind the one taken before.
std::optional<size_t> HeadAt(std::span<const size_t> heads, uint32_t offset, std::optional<size_t> previous) {
    // With heads at 0, 60 and 130, the offsets 0, 64 and 140 give 0 by an exact match, then 60 as
    // the next head after 0, then 130 as the next after 60.
    if (std::ranges::binary_search(heads, offset)) return offset;
    const auto next = previous ? std::ranges::upper_bound(heads, *previous) : heads.begin();
    if (next == heads.end()) return std::nullopt;
    return *next;
}

std::vector<WtvAttribute> ParseAttributes(Bytes redirector, Bytes data) {
    const std::vector<size_t> heads = FindAttributeHeads(data);
    std::vector<WtvAttribute> attributes;
    std::unordered_set<size_t> taken;
    std::optional<size_t> previous;
    size_t used = 0;  // only attributes that overlap can take more than there is
    for (const Bytes record : SplitRecords(redirector, kRedirectorRecordSize)) {
        const auto head = HeadAt(heads, LoadLe<uint32_t>(record), previous);
        if (!head) break;
        // A second record for the same attribute is dropped and does not move the previous
        // position.
        if (!taken.insert(*head).second) continue;
        previous = head;
        ByteReader in(Slice(data, *head));
        auto attribute = ReadAttribute(in);
        used += in.Position();
        // Either condition ends the list, but the attributes read so far are kept.
        if (!attribute || used > data.size()) break;
        attributes.push_back(std::move(*attribute));
    }
    return attributes;
}

}  // namespace

WtvStatus WtvReadDirectory(ByteSource& source, uint64_t fileSize, WtvDirectory& directory) {
    Tables tables;
    if (const WtvStatus status = TableReader(source, fileSize).ReadAll(tables); status != WtvStatus::Ok) return status;
    directory = {.events = ParseTable(tables.events),
                 .times = ParseTable(tables.times),
                 .attributes = ParseAttributes(tables.redirector, tables.attributeData)};
    return WtvStatus::Ok;
}

}  // namespace KvMetaData

/*
 * Reads the number of pictures from the multi-picture index in a JPEG segment, and adjusts the
 * index when the file around it changes size. Both functions find a TIFF block behind the
 * signature and list its directory with EntriesAt. ReadMpfIndex passes the entries through Index,
 * which checks them, and gives 0 for an index that does not hold up. ShiftMpfIndex changes the
 * records in place and counts a missing index as success.
 */
#include "images/exif/MpfIndex.h"

#include "images/exif/JpegSyntax.h"
#include "images/exif/TiffSyntax.h"

namespace KvMetaData {
namespace {

constexpr uint16_t kMpfVersion = 0xB000;
constexpr uint16_t kNumberOfImages = 0xB001;
constexpr uint16_t kMpEntry = 0xB002;
constexpr uint16_t kImageUidList = 0xB003;
constexpr uint16_t kTotalFrames = 0xB004;

constexpr uint64_t kUidSize = 33;
constexpr uint64_t kRecordSize = 16;
constexpr size_t kRecordSizeField = 4;
constexpr size_t kRecordOffsetField = 8;

/// None when the directory does not lie within the block.
std::vector<IfdEntry> EntriesAt(Bytes block, std::endian order, uint32_t offset) {
    const size_t count = LoadInOrder<uint16_t>(order, block, offset);
    std::vector<IfdEntry> entries;
    // The whole table must fit before any entry is built from it.
    if (!Fits(offset, IfdTableSize(count), block.size())) return entries;
    for (size_t i = 0; i < count; ++i) entries.emplace_back(order, block.subspan(offset + kIfdCountSize), i);
    return entries;
}

// Gathers what the entries say. They must come in directory order, because the version is valid
// only before the number of images, and the lists only after it.
struct Index {
    /// False for an entry that makes the index invalid.
    bool Take(const IfdEntry& entry) {
        const bool isNumber = (entry.type == ExifType::Long || entry.type == ExifType::SLong) && entry.count == 1;
        const auto holdsBytes = [&](uint64_t size) { return entry.type == ExifType::Undefined && entry.count == size; };
        switch (entry.tag) {
            case kMpfVersion: return images == 0 && holdsBytes(4);
            case kNumberOfImages:
                // A repeated or mistyped number is ignored. If none was taken before, the lists
                // that follow fail for want of one.
                if (images != 0 || !isNumber) return true;
                images = int32_t(entry.number);
                return images > 0;
            // Three images need exactly 48 bytes of records.
            case kMpEntry: recordsOffset = entry.number; return images > 0 && holdsBytes(kRecordSize * images);
            case kImageUidList: hasUids = true; return images > 0 && holdsBytes(kUidSize * images);
            case kTotalFrames: return images > 0 && isNumber;
            default: return true;
        }
    }

    int32_t images = 0;
    uint64_t recordsOffset = 0;
    bool hasUids = false;
};

/// Two pictures without identifiers are mostly a photo and its preview. The test counts the records' offset from the
/// payload and not from the TIFF header; which files hosts see as multi-picture ones depends on that.
bool IsPairOfViews(Bytes payload, std::endian order, uint64_t recordsOffset) {
    constexpr uint32_t kViewBit = 0x40;
    // The bit in either record is enough.
    return (LoadInOrder<uint32_t>(order, payload, recordsOffset) |
            LoadInOrder<uint32_t>(order, payload, recordsOffset + kRecordSize)) &
           kViewBit;
}

/// A field that is zero is not in use.
bool ShiftField(std::endian order, MutableBytes record, size_t field, int64_t distance) {
    // Signed and wider than the field, so that a result below zero or past 32 bits shows: 100
    // shifted by -120 gives -20 and fails. The field has been overwritten by then, so the payload
    // is of no use after a failure.
    const int64_t value = LoadInOrder<uint32_t>(order, record, field);
    if (value == 0) return true;
    StoreInOrder(order, record.subspan(field, sizeof(uint32_t)), uint64_t(value + distance));
    return std::in_range<uint32_t>(value + distance);
}

}  // namespace

int32_t ReadMpfIndex(Bytes payload) {
    const Bytes block = Slice(payload, kMpfSignature.size());
    const auto order = TiffByteOrder(block);
    if (!StartsWith(payload, kMpfSignature) || !order) return 0;

    // Only a directory directly behind the TIFF header is read; the header's link is not followed.
    const std::vector<IfdEntry> entries = EntriesAt(block, *order, kTiffHeaderSize);
    Index index;
    for (const IfdEntry& entry : entries) {
        if (!index.Take(entry)) return 0;
    }
    // The records must lie behind the directory. This also turns down an index without a record
    // list, whose offset is still 0.
    if (index.recordsOffset < kTiffHeaderSize + IfdTableSize(entries.size())) return 0;
    if (index.recordsOffset + kRecordSize * index.images >= payload.size()) return 0;
    if (index.images == 2 && !index.hasUids && !IsPairOfViews(payload, *order, index.recordsOffset)) return 1;
    return index.images;
}

// The first distance applies to the size of the first picture, the second to the offsets of the
// pictures. The payload must be at least as long as the signature, since subspan does not shorten
// its range as Slice does.
bool ShiftMpfIndex(MutableBytes payload, int64_t growth, int64_t growthBehindIndex) {
    const MutableBytes block = payload.subspan(kMpfSignature.size());
    const auto order = TiffByteOrder(block);
    if (!order) return true;
    const auto entries = EntriesAt(block, *order, LoadInOrder<uint32_t>(*order, block, kFirstIfdField));
    const auto list = std::ranges::find(entries, kMpEntry, &IfdEntry::tag);
    if (list == entries.end()) return true;

    // A list that is cut off counts only its whole records: 40 bytes hold two.
    const size_t count = Slice(block, list->number, list->ValueSize()).size() / kRecordSize;
    for (size_t i = 0; i < count; ++i) {
        const MutableBytes record = block.subspan(list->number + i * kRecordSize, kRecordSize);
        // The first record describes the picture that holds the index, so only its size changes.
        // Its offset is 0 by the format, and ShiftField leaves it so.
        if (i == 0 && !ShiftField(*order, record, kRecordSizeField, growth)) return false;
        if (!ShiftField(*order, record, kRecordOffsetField, growthBehindIndex)) return false;
    }
    return true;
}

}  // namespace KvMetaData

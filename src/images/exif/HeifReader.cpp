// The Exif item of a HEIF file, found through the item information and item location boxes.

#include <set>

#include "base/ByteReader.h"
#include "images/exif/ExifBlock.h"
#include "images/exif/FileReaders.h"
#include "images/exif/TiffSyntax.h"
#include "platform/imaging/Heif.h"

namespace KvMetaData {
namespace {

// Limits the locations collected, not the entries walked: a list that repeats one Exif item costs
// at most 16 attempts to read it.
constexpr size_t kMaxItemsTried = 16;
constexpr size_t kHeaderOffsetSize = 4;

// The numbers are those of the item location box. An offset counts from the start of the file for
// 0 and from the start of the `idat` body for 1.
enum ConstructionMethod : uint8_t { kInFile, kInItemData };

// Borrows the reader, which must outlive it. Each read moves the reader's position and may return
// fewer bytes than asked for.
class HeifFile final : public Heif::Source {
public:
    explicit HeifFile(CBufferedStreamReader& in) : m_in(in) {}

    uint64_t Size() override { return uint64_t(m_in.GetSize()); }
    ByteVector ReadAt(uint64_t offset, size_t size) override { return ReadBytesAt(m_in, offset, size); }

private:
    CBufferedStreamReader& m_in;
};

/// The first extent of an item.
struct ItemLocation {
    uint8_t method = kInFile;
    uint64_t offset = 0;
    // 0 means up to the end of the file or of the item data.
    uint64_t size = 0;
};

// Takes all four bytes, so it must be the first read of a box body: 0x02000001 gives version 2.
uint8_t TakeVersion(ByteReader& in) {
    return uint8_t(in.U32Be() >> 24);  // the rest are flags
}

std::set<uint32_t> ExifItemIds(Bytes iinf) {
    ByteReader list(iinf);
    // The count has 16 bits in version 0 and 32 bits later. Its value is not needed, as the boxes
    // themselves show where the list ends.
    list.Skip(TakeVersion(list) == 0 ? 2 : 4);  // entry count
    std::set<uint32_t> ids;
    for (const Heif::Box& box : Heif::SplitBoxes(list.Rest())) {
        ByteReader in(box.body);
        const uint8_t version = TakeVersion(in);
        const uint32_t id = version < 3 ? in.U16Be() : in.U32Be();
        in.Skip(2);  // protection index
        // Entries before version 2 have no item type at this place, so the version is tested
        // before the four characters are read.
        if (box.type == "infe"_4cc && version >= 2 && in.FourCc() == "Exif"_4cc) ids.insert(id);
    }
    return ids;
}

std::vector<ItemLocation> LocateItems(Bytes iloc, const std::set<uint32_t>& ids) {
    ByteReader in(iloc);
    const uint8_t version = TakeVersion(in);
    // Four widths in bytes, one in each half byte: 0x4480 means offsets of 4, lengths of 4, base
    // offsets of 8 and no index.
    const uint16_t fieldSizes = in.U16Be();
    const size_t offsetSize = fieldSizes >> 12;
    const size_t lengthSize = fieldSizes >> 8 & 0xF;
    const size_t baseOffsetSize = fieldSizes >> 4 & 0xF;
    const size_t indexSize = version == 0 ? 0 : fieldSizes & 0xF;
    const size_t idSize = version < 2 ? 2 : 4;

    std::vector<ItemLocation> locations;
    // The count comes from the file; in.Ok() ends the walk when it promises more entries than the
    // box holds.
    for (uint64_t count = in.UBe(idSize); count > 0 && in.Ok() && locations.size() < kMaxItemsTried; --count) {
        const auto id = uint32_t(in.UBe(idSize));
        const uint8_t method = version == 0 ? 0 : in.U16Be() & 0xF;
        const bool isInThisFile = in.U16Be() == 0;  // data reference
        const uint64_t base = in.UBe(baseOffsetSize);
        const size_t extentCount = in.U16Be();
        // Takes all extents although only the first is used, so that the next entry is read from
        // its right place. Three extents with widths 0, 4 and 4 take 24 bytes.
        ByteReader extents(in.Take(extentCount * (indexSize + offsetSize + lengthSize)));
        extents.Skip(indexSize);
        // The braces matter: they fix the evaluation from left to right, so the offset is read
        // before the length.
        const ItemLocation location{method, base + extents.UBe(offsetSize), extents.UBe(lengthSize)};
        if (in.Ok() && extents.Ok() && isInThisFile && ids.contains(id)) locations.push_back(location);
    }
    return locations;
}

/// An item begins with the distance from the end of that field to the TIFF header.
ByteVector ReadBlockOfItem(HeifFile& file, Bytes itemData, const ItemLocation& item) {
    if (!IsOneOf(item.method, kInFile, kInItemData)) return {};
    const uint64_t available = item.method == kInFile ? file.Size() : itemData.size();
    // Comes before the subtraction below, which would wrap for an offset beyond the end.
    if (!Fits(item.offset, item.size, available)) return {};
    const uint64_t itemSize = item.size != 0 ? item.size : available - item.offset;
    const auto read = [&](uint64_t offset, uint64_t size) {
        return item.method == kInFile ? file.ReadAt(item.offset + offset, size)
                                      : ToVector(Slice(itemData, item.offset + offset, size));
    };
    // A field of 6, which leaves room for a signature of six bytes, puts the TIFF header at 4 + 6
    // = 10 within the item.
    const uint64_t start = kHeaderOffsetSize + LoadBe<uint32_t>(read(0, kHeaderOffsetSize));
    return start < itemSize ? read(start, std::min<uint64_t>(itemSize - start, kMaxExifBlockSize)) : ByteVector();
}

}  // namespace

// The first item whose block can be read as Exif wins. The picture size is set before that search,
// so it remains in the content even when the result is false.
bool ReadHeifExif(CBufferedStreamReader& in, ExifContent& content) {
    HeifFile file(in);
    if (file.Size() == 0) return content.Fail("Decode HEIC failed, dwBufSize 0\r\n");
    const ByteVector meta = Heif::ReadMetaBoxes(file);
    content.shownSize = Heif::PrimaryImageSize(meta);
    const std::set<uint32_t> ids = ExifItemIds(Heif::FindBox(meta, "iinf"_4cc));
    for (const ItemLocation& item : LocateItems(Heif::FindBox(meta, "iloc"_4cc), ids)) {
        const ByteVector block = ReadBlockOfItem(file, Heif::FindBox(meta, "idat"_4cc), item);
        if (ReadExifChain(block, TiffByteOrder(block).value_or(std::endian::little), content)) return true;
    }
    return false;
}

}  // namespace KvMetaData

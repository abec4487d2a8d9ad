// Writes down TIFF structures and JPEG files byte by byte, sound or not.
#pragma once

#include "images/exif/ExifBlock.h"
#include "images/exif/ExifInfo.h"
#include "images/exif/JpegSyntax.h"
#include "images/exif/TiffSyntax.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {

// A byte buffer that grows to fit whatever is written at an offset. Nothing checks for overlaps,
// order or sense, so later writes replace earlier ones and broken structures are as easy to make
// as sound ones. The gaps between writes are zeros.
class TiffBuilder {
public:
    struct Entry {
        uint16_t tag;
        uint32_t field;  // the value or its offset
        ExifType type = ExifType::Long;
        uint32_t count = 1;
    };

    // The header takes 8 bytes: four for byte order and magic number, four for the offset of the
    // first directory. That offset is only noted here; the directory itself must be written by a
    // call to Ifd.
    explicit TiffBuilder(std::endian order = std::endian::little, uint32_t firstIfd = 8) : m_order(order) {
        Put(0, AsBytes(order == std::endian::big ? kBigEndianTiff : kLittleEndianTiff));
        Number(4, 4, firstIfd);
    }

    // The bytes must not be a view into this builder's own buffer, since At may move it while it
    // grows.
    TiffBuilder& Put(size_t offset, Bytes bytes) {
        std::ranges::copy(bytes, At(offset, bytes.size()).begin());
        return *this;
    }

    // Entries are written in the order given, unsorted and with duplicates kept. A directory of n
    // entries takes 2 + 12 * n + 4 bytes, so one entry at 8 ends at 26. A link of 0 ends the
    // chain.
    TiffBuilder& Ifd(size_t offset, const std::vector<Entry>& entries, uint32_t link = 0) {
        Number(offset, 2, entries.size());
        offset += 2;
        for (const Entry& entry : entries) {
            Number(offset, 2, entry.tag);
            Number(offset + 2, 2, uint16_t(entry.type));
            Number(offset + 4, 4, entry.count);
            // A single short sits in the first two bytes of the four-byte field. Written as four
            // bytes in a big-endian block, 6 would become 00 00 00 06 and read back as 0.
            Number(offset + 8, entry.type == ExifType::Short && entry.count == 1 ? 2 : 4, entry.field);
            offset += 12;
        }
        Number(offset, 4, link);
        return *this;
    }

    // The reference points into the builder, so with a temporary builder it must be copied within
    // the same expression.
    const ByteVector& Take() const { return m_bytes; }
    ByteVector Segment() const { return MakeJpegSegment(JpegMarker::App1, kExifSignature, m_bytes); }

private:
    // The buffer never shrinks, and the returned view holds only until the next call that makes it
    // grow.
    MutableBytes At(size_t offset, size_t size) {
        m_bytes.resize(std::max(m_bytes.size(), offset + size));
        return MutableBytes(m_bytes).subspan(offset, size);
    }

    void Number(size_t offset, size_t size, uint64_t value) { StoreInOrder(m_order, At(offset, size), value); }

    std::endian m_order;
    ByteVector m_bytes;
};

/// A TIFF page with one strip at offset 8.
inline TiffBuilder Page(std::vector<TiffBuilder::Entry> more = {}, uint32_t stripSize = 10) {
    using namespace ExifTag;
    // The page's own entries go in front, so one passed in with the same tag comes second. The
    // stripSize is only what the entry claims; the strip written is always 10 bytes.
    more.insert(more.begin(),
                {{ImageWidth, 5}, {ImageLength, 2}, {StripOffsets, 8, ExifType::Short}, {StripByteCounts, stripSize}});
    return TiffBuilder(std::endian::little, 100).Put(8, Noise(10)).Ifd(100, more);
}

/// An Exif block whose thumbnail lies in strips of 20 bytes, which all begin at one offset.
inline TiffBuilder WithStripThumbnail(uint32_t strips) {
    using namespace ExifTag;
    // The first directory ends at 26 and links to the thumbnail's, which runs from 40 to 82, well
    // in front of the data at 200.
    return TiffBuilder()
        .Ifd(8, {{Rating, 1}}, 40)
        .Ifd(40, {{Compression, 1},
                  {StripOffsets, 200, ExifType::Short, strips},
                  {StripByteCounts, 20, ExifType::Short, strips}})
        .Put(200, Noise(20));
}

/// A baseline picture of 640 x 480 with the given bytes behind its start-of-image marker.
inline ByteVector Jpeg(Bytes segments = {}) {
    // The segments come right behind the start marker, and the scan marker FFDA ends the header
    // part. The frame stores height before width: 01E0 is 480, 0280 is 640.
    return Join({Hex("FFD8"), segments, Hex("FFC0 0011 08 01E0 0280 03 011100 021101 031101 FFDA"), Noise(300)});
}

inline ByteVector Jpeg(const TiffBuilder& exif) {
    return Jpeg(exif.Segment());
}

/// A multi-picture index whose records hold a size and an offset each.
inline ByteVector MpfSegment(const std::vector<std::pair<uint32_t, uint32_t>>& pictures) {
    ByteWriter records;
    for (const auto& [size, offset] : pictures) records.U32Le(0x020003).U32Le(size).U32Le(offset).U32Le(0);
    TiffBuilder index;
    // Two entries from offset 8 end at 8 + 2 + 24 + 4 = 38, where the records follow, 16 bytes for
    // each picture.
    index.Ifd(8, {{0xB001, uint32_t(pictures.size())}, {0xB002, 38, ExifType::Undefined, uint32_t(records.Size())}});
    return MakeJpegSegment(JpegMarker::App2, kMpfSignature, index.Put(38, records.View()).Take());
}

inline ByteVector HeifBox(std::string_view type, Bytes body) {
    return ByteWriter().U32Be(uint32_t(8 + body.size())).Text(type).Put(body).Take();
}

/// The primary item is shown at the given size, and an Exif item in the item data has the given tags.
inline ByteVector Heic(uint32_t width, uint32_t height, const TiffBuilder& exif) {
    // The 6 in front is the length of the signature that must be skipped to reach the TIFF header.
    const ByteVector idat = Join({Hex("00000006"), Raw(kExifSignature), exif.Take()});
    // The Exif item has id 2 here and in the item list, and its one extent covers the whole item
    // data from offset 0.
    const ByteVector iloc = ByteWriter()
                                .Put(Hex("02000000 8400 00000001 00000002 0001 0000 0001 0000000000000000"))
                                .U32Be(uint32_t(idat.size()))
                                .Take();
    const ByteVector iinf = Join({Hex("00000000 0001"), HeifBox("infe", Hex("03000000 00000002 0000 45786966 00"))});
    const ByteVector ispe = ByteWriter().U32Be(0).U32Be(width).U32Be(height).Take();
    // The last byte, 81, marks the property as essential and picks the first one in ipco, the
    // size, for item 1.
    const ByteVector iprp =
        Join({HeifBox("ipco", HeifBox("ispe", ispe)), HeifBox("ipma", Hex("00000000 00000001 0001 01 81"))});
    return Join(
        {HeifBox("ftyp", Raw("heic")),
         HeifBox("meta", Join({Hex("00000000"), HeifBox("pitm", Hex("01000000 00000001")), HeifBox("iinf", iinf),
                               HeifBox("iloc", iloc), HeifBox("iprp", iprp), HeifBox("idat", idat)}))});
}

struct Engine : CExifInfo {
    // The name must be set before Read. The stream stays a member, because SaveFile writes to it
    // and File reads from it later.
    explicit Engine(Bytes bytes, std::u16string name = {}) : stream(MakeRef<TestStream>(bytes)) {
        SetFileName(std::move(name));
        CBufferedStreamReader in(stream.Get(), 1024);
        wasRead = Read(in);
    }

    /// -1 when absent.
    int32_t Int(uint16_t tag, uint16_t ifd = IfdId::Primary) const {
        // A value that cannot be taken as an integer gives -1 as well, so a stored -1 looks like a
        // missing tag.
        const auto value = GetTag(tag, ifd);
        return value ? GetTagInt(*value).value_or(-1) : -1;
    }

    // Writes over the bytes the tags were read from; File shows the result afterwards.
    bool SaveFile() {
        CStream file(stream.Get());
        return Save(file);
    }

    ByteVector File() const { return CStream(stream.Get()).ReadAt(0, UINT32_MAX); }

    Ref<TestStream> stream;
    bool wasRead = false;
};

}  // namespace KvMetaData::Testing

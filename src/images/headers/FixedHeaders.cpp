/*
 * Reads size, colour depth and palette size of simple image formats from the first bytes of a
 * stream. Each constructor reads a window of limited size through ReadFromStart and hands it to a
 * parser, which returns nothing when a field is implausible. What passes becomes an image record;
 * a refused header adds none. The parsers take fields strictly in file order, often inside braces,
 * where C++ guarantees evaluation from left to right. Regrouping those reads or changing a skip
 * would shift every field behind it.
 */
#include "images/headers/FixedHeaders.h"

#include "KvMetaData/Properties.h"
#include "base/MediaHeaders.h"
#include "base/Numbers.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr size_t kBitmapFileHeaderSize = 14;

// Asks for the full size of the newer header even when the data turns out to hold the 12-byte core
// header.
std::optional<ImageRecord> ParseBitmapHeader(Bytes bytes) {
    constexpr uint32_t kCoreHeaderSize = 12;
    constexpr uint32_t kLastCompression = 5;

    if (bytes.size() < BitmapInfo::kSize) return std::nullopt;
    BitmapInfo info = ParseBitmapInfo(bytes);
    // The core header stores its dimensions in 16 bits and has no compression or palette fields,
    // so the bytes are read again with that layout and the remaining members take their defaults.
    if (info.size == kCoreHeaderSize) {
        ByteReader in(bytes);
        info = {.size = in.U32Le(),
                .width = in.U16Le(),
                .height = in.U16Le(),
                .planes = in.U16Le(),
                .bitCount = in.U16Le()};
    }
    // The compression is swapped back to compare it as a plain number. INT32_MIN is refused
    // because std::abs below cannot represent its positive counterpart; other negative heights
    // mark rows stored from the top, so -480 becomes 480.
    if (SwapFourCc(info.compression) > kLastCompression || info.width == 0 || info.height == 0 ||
        info.height == INT32_MIN || !IsOneOf(info.bitCount, 1, 2, 4, 8, 16, 24, 32)) {
        return std::nullopt;
    }
    // A palette size of 0 in the file stands for all the colours that the depth allows.
    return ImageRecord{info.width, std::abs(info.height), info.bitCount,
                       info.coloursUsed ? info.coloursUsed : FullPaletteSize(info.bitCount)};
}

constexpr size_t kIconDirectorySize = 6;
constexpr size_t kIconEntrySize = 16;
constexpr size_t kMaxIconEntries = 16;

std::optional<ImageRecord> ParseIconEntry(Bytes bytes, bool isIcon, int64_t fileSize) {
    constexpr uint16_t kMaxBits = 32;
    // A side of 256 does not fit into the byte and is stored as 0.
    const auto side = [](uint8_t stored) { return stored ? stored : 256; };

    ByteReader in(bytes);
    ImageRecord image{.width = side(in.U8()), .height = side(in.U8()), .bitsPerPixel = 8, .paletteColours = in.U8()};
    const uint8_t reserved = in.U8();
    const uint16_t planesOrHotspotX = in.U16Le();
    const uint16_t bitsOrHotspotY = in.U16Le();
    const int64_t dataSize = in.U32Le();
    const int64_t dataOffset = in.U32Le();
    // The sum is made in 64 bits, so two large 32-bit values cannot wrap around and pass as lying
    // within the file.
    if (!in.Ok() || !IsOneOf(reserved, 0, 255) || dataOffset + dataSize > fileSize) return std::nullopt;

    // In a cursor these two words are the hotspot, which must lie inside the image. They tell
    // nothing about depth, so the record keeps its 8 bits.
    if (!isIcon) {
        if (planesOrHotspotX >= image.width || bitsOrHotspotY >= image.height) return std::nullopt;
        return image;
    }
    // Depth is bits times planes, with 0 planes counted as one: 1 plane of 24 bits gives 24, 4
    // planes of 1 bit give 4. The product of two 16-bit values still fits into 32 bits.
    const uint32_t bits = uint32_t(bitsOrHotspotY) * std::max<uint32_t>(planesOrHotspotX, 1);
    // Planes need their own test, since with 0 bits the product is 0 whatever their number.
    if (planesOrHotspotX > kMaxBits || bits > kMaxBits) return std::nullopt;
    // Icons may leave both fields empty; the depth is then taken as 32.
    image.bitsPerPixel = bits ? uint16_t(bits) : kMaxBits;
    return image;
}

constexpr size_t kPcxHeaderSize = 128;

std::optional<ImageRecord> ParsePcxHeader(Bytes bytes) {
    constexpr uint8_t kManufacturer = 10;

    ByteReader in(bytes);
    if (bytes.size() < kPcxHeaderSize || in.U8() != kManufacturer) return std::nullopt;
    const uint8_t version = in.U8();
    in.Skip(1);  // encoding
    const uint8_t bitsPerPlane = in.U8();
    const int left = in.U16Le();
    const int top = in.U16Le();
    const int right = in.U16Le();
    const int bottom = in.U16Le();
    // 12 bytes have been read so far, so this leads to the plane count at offset 65.
    in.Skip(53);  // resolution, palette, reserved
    const uint8_t planes = in.U8();
    const int16_t bytesPerLine = in.I16Le();

    // The corners are compared before the subtraction below, so neither side can come out less
    // than 1. The line length is only checked for plausibility.
    if (!IsOneOf(version, 0, 2, 3, 4, 5) || !IsOneOf(bitsPerPlane, 1, 2, 4, 8) || !IsOneOf(planes, 1, 2, 3, 4) ||
        right > INT16_MAX || bottom > INT16_MAX || left > right || top > bottom || bytesPerLine < 1) {
        return std::nullopt;
    }
    const auto bits = uint16_t(planes * bitsPerPlane);
    // The corners belong to the picture: 0 to 639 is a width of 640. Three planes of 8 bits give a
    // depth of 24.
    return ImageRecord{right - left + 1, bottom - top + 1, bits, FullPaletteSize(bits)};
}

constexpr size_t kTgaHeaderSize = 18;

// The format has no signature at its start, so the combination of field values is all that
// separates it from other data.
std::optional<ImageRecord> ParseTgaHeader(Bytes bytes) {
    ByteReader in(bytes);
    in.Skip(1);  // length of the id
    const uint8_t mapType = in.U8();
    const uint8_t imageType = in.U8();
    const uint16_t firstMapIndex = in.U16Le();
    const uint16_t mapLength = in.U16Le();
    const uint8_t mapEntryBits = in.U8();
    in.Skip(4);  // origin
    const ImageRecord image{in.U16Le(), in.U16Le(), in.U8(), mapLength};
    in.Skip(1);  // descriptor

    // Without a colour map its three describing fields must be zero too; with one, length and
    // entry size must make sense. Any mixture is refused.
    const bool withoutMap = mapType == 0 && firstMapIndex == 0 && mapLength == 0 && mapEntryBits == 0;
    const bool withMap = mapType == 1 && mapLength != 0 && IsOneOf(mapEntryBits, 15, 16, 24, 32);
    if (!in.Ok() || !(withoutMap || withMap) || !IsOneOf(imageType, 0, 1, 2, 3, 9, 10, 11, 32, 33) ||
        !IsOneOf(image.bitsPerPixel, 1, 8, 15, 16, 24, 32) || image.width == 0 || image.height == 0) {
        return std::nullopt;
    }
    return image;
}

constexpr size_t kEmfHeaderSize = 108;

// 64 bits wide, so that the difference of two 32-bit edges cannot overflow before MetafileImage
// checks it.
struct Bounds {
    int64_t left, top, right, bottom;
};

std::optional<Bounds> ParsePlaceableWmfHeader(Bytes bytes, int64_t fileSize) {
    constexpr uint32_t kMagic = 0x9AC6CDD7;
    constexpr size_t kChecksumOffset = 20;
    constexpr uint16_t kMaxUnitsPerInch = 2540;

    ByteReader in(bytes);
    if (in.U32Le() != kMagic) return std::nullopt;
    in.Skip(2);  // handle
    const Bounds bounds{in.I16Le(), in.I16Le(), in.I16Le(), in.I16Le()};
    const uint16_t unitsPerInch = in.U16Le();
    in.Skip(4);  // reserved
    uint16_t checksum = in.U16Le();
    // Combines the stored checksum with the ten words in front of it, the magic number included.
    // The checksum is their XOR, so a matching header comes out as 0.
    for (size_t at = 0; at < kChecksumOffset; at += 2) checksum ^= LoadLe<uint16_t>(bytes, at);

    const uint16_t type = in.U16Le();
    in.Skip(4);  // header size, version
    // The size counts 16-bit words, so it is doubled for the comparison with the file's size in
    // bytes.
    const int64_t sizeInWords = in.U32Le();
    in.Skip(8);  // object count, largest record, unused
    if (!in.Ok() || checksum != 0 || unitsPerInch == 0 || unitsPerInch > kMaxUnitsPerInch || !IsOneOf(type, 1, 2) ||
        sizeInWords * 2 > fileSize) {
        return std::nullopt;
    }
    return bounds;
}

std::optional<Bounds> ParseEmfHeader(Bytes bytes) {
    constexpr uint32_t kHeaderRecord = 1;

    ByteReader in(bytes);
    if (bytes.size() < kEmfHeaderSize || in.U32Le() != kHeaderRecord) return std::nullopt;
    in.Skip(4);  // record size
    const Bounds bounds{in.I32Le(), in.I32Le(), in.I32Le(), in.I32Le()};
    in.Skip(16);  // frame
    // 40 bytes have been consumed here, which is where the signature of an enhanced metafile
    // stands. Record type 1 alone would be a weak sign.
    if (!in.Accept(" EMF")) return std::nullopt;
    in.Skip(14);                               // version, size, record and handle counts
    if (in.U16Le() != 0) return std::nullopt;  // reserved
    return bounds;
}

std::optional<ImageRecord> MetafileImage(const Bounds& bounds) {
    const int64_t width = bounds.right - bounds.left;
    const int64_t height = bounds.bottom - bounds.top;
    // Edges at -2000000000 and 2000000000 are each valid but lie 4000000000 apart, too much for
    // the record.
    if (width == 0 || height == 0 || !std::in_range<int32_t>(width) || !std::in_range<int32_t>(height))
        return std::nullopt;
    // A metafile holds drawing commands and no pixels, so depth and palette are fixed values.
    return ImageRecord{int32_t(width), int32_t(height), 24, 0};
}

constexpr size_t kPnmWindowSize = 128;

struct PnmFormat {
    CPNMHeader::Kind kind;
    // The digit behind the "P" is looked up here: "P2" and "P5" both lead to the graymap row.
    std::string_view magicDigits;  // plain and raw
    const char16_t* mimeType;
    uint16_t bitsPerPixel;
};

constexpr PnmFormat kPnmFormats[] = {
    {CPNMHeader::Kind::Bitmap, "14", u"image/x-portable-bitmap", 1},
    {CPNMHeader::Kind::Graymap, "25", u"image/x-portable-graymap", 8},
    {CPNMHeader::Kind::Pixmap, "36", u"image/x-portable-pixmap", 24},
};

struct PnmHeader {
    CPNMHeader::Kind kind;
    ImageRecord image;
    std::string comment;
};

// Cuts a piece off the front of `text` and returns it. An `end` of npos, from a search without a
// match, takes all that is left, so callers need not test for it.
std::string_view TakeUntil(std::string_view& text, size_t end) {
    const std::string_view taken = text.substr(0, end);
    text.remove_prefix(taken.size());
    return taken;
}

/// Without its line feed.
std::string_view TakeLine(std::string_view& text) {
    const std::string_view line = TakeUntil(text, text.find('\n'));
    // Takes the line feed itself, or nothing if the text ended without one.
    TakeUntil(text, 1);
    return line;
}

std::optional<PnmHeader> ParsePnmHeader(Bytes bytes) {
    constexpr std::string_view kDigits = "0123456789";

    std::string_view text = AsText(bytes);
    // The line feed may come third or fourth, which admits a carriage return in front of it.
    if (text.size() < 8 || text[0] != 'P' || (text[2] != '\n' && text[3] != '\n')) return std::nullopt;
    const auto format = std::ranges::find_if(
        kPnmFormats, [&](const PnmFormat& row) { return row.magicDigits.find(text[1]) != text.npos; });
    if (format == std::end(kPnmFormats)) return std::nullopt;
    PnmHeader header{format->kind, {0, 0, format->bitsPerPixel, FullPaletteSize(format->bitsPerPixel)}};

    TakeLine(text);
    // Only a comment directly behind the first line is recognised, and only one line of it.
    if (text.starts_with('#')) {
        std::string_view comment = TakeLine(text).substr(1);
        TakeUntil(comment, comment.find_first_not_of(' '));
        header.comment = comment;
    }

    // Takes digits from the very front and does not skip separators. For "640 480" and "255" on
    // the next line, the width is 640, the following step drops the space, the height is 480, and
    // TakeLine moves on to 255.
    const auto takeNumber = [&] { return ParseInt32(TakeUntil(text, text.find_first_not_of(kDigits))); };
    header.image.width = takeNumber();
    TakeUntil(text, text.find_first_of(kDigits));
    header.image.height = takeNumber();
    // Bitmaps have no maximum value; their pixels follow the height.
    if (header.kind != CPNMHeader::Kind::Bitmap) {
        TakeLine(text);
        if (takeNumber() == 0) return std::nullopt;  // the maximum value
    }
    // When the last number reaches the end of a full window, more digits may follow in the file,
    // so its value is uncertain and the header is refused. In a shorter file the end of the text
    // is the real end.
    const bool mayGoOn = text.empty() && bytes.size() == kPnmWindowSize;
    if (mayGoOn || header.image.width == 0 || header.image.height == 0) return std::nullopt;
    return header;
}

}  // namespace

CBMPHeader::CBMPHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t position) {
        const auto fileHeader = stream.ReadUpTo<kBitmapFileHeaderSize>();
        // With "BM" the stream already stands at the info header. Otherwise the data may be a bare
        // info header, so the stream goes back to its start; the seek happens only in that case.
        if (!fileHeader.Full() || (!StartsWith(fileHeader, "BM") && !stream.SeekTo(position))) return;
        if (const auto image = ParseBitmapHeader(stream.ReadUpTo<BitmapInfo::kSize>())) AddImageRecord(*image);
    });
}

CICOHeader::CICOHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        enum Type { Icon = 1, Cursor = 2 };
        // Up to 262 bytes, the directory with 16 entries. A file may be shorter, as each entry is
        // checked on its own.
        const auto directory = stream.ReadUpTo<kIconDirectorySize + kMaxIconEntries * kIconEntrySize>();
        ByteReader in(directory);
        const uint16_t reserved = in.U16Le();
        const uint16_t type = in.U16Le();
        const uint16_t count = in.U16Le();
        if (reserved != 0 || !IsOneOf(type, Icon, Cursor) || count > kMaxIconEntries) return;

        m_isIcon = type == Icon;
        const int64_t fileSize = stream.GetSize();
        for (uint16_t entry = 0; entry < count; ++entry) {
            // An entry that is refused is left out without ending the loop, because Take moves on
            // by a whole entry either way.
            if (const auto image = ParseIconEntry(in.Take(kIconEntrySize), m_isIcon, fileSize)) AddImageRecord(*image);
        }
    });
}

CPCXHeader::CPCXHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        if (const auto image = ParsePcxHeader(stream.ReadUpTo<kPcxHeaderSize>())) AddImageRecord(*image);
    });
}

CTGAHeader::CTGAHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        if (const auto image = ParseTgaHeader(stream.ReadUpTo<kTgaHeaderSize>())) AddImageRecord(*image);
    });
}

CWMFHeader::CWMFHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        const auto head = stream.ReadUpTo<kEmfHeaderSize>();
        const auto placeable = ParsePlaceableWmfHeader(head, stream.GetSize());
        // One window serves both formats. The enhanced header is tried only when the placeable one
        // was refused.
        const auto bounds = placeable ? placeable : ParseEmfHeader(head);
        if (!bounds) return;
        // Set before the bounds are judged, so the kind is known even when their extent yields no
        // record.
        m_kind = placeable ? Kind::Wmf : Kind::Emf;
        if (const auto image = MetafileImage(*bounds)) AddImageRecord(*image);
    });
}

CPNMHeader::CPNMHeader(IStream* source, bool* ok) {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        const auto header = ParsePnmHeader(stream.ReadUpTo<kPnmWindowSize>());
        // Leaves kind, comment and images untouched together when the header is refused.
        if (!header) return;
        m_kind = header->kind;
        if (!header->comment.empty()) m_metadata.texts.emplace(Property::Comment.name, header->comment);
        AddImageRecord(header->image);
    });
}

const char16_t* CPNMHeader::GetMimeType() const {
    const PnmFormat* format = FindRow(kPnmFormats, &PnmFormat::kind, GetKind());
    // A kind without a row gives an empty string rather than null.
    return format ? format->mimeType : u"";
}

}  // namespace KvMetaData

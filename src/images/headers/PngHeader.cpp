/*
 * Checks the signature and image header of a PNG, then hops from chunk to chunk by their lengths,
 * picking up palette size, time, texts and an XMP packet. The chunk handlers return false only
 * when the file or stream gives out, which ends the walk and marks the result as incomplete;
 * content they cannot use is passed over with true. The image record is added after the walk, even
 * an incomplete one. The chunk builder at the end uses the same prefixes as the XMP reader, so
 * what it makes can be read back.
 */
#include "images/headers/PngHeader.h"

#include "KvMetaData/Properties.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/Table.h"
#include "foundation/Zlib.h"
#include "platform/Time.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSignatureAndHeaderStart = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv;
constexpr size_t kImageHeaderSize = 13;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kCrcSize = 4;
// 16 + 13 + 4 = 33, the offset just behind the image header chunk.
constexpr size_t kSecondChunkOffset = kSignatureAndHeaderStart.size() + kImageHeaderSize + kCrcSize;

// The keyword; then in an iTXt chunk no compression, no language and no translated keyword. Some programs put the
// packet in a tEXt chunk, after the keyword alone.
constexpr std::string_view kXmpPrefix = "XML:com.adobe.xmp\0\0\0\0\0"sv;
constexpr std::string_view kXmpTextPrefix = "XML:com.adobe.xmp\0"sv;

std::string_view XmpPrefixOf(FourCC chunkType) {
    return chunkType == "tEXt"_4cc ? kXmpTextPrefix : kXmpPrefix;
}

struct ColourType {
    uint8_t code;
    uint8_t channels;
    uint8_t minDepth;
    uint8_t maxDepth;
    bool indexed = false;
};

constexpr ColourType kColourTypes[] = {{0, 1, 1, 16}, {2, 3, 8, 16}, {3, 1, 1, 8, true}, {4, 2, 8, 16}, {6, 4, 8, 16}};

struct TextKeyword {
    std::string_view keyword;
    StringProperty property;
};

// "Description" has 11 characters. A keyword that fills all 12 bytes therefore matches no row.
constexpr size_t kKeywordRoom = 12;  // the longest, and its NUL
constexpr TextKeyword kTextKeywords[] = {
    {"Title", Property::Title},     {"Author", Property::Creator},  {"Artist", Property::Creator},
    {"Creator", Property::Creator}, {"Comment", Property::Comment}, {"Description", Property::Comment},
};

std::optional<ImageRecord> ParseImageHeader(Bytes bytes) {
    ByteReader in(bytes);
    if (!in.Accept(kSignatureAndHeaderStart)) return std::nullopt;
    const int32_t width = in.I32Be();
    const int32_t height = in.I32Be();
    const uint8_t depth = in.U8();
    const ColourType* colours = FindRow(kColourTypes, &ColourType::code, in.U8());
    in.Skip(3);  // compression, filter and interlace methods
    // A depth must be a power of two within the row's range: 16 is refused for indexed colour, and
    // 0 for every type.
    if (!in.Ok() || width == 0 || height == 0 || !colours || !std::has_single_bit(depth) || depth < colours->minDepth ||
        depth > colours->maxDepth) {
        return std::nullopt;
    }
    // Code 6 at depth 8 gives 32 bits per pixel and no palette; code 3 at depth 4 gives 4 bits and
    // 16 colours.
    return ImageRecord{width, height, uint16_t(depth * colours->channels),
                       colours->indexed ? FullPaletteSize(depth) : 0};
}

/// Empty for damaged data or more than `allowance`, which is then reduced by the work that this may have cost.
std::string InflateText(Bytes compressed, size_t& allowance) {
    constexpr size_t kBestRatio = 1032;
    // Deflate cannot expand data by more than about this ratio, so 100 compressed bytes need a
    // limit of no more than 103200.
    const size_t limit = std::min(allowance, compressed.size() * kBestRatio);
    const auto text = limit > 0 ? Inflate(compressed, limit) : std::nullopt;
    // Damaged data is charged the full limit, since inflating may have run that far before it
    // failed. This bounds the total work over many bad chunks.
    allowance -= text ? text->size() : limit;
    return text ? std::string(AsText(*text)) : std::string();
}

}  // namespace

struct CPNGHeader::Chunk {
    uint64_t offset;
    uint32_t length;
    FourCC type;

    uint64_t DataOffset() const { return offset + kChunkHeaderSize; }
    // Computed in 64 bits, so that even the largest length cannot wrap and send the walk
    // backwards.
    uint64_t End() const { return DataOffset() + length + kCrcSize; }

    /// All data but the first `skip` bytes; nothing when the file ends before.
    std::optional<ByteVector> ReadData(CStream& stream, size_t skip) const {
        // Needs `skip` to be no larger than `length`, or the subtraction wraps. Both callers test
        // this first.
        ByteVector data = stream.ReadAt(DataOffset() + skip, length - skip);
        return data.size() == length - skip ? std::optional(std::move(data)) : std::nullopt;
    }
};

CPNGHeader::CPNGHeader(IStream* source, bool* ok) : m_xmpChunk{kSecondChunkOffset, 0} {
    *ok = ReadFromStart(source, [this](CStream& stream, uint64_t) {
        auto image = ParseImageHeader(stream.ReadUpTo<kSecondChunkOffset - kCrcSize>());
        if (!image) return;
        // The record is passed by reference because a palette chunk may still lower its colour
        // count, so it must be added only afterwards.
        m_complete = ReadChunks(stream, *image) && !stream.HasFailed();
        AddImageRecord(*image);
    });
}

bool CPNGHeader::ReadChunks(CStream& stream, ImageRecord& image) {
    constexpr uint32_t kPaletteEntrySize = 3;

    for (uint64_t offset = kSecondChunkOffset; stream.SeekTo(offset);) {
        const auto header = stream.ReadUpTo<kChunkHeaderSize>();
        // Fewer than eight bytes at a chunk boundary is the regular end of the walk and its only
        // successful one.
        if (!header.Full()) return true;
        ByteReader in(header);
        // A length with the top bit set becomes 0. The braces guarantee that the length is read
        // before the type.
        const Chunk chunk{offset, uint32_t(std::max(in.I32Be(), 0)), in.FourCc()};
        offset = chunk.End();

        if (chunk.type == "PLTE"_4cc && chunk.length > 0 && chunk.length % kPaletteEntrySize == 0) {
            // 30 bytes make 10 colours. Images that are not indexed start at 0 and stay there,
            // whatever palette they carry.
            image.paletteColours = std::min(image.paletteColours, chunk.length / kPaletteEntrySize);
        }
        // This and the text reader expect the stream right behind the chunk header, where the read
        // above left it.
        if (chunk.type == "tIME"_4cc && !ReadTime(stream, chunk)) break;
        if (IsOneOf(chunk.type, "tEXt"_4cc, "zTXt"_4cc) && !ReadText(stream, chunk)) break;
        // From the chunk's start, where a tEXt chunk's keyword was read.
        if (IsOneOf(chunk.type, "iTXt"_4cc, "tEXt"_4cc) && !ReadXmp(stream, chunk)) break;
    }
    return false;
}

bool CPNGHeader::ReadTime(CStream& stream, const Chunk& chunk) {
    constexpr size_t kTimeSize = 7;

    if (chunk.length != kTimeSize) return true;
    const auto data = stream.ReadUpTo<kTimeSize>();
    if (!data.Full()) return false;
    ByteReader in(data);
    const auto time = SystemTimeToFileTime({in.U16Be(), in.U8(), in.U8(), in.U8(), in.U8(), in.U8()});
    if (time && time->Ticks() != 0) m_metadata.times.emplace(Property::CreationTime.name, *time);
    return true;
}

bool CPNGHeader::ReadText(CStream& stream, const Chunk& chunk) {
    const auto start = stream.ReadUpTo<kKeywordRoom>();
    // Cut to the chunk's length, so that bytes of the next chunk are not taken for a keyword.
    const std::string_view keyword = AsText(UntilNul(Slice(start, 0, chunk.length)));
    const TextKeyword* row = FindRow(kTextKeywords, &TextKeyword::keyword, keyword);
    const bool compressed = chunk.type == "zTXt"_4cc;
    const size_t textOffset = keyword.size() + (compressed ? 2 : 1);  // the NUL, and the compression method
    // Several keywords share a property, and the first text that is not empty wins: after
    // "Author", an "Artist" chunk is not even read.
    if (!row || chunk.length <= textOffset || m_metadata.texts.contains(row->property.name)) return true;

    const auto data = chunk.ReadData(stream, textOffset);
    if (!data) return false;
    std::string text = compressed ? InflateText(*data, m_inflationLeft) : std::string(AsText(UntilNul(*data)));
    if (!text.empty()) m_metadata.texts.emplace(row->property.name, std::move(text));
    return true;
}

bool CPNGHeader::ReadXmp(CStream& stream, const Chunk& chunk) {
    const std::string_view expected = XmpPrefixOf(chunk.type);
    if (!m_xmp.empty() || chunk.length <= expected.size()) return true;
    if (!stream.SeekTo(chunk.DataOffset())) return false;
    const auto prefix = stream.ReadUpTo<kXmpPrefix.size()>();
    // Both sides are compared up to their first NUL. The read has the longer prefix's size, so in
    // a tEXt chunk it also takes in the start of the packet.
    if (!Equal(UntilNul(prefix), UntilNul(AsBytes(expected)))) return true;

    auto packet = chunk.ReadData(stream, expected.size());
    if (!packet) return false;
    m_xmp = std::move(*packet);
    // Spans length field to CRC, so the extent can be exchanged for a whole new chunk.
    m_xmpChunk = {chunk.offset, chunk.End() - chunk.offset};
    m_xmpChunkType = chunk.type;
    return true;
}

ByteVector MakePngXmpChunk(Bytes packet, FourCC type) {
    const std::string_view prefix = XmpPrefixOf(type);
    ByteWriter chunk;
    // The length counts prefix and packet only: 1000 bytes in an iTXt chunk give 1022, and 1034
    // bytes in all.
    chunk.U32Be(prefix.size() + packet.size()).FourCc(type).Text(prefix).Put(packet);
    return chunk.U32Be(Crc32(Slice(chunk.View(), 4))).Take();  // of all but the length
}

}  // namespace KvMetaData

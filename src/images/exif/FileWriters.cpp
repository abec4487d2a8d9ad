#include "images/exif/FileWriters.h"

#include "base/Copy.h"
#include "images/exif/ExifBlock.h"
#include "images/exif/IfdWriter.h"
#include "images/exif/JpegSyntax.h"
#include "images/exif/MpfIndex.h"
#include "images/exif/TiffSyntax.h"

namespace KvMetaData {
namespace {

// A JPEG segment's length has 16 bits; a TIFF file is bounded only by its 32-bit offsets.
constexpr size_t kMaxSerializedSize = 65535;
constexpr size_t kMaxTiffSize = UINT32_MAX;

/// Whether a value depends on the byte order although its type does not show how.
bool HoldsOpaqueNumbers(const ExifIfd& ifd) {
    const ExifTagValue* comment = ifd.Find(ExifTag::UserComment);
    return ifd.Find(ExifTag::MakerNote) || (comment && StartsWith(comment->bytes, "UNICODE")) ||
           std::ranges::any_of(ifd.subIfds, HoldsOpaqueNumbers);
}

/// What the engine does not know is kept as it is, and so in the order that it was written in.
std::endian OrderToWrite(const ExifChain& chain) {
    return HoldsOpaqueNumbers(chain[0]) || chain.layout.KeepsData() ? chain[0].order : std::endian::little;
}

/// The old block's bytes where nothing new goes, the new ones elsewhere.
ByteVector JoinBlock(const ExifLayout& layout, SerializedChain& chain) {
    ByteVector block = ToVector(Slice(layout.bytes, 0, chain.end));
    block.resize(chain.end);
    CopyBytes(chain.header, block.data());
    for (const SerializedChain::Piece& piece : chain.pieces) CopyBytes(piece.bytes, block.data() + piece.offset);
    return block;
}

/// The directories follow the image data, whose samples tie them to the file's byte order.
std::optional<SerializedChain> SerializeTiff(const ExifContent& content) {
    if (content.imageDataEnd < kTiffHeaderSize || !content.keptSegments.empty() || !content.thumbnail.empty())
        return std::nullopt;
    const std::vector<ExifChain> chains = ArrangeForWriting(content.chains, {});
    if (chains.size() != 1) return std::nullopt;
    return SerializeChain(chains[0], {}, chains[0][0].order, kMaxTiffSize);
}

/// `header` is the new one, which ends with the kept segments and the start-of-scan marker.
bool UpdateMpfIndexes(const ExifContent& content, MutableBytes header) {
    const int64_t growth = std::ssize(header) - int64_t(content.jpegHeaderSize);
    size_t position = header.size() - kJpegMarkerSize;
    for (auto kept = content.keptSegments.rbegin(); kept != content.keptSegments.rend(); ++kept) {
        position -= kept->bytes.size();
        if (!IsJpegSegment(kept->bytes, JpegMarker::App2, kMpfSignature)) continue;
        const int64_t growthInFront = int64_t(position) - int64_t(kept->position);
        const MutableBytes payload = header.subspan(position, kept->bytes.size()).subspan(kJpegSegmentHeaderSize);
        if (!ShiftMpfIndex(payload, growth, growth - growthInFront)) return false;
    }
    return true;
}

}  // namespace

std::optional<ByteVector> SerializeExifSegments(const ExifContent& content) {
    ByteVector segments;
    for (const ExifChain& chain : ArrangeForWriting(content.chains, content.thumbnail)) {
        auto block = SerializeChain(chain, content.thumbnail, OrderToWrite(chain), kMaxSerializedSize);
        if (!block) return std::nullopt;
        const ByteVector tiff = JoinBlock(chain.layout, *block);
        const size_t size = segments.size() + kJpegSegmentHeaderSize + kExifSignature.size() + tiff.size();
        if (2 * kJpegMarkerSize + size > kMaxSerializedSize) return std::nullopt;
        Append(segments, MakeJpegSegment(JpegMarker::App1, kExifSignature, tiff));
    }
    return segments;
}

std::optional<size_t> SerializedTiffSize(const ExifContent& content) {
    const auto tiff = SerializeTiff(content);
    if (!tiff) return std::nullopt;
    size_t size = tiff->header.size();
    for (const SerializedChain::Piece& piece : tiff->pieces) size += piece.bytes.size();
    return size;
}

std::optional<ByteVector> SerializeJpegHeader(const ExifContent& content) {
    const auto exif = SerializeExifSegments(content);
    if (!exif || (exif->empty() && content.keptSegments.empty())) return std::nullopt;
    ByteWriter out;
    out.U8(JpegMarker::Prefix).U8(JpegMarker::StartOfImage).Put(*exif);
    for (const JpegSegment& kept : content.keptSegments) out.Put(kept.bytes);
    return out.U8(JpegMarker::Prefix).U8(JpegMarker::StartOfScan).Take();
}

bool SaveJpeg(const ExifContent& content, CStream& file) {
    if (content.jpegHeaderSize == 0) return false;
    auto header = SerializeJpegHeader(content);
    return header && UpdateMpfIndexes(content, *header) && file.ReplaceRange(0, content.jpegHeaderSize, *header);
}

bool SaveTiff(const ExifContent& content, CStream& file) {
    const auto tiff = SerializeTiff(content);
    const int64_t oldSize = file.GetSize();
    if (!tiff || oldSize < 0) return false;

    // The image data and whatever else was not claimed stay where they are; behind the last of them the file ends
    // with the new directories.
    if (tiff->end > uint64_t(oldSize) && !file.SetSize(tiff->end)) return false;
    for (const SerializedChain::Piece& piece : tiff->pieces) {
        if (!file.WriteAt(piece.offset, piece.bytes)) return false;
    }
    return file.WriteAt(0, tiff->header) && (tiff->end >= uint64_t(oldSize) || file.SetSize(tiff->end));
}

}  // namespace KvMetaData

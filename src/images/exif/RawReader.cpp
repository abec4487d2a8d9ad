// Camera-RAW files have many layouts, but nearly all hold a TIFF structure somewhere near their start.

#include "images/exif/ExifBlock.h"
#include "images/exif/FileReaders.h"
#include "images/exif/TiffSyntax.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kScanLimit = 3 * MiB;
constexpr uint64_t kScanStep = 8 * KiB;
// A position is tested only when this many bytes lie in the window from there on.
constexpr size_t kPatternSize = 8;
constexpr uint32_t kReducedResolution = 1;  // a bit of NewSubfileType
constexpr uint32_t kMaxSubImages = 16;
constexpr uint16_t kRawBitsPerPixel = 24;

// `position` is that of the byte order mark, behind any signature, because the offsets in the
// directories count from there.
struct FoundHeader {
    uint64_t position;
    size_t signatureSize;  // of an Exif signature in front of it
    std::endian order;
};

// Bare data must show the whole four-byte TIFF signature. Behind an Exif signature the two letters
// of the byte order are enough, and the number after them is not looked at.
std::optional<FoundHeader> MatchHeader(Bytes bytes, uint64_t position) {
    if (const auto order = TiffByteOrder(bytes)) return FoundHeader{position, 0, *order};
    if (!StartsWith(bytes, kExifSignature)) return std::nullopt;
    const size_t skip = kExifSignature.size();
    if (HasAt(bytes, skip, "II")) return FoundHeader{position + skip, skip, std::endian::little};
    if (HasAt(bytes, skip, "MM")) return FoundHeader{position + skip, skip, std::endian::big};
    return std::nullopt;
}

std::optional<FoundHeader> FindHeader(CBufferedStreamReader& in, uint64_t end) {
    // The window keeps the end of each step, so that a pattern may cross it.
    ByteVector window;
    for (uint64_t next = 0; next < end; next += kScanStep) {
        // The file position of the window's first byte: the bytes carried over lie directly in
        // front of `next`.
        const uint64_t start = next - window.size();
        Append(window, ReadBytesAt(in, next, std::min(kScanStep, end - next)));
        size_t i = 0;
        for (; i + kPatternSize <= window.size(); ++i) {
            if (!IsOneOf(window[i], 'I', 'M', 'E')) continue;
            if (const auto header = MatchHeader(Slice(window, i), start + i)) return header;
        }
        // Drops the positions already tested. After a first full step of 8192 bytes, `i` stops at
        // 8185, so 7 bytes stay and the next window starts at file position 8185. No position is
        // tested twice or missed.
        window.erase(window.begin(), window.begin() + ptrdiff_t(i));
    }
    return std::nullopt;
}

/// One directory of the file, read straight from it: the sub-images may lie far beyond the Exif block.
class RawDirectory {
public:
    // A count that cannot be read leaves the directory empty, so that each lookup finds nothing.
    // If the file ends within the entries, the division in Find leaves out the partial one: 30
    // bytes hold two entries of 12.
    RawDirectory(CBufferedStreamReader& in, const FoundHeader& header, uint64_t offset) : m_order(header.order) {
        const ByteVector count = ReadBytesAt(in, header.position + offset, kIfdCountSize);
        if (count.size() < kIfdCountSize) return;
        m_entries = ReadBytesAt(in, header.position + offset + kIfdCountSize,
                                uint64_t(LoadInOrder<uint16_t>(m_order, count)) * kIfdEntrySize);
    }

    // The first entry with the tag and a count above zero wins. Its `field` refers to bytes in
    // `m_entries`, so the entry must not outlive this directory.
    std::optional<IfdEntry> Find(uint16_t tag) const {
        for (size_t i = 0; i < m_entries.size() / kIfdEntrySize; ++i) {
            const IfdEntry entry(m_order, m_entries, i);
            if (entry.tag == tag && entry.count > 0) return entry;
        }
        return std::nullopt;
    }

    /// The first SHORT or LONG component.
    std::optional<uint32_t> Number(uint16_t tag) const {
        const auto entry = Find(tag);
        // A SHORT fills only the first two bytes of the field, so `number` would be wrong for
        // big-endian data: the bytes 00 18 00 00 mean 24, but read as a LONG they give 1572864.
        if (entry && entry->type == ExifType::Short) return LoadInOrder<uint16_t>(m_order, entry->field);
        if (entry && entry->type == ExifType::Long) return entry->number;
        return std::nullopt;
    }

    std::vector<uint32_t> SubImageOffsets(CBufferedStreamReader& in, const FoundHeader& header) const {
        const auto entry = Find(ExifTag::SubImages);
        if (!entry || entry->type != ExifType::Long || entry->count > kMaxSubImages) return {};
        // A single offset fits into the entry itself. Two or more take at least 8 bytes, so the
        // field then holds the position of a list, counted from the header like all offsets.
        if (entry->count == 1) return {entry->number};
        const ByteVector list = ReadBytesAt(in, header.position + entry->number, entry->count * kIfdOffsetSize);
        std::vector<uint32_t> offsets;
        // A list that the file cuts short still yields its complete offsets.
        for (size_t at = 0; at + kIfdOffsetSize <= list.size(); at += kIfdOffsetSize)
            offsets.push_back(LoadInOrder<uint32_t>(m_order, list, at));
        return offsets;
    }

private:
    std::endian m_order;
    ByteVector m_entries;
};

/// Cameras put a small preview first and the picture itself in a sub-image; the picture's size is the file's.
std::optional<ExifImageInfo> FullSizeImage(CBufferedStreamReader& in, const FoundHeader& header, uint32_t firstIfd) {
    const RawDirectory primary(in, header, firstIfd);
    // A first directory without the bit, or without the tag, describes the picture itself, and no
    // further record is needed.
    if (!(primary.Number(ExifTag::NewSubfileType).value_or(0) & kReducedResolution)) return std::nullopt;
    for (const uint32_t offset : primary.SubImageOffsets(in, header)) {
        const RawDirectory image(in, header, offset);
        // Sub-images marked as a preview, page or mask are passed over; a missing tag counts as 0,
        // a full picture.
        if (image.Number(ExifTag::NewSubfileType).value_or(0) != 0) continue;
        const uint32_t width = image.Number(ExifTag::ImageWidth).value_or(0);
        const uint32_t height = image.Number(ExifTag::ImageLength).value_or(0);
        // The values are unsigned in the file but signed in the record, hence the upper limit
        // before the casts.
        if (width >= 1 && height >= 1 && width <= INT32_MAX && height <= INT32_MAX)
            return ExifImageInfo{int32_t(width), int32_t(height), kRawBitsPerPixel, 0};
    }
    return std::nullopt;
}

}  // namespace

bool ReadCameraRaw(CBufferedStreamReader& in, ExifContent& content) {
    const uint64_t end = std::min(uint64_t(in.GetSize()), kScanLimit);
    const auto header = FindHeader(in, end);
    if (!header) {
        // Some makers only change the number in the TIFF signature.
        const bool isBigEndian = StartsWith(ReadBytesAt(in, 0, 1), "M");
        // The signature did not match, so the first byte alone decides the order: "M" means
        // big-endian, anything else little-endian.
        return ReadTiffFile(in, isBigEndian ? std::endian::big : std::endian::little, content);
    }

    const uint64_t remaining = end - header->position;
    if (header->signatureSize + kTiffHeaderSize > remaining) return false;
    const ByteVector start = ReadBytesAt(in, header->position, std::min<uint64_t>(remaining, kMaxExifBlockSize));
    const auto offset = LoadInOrder<uint32_t>(header->order, start, kFirstIfdField);
    // Refuses a first directory whose count would reach the end of the scanned part, before
    // anything is parsed from that offset.
    if (header->signatureSize + offset + kIfdCountSize >= remaining) return false;

    // The size check above leaves at least 8 bytes in `remaining`, so this subtraction cannot
    // wrap.
    if (ReadExifChain(Slice(start, 0, remaining - kIfdOffsetSize), header->order, offset, content)) {
        // The full-size record goes behind those that the chain has added. The sub-images are read
        // from the stream, as they may lie outside `start`.
        if (const auto image = FullSizeImage(in, *header, offset)) content.images.push_back(*image);
        return true;
    }
    return in.Seek(int64_t(end)) && ReadJpegSegments(in, content);
}

}  // namespace KvMetaData

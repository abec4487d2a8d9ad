// Camera-RAW files have many layouts, but nearly all hold a TIFF structure somewhere near their start.

#include "images/exif/ExifBlock.h"
#include "images/exif/FileReaders.h"
#include "images/exif/TiffSyntax.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kScanLimit = 3 * MiB;
constexpr uint64_t kScanStep = 8 * KiB;
constexpr size_t kPatternSize = 8;

struct FoundHeader {
    uint64_t position;
    size_t signatureSize;  // of an Exif signature in front of it
    std::endian order;
};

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
        const uint64_t start = next - window.size();
        Append(window, ReadBytesAt(in, next, std::min(kScanStep, end - next)));
        size_t i = 0;
        for (; i + kPatternSize <= window.size(); ++i) {
            if (!IsOneOf(window[i], 'I', 'M', 'E')) continue;
            if (const auto header = MatchHeader(Slice(window, i), start + i)) return header;
        }
        window.erase(window.begin(), window.begin() + ptrdiff_t(i));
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
        return ReadTiffFile(in, isBigEndian ? std::endian::big : std::endian::little, content);
    }

    const uint64_t remaining = end - header->position;
    if (header->signatureSize + kTiffHeaderSize > remaining) return false;
    const ByteVector start = ReadBytesAt(in, header->position, std::min<uint64_t>(remaining, kMaxExifBlockSize));
    const auto offset = LoadInOrder<uint32_t>(header->order, start, kFirstIfdField);
    if (header->signatureSize + offset + kIfdCountSize >= remaining) return false;

    if (ReadExifChain(Slice(start, 0, remaining - kIfdOffsetSize), header->order, offset, content)) return true;
    return in.Seek(int64_t(end)) && ReadJpegSegments(in, content);
}

}  // namespace KvMetaData

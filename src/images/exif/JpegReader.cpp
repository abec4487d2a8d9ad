// The segments of a JPEG file in front of its first scan.

#include "base/ByteReader.h"
#include "images/exif/ExifBlock.h"
#include "images/exif/FileReaders.h"
#include "images/exif/JpegSyntax.h"
#include "images/exif/MpfIndex.h"

namespace KvMetaData {
namespace {

// After six prefixes the seventh byte has to be the marker itself.
constexpr int kMaxMarkerPrefixes = 6;
constexpr std::string_view kJpsSignature = "_JPSJPS_";
constexpr std::string_view kUnexpectedEnd = "Unexpected end of file";
constexpr std::string_view kPrematureEnd = "Premature end of file!";

// The markers C0 to CF, without the three in that range that start other segments.
constexpr bool IsStartOfFrame(uint8_t marker) {
    constexpr uint8_t kHuffmanTables = 0xC4, kReserved = 0xC8, kArithmeticConditioning = 0xCC;
    return marker >> 4 == 0xC && !IsOneOf(marker, kHuffmanTables, kReserved, kArithmeticConditioning);
}

// The low two bits of the marker give the process: C2 is progressive, and C5 counts as extended
// like C1. As C4, C8 and CC are no frame markers, only C0 comes to the baseline case.
constexpr bool SuitsCodingProcess(uint8_t marker, uint32_t precision, uint32_t components) {
    enum Process { kBaseline, kExtended, kProgressive, kLossless };
    switch (marker & 3) {
        case kBaseline: return precision == 8;
        case kExtended: return precision == 8 || precision == 12;
        case kProgressive: return (precision == 8 || precision == 12) && components <= 4;
        default: return precision >= 2 && precision <= 16;
    }
}

std::optional<ExifImageInfo> ParseFrameHeader(uint8_t marker, Bytes payload) {
    ByteReader in(payload);
    const uint32_t precision = in.U8();
    const int32_t height = in.U16Be();
    const int32_t width = in.U16Be();
    const uint32_t components = in.U8();
    // Each component takes three bytes, so a header with 3 components must have exactly 9 bytes
    // left here.
    if (components == 0 || in.Remaining() != 3 * components || width == 0 || height == 0) return std::nullopt;
    if (!SuitsCodingProcess(marker, precision, components)) return std::nullopt;
    const auto bitsPerPixel = uint16_t(precision * components);
    // One component of 8 bits gives 8 bits per pixel and 256 in the last field; three give 24 and
    // 0.
    return ExifImageInfo{width, height, bitsPerPixel, bitsPerPixel <= 8 ? 256u : 0u};
}

std::optional<uint32_t> ParseStereoDescriptor(Bytes payload) {
    ByteReader in(payload);
    if (!in.Accept(kJpsSignature) || in.U16Be() != sizeof(uint32_t)) return std::nullopt;
    const uint32_t descriptor = in.U32Be();
    return in.Ok() ? std::optional(descriptor) : std::nullopt;
}

/// Whether a payload can say anything about the image, judged by as much of its start as is at hand.
bool MayDescribeImage(uint8_t marker, Bytes start) {
    // Compares only as many characters as are at hand. A start of two bytes, "Ex", may still
    // become the Exif signature, and an empty start may become anything, so that a segment is
    // never skipped too early.
    const auto mayBegin = [text = AsText(start)](std::string_view signature) {
        return signature.starts_with(text.substr(0, signature.size()));
    };
    switch (marker) {
        case JpegMarker::App1: return mayBegin(kExifSignature) || mayBegin(kXmpSignature);
        case JpegMarker::App2: return mayBegin(kMpfSignature);
        case JpegMarker::App3: return mayBegin(kJpsSignature);
        // The payload begins with a name of variable length, so there is no signature to test at
        // its start.
        case JpegMarker::App13: return true;
        default: return IsStartOfFrame(marker);
    }
}

void TakeSegment(uint8_t marker, Bytes payload, uint64_t position, ExifContent& content) {
    // An Exif block that was taken in ends here and does not get into keptSegments. Other App1
    // payloads go on to the last step.
    if (marker == JpegMarker::App1 && ReadExifBlock(payload, content)) return;
    if (marker == JpegMarker::App13) content.iptc = ReadIptcBlock(payload);
    // The first index with a count wins. Later App2 segments, which may hold something else, do
    // not reset it.
    if (marker == JpegMarker::App2 && content.mpfImageCount == 0) content.mpfImageCount = ReadMpfIndex(payload);
    if (marker == JpegMarker::App3) {
        if (const auto descriptor = ParseStereoDescriptor(payload)) content.stereoDescriptor = descriptor;
    }
    if (IsStartOfFrame(marker)) {
        if (const auto image = ParseFrameHeader(marker, payload)) content.images.push_back(*image);
    }
    // App1 segments without an Exif block are kept for either purpose, the others only for a
    // rewrite.
    if (content.purpose == ExifPurpose::Rewrite || marker == JpegMarker::App1)
        content.keptSegments.push_back({MakeJpegSegment(marker, {}, payload), position});
}

std::optional<uint8_t> ReadMarker(CBufferedStreamReader& in, ExifContent& content) {
    for (int prefixes = 0; prefixes <= kMaxMarkerPrefixes; ++prefixes) {
        bool ok = false;
        const uint8_t byte = in.ReadByte(&ok);
        if (!ok) {
            content.Fail(kUnexpectedEnd);
            return std::nullopt;
        }
        if (byte == JpegMarker::Prefix) continue;
        // Without a prefix this may as well be a stray byte.
        if (prefixes == 0) content.isComplete = false;
        return byte;
    }
    // Reached only when all seven bytes were prefixes.
    content.Fail("Unexpected padding");
    return std::nullopt;
}

bool ReadSegment(CBufferedStreamReader& in, uint8_t marker, ExifContent& content) {
    // The stream stands behind the marker, so the segment begins two bytes back. Further fill
    // bytes in front of it do not count.
    const uint64_t position = uint64_t(in.Tell()) - kJpegMarkerSize;
    std::array<uint8_t, kJpegLengthSize> lengthField{};
    if (!in.ReadExact(lengthField)) return content.Fail(kUnexpectedEnd);
    const size_t length = LoadBe<uint16_t>(lengthField);
    // The length includes its own two bytes. A smaller one would make the subtraction below wrap
    // around.
    if (length < kJpegLengthSize) return content.Fail("invalid marker");
    const size_t size = length - kJpegLengthSize;
    if (size == 0) return true;

    const Bytes atHand = Slice(in.Buffered(), 0, size);
    // Describing passes over payloads that cannot matter without reading them. A rewrite needs
    // them all and never takes this way.
    if (content.purpose == ExifPurpose::Describe && !MayDescribeImage(marker, atHand))
        return in.Seek(int64_t(size), STREAM_SEEK_CUR) || content.Fail(kPrematureEnd);
    // A payload that is wholly in the buffer is parsed in place, without a copy. Consume comes
    // after TakeSegment because atHand is a view of that buffer.
    if (atHand.size() == size) {
        TakeSegment(marker, atHand, position, content);
        in.Consume(size);
        return true;
    }
    const ByteVector payload = ReadBytesAt(in, uint64_t(in.Tell()), size);
    if (payload.size() < size) return content.Fail(kPrematureEnd);
    TakeSegment(marker, payload, position, content);
    return true;
}

}  // namespace

bool ReadJpegSegments(CBufferedStreamReader& in, ExifContent& content) {
    while (const auto marker = ReadMarker(in, content)) {
        // The size includes the two bytes of the scan marker. It stays unset when the image ends
        // without a scan, which still counts as success.
        if (marker == JpegMarker::StartOfScan) content.jpegHeaderSize = uint64_t(in.Tell());
        if (marker == JpegMarker::StartOfScan || marker == JpegMarker::EndOfImage) return true;
        if (!ReadSegment(in, *marker, content)) break;
    }
    return false;
}

}  // namespace KvMetaData

/*
 * Judges from the bytes of one compressed frame whether it can be decoded without the frames
 * before it. FindKeyFrameTest looks up the codec's code in a fixed table and returns a function
 * together with the number of bytes it needs; the scan of the data then calls it for each chunk
 * that is not empty. The functions keep no state between frames. Several answer true when a frame
 * is too short or its header is not the expected one.
 */
#include "mp4container/avi/KeyFrameTests.h"

#include <optional>

#include "base/Ascii.h"
#include "base/BitReader.h"
#include "base/ByteReader.h"
#include "base/Table.h"

namespace KvMetaData::Mp4 {
namespace {

constexpr size_t kFrameHeader = 32;  // more than any test of a header looks at
// The caller takes the smaller of this and the chunk's size, so the test sees the entire chunk.
constexpr size_t kWholeFrame = SIZE_MAX;

bool KeyTestMpeg4(Bytes frame, uint16_t) {
    constexpr uint32_t kVopStartCode = 0x000001B6;
    if (frame.size() < 5) return frame.size() >= 2;
    // The two bits after the start code are the coding type, and 0 is an intra frame: a fifth byte
    // of 0x10 gives 0, one of 0x56 gives 1.
    return LoadBe<uint32_t>(frame) == kVopStartCode && frame[4] >> 6 == 0;
}

bool KeyTestMsMpeg4V3(Bytes frame, uint16_t) {
    return LoadBe<uint8_t>(frame) >> 6 == 0;
}

bool KeyTestCinepak(Bytes frame, uint16_t) {
    return (LoadBe<uint8_t>(frame) & 1) == 0;
}

// A frame that skips pixels builds on the one before.
bool KeyTestRle(Bytes frame, uint16_t bitCount) {
    constexpr uint8_t kEndOfBitmap = 1, kDelta = 2;
    if (!IsOneOf(bitCount, 4, 8)) return true;
    for (ByteReader in(frame); in.Remaining() >= 2;) {
        const uint8_t runLength = in.U8();
        const uint8_t escape = in.U8();
        // A run is complete in its two bytes, so the next pair follows directly.
        if (runLength != 0) continue;
        if (IsOneOf(escape, kEndOfBitmap, kDelta)) return escape == kEndOfBitmap;
        // Literal pixels are padded to an even number of bytes. At 4 bits, 5 pixels take (5 + 1) /
        // 2 = 3 bytes and one of padding. An end of line has escape 0 and skips nothing.
        const size_t literalBytes = bitCount == 8 ? escape : (escape + 1u) / 2;
        in.Skip(literalBytes + literalBytes % 2);
    }
    return true;
}

// Steps through the block codes and looks for one that skips blocks. The colours after each code
// must be passed over exactly, or they would be read as codes.
bool KeyTestMsVideo1(Bytes frame, uint16_t bitCount) {
    if (!IsOneOf(bitCount, 8, 16)) return true;
    for (ByteReader in(frame); in.Remaining() >= 2;) {
        const uint16_t code = in.U16Le();
        const unsigned kind = code >> 8;
        if (code == 0) return true;
        if (kind >= 0x84 && kind <= 0x87) return false;  // blocks are skipped
        if (kind >= 0x80) {
            in.Skip(bitCount == 8 && kind >= 0x90 ? 8 : 0);
        } else {
            // At 16 bits the condition itself reads the first colour. Its top bit announces eight
            // colours, so 14 bytes remain; otherwise there are two, and 2 bytes remain. At 8 bits
            // nothing is read there, and the two colours take 2 bytes.
            in.Skip(bitCount == 16 && in.U16Le() >= 0x8000 ? 14 : 2);
        }
    }
    return true;
}

bool KeyTestIndeo2(Bytes frame, uint16_t) {
    return frame.size() < 19 || frame[18] != 0;
}

bool KeyTestIndeo3(Bytes frame, uint16_t) {
    return frame.size() < 19 || frame[16] != 0x20 || (frame[18] & 4) != 0;
}

bool KeyTestIndeo4(Bytes frame, uint16_t) {
    return frame.size() < 3 || LoadBe<uint16_t>(frame) != 0xF8FF || (frame[2] & 3) != 3 || (frame[2] & 0x1C) == 0;
}

bool KeyTestIndeo5(Bytes frame, uint16_t) {
    // The low five bits are a marker and the high three the frame type: 0x1F is a key frame, 0x3F
    // is not.
    return frame.empty() || (frame[0] & 0x1F) != 0x1F || frame[0] >> 5 == 0;
}

constexpr unsigned kH263StartCodeBits = 22;

// Skips the temporal reference and the first bits of the picture type; nothing for a forbidden or reserved format.
std::optional<uint32_t> ReadH263SourceFormat(BitReader& in) {
    in.Skip(8 + 5);
    const uint32_t format = in.Read(3);
    return IsOneOf(format, 0, 6) ? std::nullopt : std::optional(format);
}

bool KeyTestH263(Bytes frame, uint16_t) {
    constexpr uint32_t kStartCode = 0x20, kExtendedType = 7, kIntra = 0, kEnhancedIntra = 4;
    BitReader in(frame);
    if (frame.size() < 6 || in.Read(kH263StartCodeBits) != kStartCode) return true;
    const std::optional<uint32_t> format = ReadH263SourceFormat(in);
    // An empty format also differs from kExtendedType, so a forbidden one ends here as a key
    // frame. For the others the next bit is 0 for intra.
    if (format != kExtendedType) return !format || !in.Flag();

    const uint32_t ufep = in.Read(3);
    // With 1, 18 more bits of options stand before the picture type; with 0 the type follows at
    // once.
    if (ufep == 1) in.Skip(18);
    return ufep >= 2 || IsOneOf(in.Read(3), kIntra, kEnhancedIntra);
}

bool KeyTestIntelH263(Bytes frame, uint16_t) {
    constexpr size_t kSkippedFrameSize = 8;
    // Chunks of 0 or 8 bytes are delta frames, those of 1 to 7 bytes key frames.
    if (frame.size() <= kSkippedFrameSize) return !IsOneOf(frame.size(), 0, kSkippedFrameSize);
    BitReader in(frame);
    in.Skip(kH263StartCodeBits);
    return !ReadH263SourceFormat(in) || !in.Flag();
}

// Unused places in `codes` are 0, which is why a code of 0 must not reach the search.
struct CodecRow {
    std::array<FourCC, 10> codes;
    KeyFrameTest test;
};

// The codes have to be in lower case, as the search lowers the one it is given.
constexpr CodecRow kKeyFrameTestTable[] = {
    {{"xvid"_4cc, "divx"_4cc, "dx50"_4cc, "sedg"_4cc, "fmp4"_4cc, "3iv1"_4cc, "3iv2"_4cc, "rmp4"_4cc, "blz0"_4cc,
      "m4s2"_4cc},
     {KeyTestMpeg4, kFrameHeader}},
    {{"mp43"_4cc, "div3"_4cc, "ap41"_4cc}, {KeyTestMsMpeg4V3, kFrameHeader}},
    {{"cvid"_4cc}, {KeyTestCinepak, kFrameHeader}},
    {{"rle "_4cc, "\1\0\0\0"_4cc}, {KeyTestRle, kWholeFrame}},
    {{"msvc"_4cc, "cram"_4cc}, {KeyTestMsVideo1, kWholeFrame}},
    {{"rt21"_4cc}, {KeyTestIndeo2, kFrameHeader}},
    {{"iv32"_4cc}, {KeyTestIndeo3, kFrameHeader}},
    {{"iv41"_4cc}, {KeyTestIndeo4, kFrameHeader}},
    {{"iv50"_4cc}, {KeyTestIndeo5, kFrameHeader}},
    {{"d263"_4cc, "h263"_4cc, "l263"_4cc, "m263"_4cc, "s263"_4cc, "t263"_4cc, "u263"_4cc, "x263"_4cc},
     {KeyTestH263, kFrameHeader}},
    {{"i263"_4cc}, {KeyTestIntelH263, kFrameHeader}},
};

}  // namespace

// The result points into the static table, so it stays valid and is not to be freed.
const KeyFrameTest* FindKeyFrameTest(FourCC compression) {
    if (compression == 0) return nullptr;  // uncompressed, and what pads the rows
    const auto code = LoadBe<FourCC>(AsBytes(Lowered(FourCcText(compression))));
    for (const CodecRow& row : kKeyFrameTestTable) {
        if (Contains(row.codes, code)) return &row.test;
    }
    return nullptr;
}

}  // namespace KvMetaData::Mp4

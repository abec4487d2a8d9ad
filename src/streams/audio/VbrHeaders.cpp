/*
 * Reads the Xing and VBRI headers out of a complete first frame and answers where in the stream a
 * point in time lies. The two store this differently: Xing has a position for each percent of the
 * duration, VBRI the byte lengths of equal stretches of time that have to be summed. StepRange
 * hides the difference by asking a callback for the byte position at each whole percent, and the
 * bit rate range is later derived from its result. Numbers are big-endian in both formats.
 */
#include "streams/audio/VbrHeaders.h"

#include "base/ByteReader.h"
#include "base/Numbers.h"
#include "streams/audio/MpegAudioHeader.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kXingHasFrameCount = 0x1;
constexpr uint32_t kXingHasByteCount = 0x2;
constexpr uint32_t kXingHasSeekTable = 0x4;
constexpr uint32_t kXingHasQuality = 0x8;
constexpr float kXingScale = 256;

constexpr size_t kVbriOffset = 36;

// The tag stands behind the side information of a Layer III frame.
size_t XingOffset(Bytes frame) {
    // The offsets are the 4 header bytes plus side information of 32 or 17 bytes for MPEG-1, and
    // 17 or 9 for the lower versions, the smaller one being for mono. The bit tested is the low
    // bit of the version field, set only in MPEG-1 among the valid versions.
    const bool isMpeg1 = LoadBe<uint8_t>(frame, 1) & 0x08;
    const bool isMono = (LoadBe<uint8_t>(frame, 3) & 0xC0) == 0xC0;
    if (isMpeg1) return isMono ? 21 : 36;
    return isMono ? 13 : 21;
}

// The byte that a position in the table, in 256ths of the stream, stands for.
int32_t XingByteOf(float position, int32_t byteCount) {
    return Saturate<int32_t>(position / kXingScale * float(byteCount));
}

template <class PointAtPercent>
SeekStepRange StepRange(PointAtPercent pointAt) {
    SeekStepRange range{.smallest = INT32_MAX, .largest = 0};
    int64_t previous = 0;
    // Stops at 99 because the Xing table has no entry 100. The first step is measured from byte 0.
    for (int percent = 1; percent < 100; ++percent) {
        const int64_t point = pointAt(float(percent));
        range.smallest = std::min(range.smallest, point - previous);
        range.largest = std::max(range.largest, point - previous);
        previous = point;
    }
    return range;
}

}  // namespace

float VbriHeader::Seconds() const {
    // Rates from 32000 Hz up belong to MPEG-1, where a Layer III frame has 1152 samples per
    // channel; the lower versions have 576.
    const float samplesPerFrame = samplingRate >= 32000 ? 1152 : 576;
    return samplingRate == 0 ? 0 : float(frameCount) * samplesPerFrame / float(samplingRate);
}

std::optional<XingHeader> ReadXingHeader(Bytes frame) {
    ByteReader in(Slice(frame, XingOffset(frame)));
    if (!in.Accept("Xing") && !in.Accept("Info")) return std::nullopt;
    XingHeader header{.flags = in.U32Be()};
    // The optional fields are packed without gaps, so they must be read in this order and only if
    // flagged. A skipped or extra read would shift all that follow.
    if (header.flags & kXingHasFrameCount) header.frameCount = in.I32Be();
    if (header.flags & kXingHasByteCount) header.byteCount = in.I32Be();
    if (header.flags & kXingHasSeekTable) std::ranges::copy(in.Take(header.seekTable.size()), header.seekTable.begin());
    if (header.flags & kXingHasQuality) header.quality = in.I32Be();
    if (!in.Ok()) return std::nullopt;
    return header;
}

std::optional<VbriHeader> ReadVbriHeader(Bytes frame) {
    ByteReader in(Slice(frame, kVbriOffset));
    if (!in.Accept("VBRI")) return std::nullopt;
    // Indexing the frame is in range here, since "VBRI" was just found at offset 36. Braced
    // initialisers are evaluated from left to right, so the reads follow the order of the bytes;
    // moving one would mix up the fields.
    VbriHeader header{.samplingRate = MpegAudioSamplingRate(frame[1] >> 3, frame[2] >> 2),
                      .version = in.U16Be(),
                      .delay = float(in.U16Be()),
                      .quality = in.U16Be(),
                      .byteCount = in.U32Be(),
                      .frameCount = in.U32Be()};
    // The stored number is one less than the number of entries, so the table has at least one.
    const size_t entries = in.U16Be() + 1u;
    const uint32_t scale = in.U16Be();
    const size_t entrySize = in.U16Be();
    header.framesPerEntry = in.U16Be();
    // Checked before the table is allocated and filled. An entry has 1 to 4 bytes.
    if (header.samplingRate == 0 || entrySize == 0 || entrySize > sizeof(uint32_t) ||
        !in.HasRoomFor(entries, entrySize)) {
        return std::nullopt;
    }
    header.table.resize(entries);
    // Entries are stored divided by the scale: 300 with a scale of 10 stands for 3000 bytes.
    for (uint32_t& bytes : header.table) bytes = uint32_t(in.UBe(entrySize) * scale);
    return header;
}

int32_t XingSeekPoint(const XingSeekTable& table, int32_t byteCount, float percent) {
    percent = std::clamp(percent, 0.0f, 100.0f);
    // At 100 percent the entry stays 99 and the interpolation runs its full way to 256, which
    // gives the byte count itself.
    const size_t entry = std::min(Saturate<size_t>(percent), table.size() - 1);
    const float from = table[entry];
    const float to = entry + 1 < table.size() ? float(table[entry + 1]) : kXingScale;
    // At 50.5 percent, between entries of 120 and 124, the position is 122; of 1024000 bytes that
    // is byte 488000.
    return XingByteOf(from + (to - from) * (percent - float(entry)), byteCount);
}

int32_t VbriSeekPointByTime(const VbriHeader& header, float milliseconds) {
    // The loop below takes an entry before it tests anything, so an empty table must not reach it.
    if (milliseconds < 0 || header.table.empty()) return 0;
    const float total = header.Seconds() * 1000;
    const float step = total / float(header.table.size());
    const float time = std::min(milliseconds, total);

    // Go to the end of the stretch that holds the time, then back by whole frames.
    int64_t offset = 0;
    float reached = 0;
    size_t stretches = 0;
    // With entries of 1000 and 2000 bytes and steps of 100 ms, a time of 150 ms stops at offset
    // 3000 with 200 ms reached. About half of the second entry is then taken off again.
    do {
        offset += header.table[stretches++];
        reached += step;
    } while (time >= reached && stretches < header.table.size());
    // Avoids dividing by 0 below. A step of 0 has also driven the loop through the whole table, so
    // the offset is then the sum of all entries.
    if (step == 0 || header.framesPerEntry == 0) return Saturate<int32_t>(offset);

    const auto frames = float(header.framesPerEntry);
    // The added term is half a frame, expressed as a fraction of a stretch.
    const auto framesBack = Saturate<int32_t>(((reached - time) / step + 1 / (2 * frames)) * frames);
    return Saturate<int32_t>(offset -
                             Saturate<int32_t>(float(framesBack) * float(header.table[stretches - 1]) / frames));
}

SeekStepRange StepRangeOf(const XingHeader& header) {
    // At a whole percent there is nothing to interpolate: the point is the table's entry.
    return StepRange([&](float percent) { return XingByteOf(header.seekTable[size_t(percent)], header.byteCount); });
}

SeekStepRange StepRangeOf(const VbriHeader& header) {
    const float seconds = header.Seconds();
    return StepRange([&](float percent) { return VbriSeekPointByTime(header, percent / 100 * seconds * 1000); });
}

}  // namespace KvMetaData

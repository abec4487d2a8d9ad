/*
 * Finds picture sizes, either by peeking at fixed fields in a frame or through the parameter sets
 * of an AVC sequence header. The peeking functions serve the description of each tag. The AVC path
 * runs once per context: it stores the header, parses it down to the first sequence parameter set,
 * and writes size, sample shape and a corrected frame duration into the context.
 */
#include "containers/flv/FlvVideo.h"

#include <utility>

#include "base/BitReader.h"
#include "base/ByteReader.h"
#include "base/Numbers.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kFirstSorensonPreset = 2;
// Indexed by the three-bit size code less 2, so codes 2 to 7 cover the table exactly.
constexpr FlvPictureSize kSorensonPresets[] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {}};

constexpr int32_t kMacroblockSize = 16;
constexpr uint8_t kVp6InterFrame = 0x80;
constexpr uint8_t kVp6SeparatedCoefficients = 0x01;
constexpr uint8_t kVp6ProfileMask = 0x06;

constexpr size_t kShortestAvcRecord = 12;
constexpr double kFieldsPerFrame = 2;

void TakeSps(FlvContext& context, const AvcSpsInfo& sps) {
    // AvcParseSps has refused sets that crop more than the picture, so these differences do not
    // wrap.
    const uint64_t width = sps.CodedWidth() - sps.CroppedColumns();
    const uint64_t height = sps.CodedHeight() - sps.CroppedRows();
    if (!std::in_range<int32_t>(width) || !std::in_range<int32_t>(height)) return;
    context.video.picture = {int32_t(width), int32_t(height)};

    const AspectPair aspect = sps.vui.aspect.Plain();
    const bool isGiven = aspect.x != 0 && aspect.y != 0;
    context.video.aspectWidth = isGiven ? aspect.x : 1;
    context.video.aspectHeight = isGiven ? aspect.y : 1;

    // The stream's timing only corrects a frame rate that onMetaData has stated.
    if (context.metadata.frameDuration && sps.vui.numUnitsInTick != 0 && sps.vui.timeScale != 0) {
        // Two ticks make a frame: 1001 units at a scale of 60000 give 2002/60000 s, about 33.4 ms.
        // Starting with a double keeps the product from overflowing.
        const double ticks = kFieldsPerFrame * sps.vui.numUnitsInTick * kFlvTicksPerSecond / sps.vui.timeScale;
        context.metadata.frameDuration = Saturate<uint64_t>(ticks);
    }
}

}  // namespace

FlvPictureSize PeekSorensonPictureSize(Bytes frame) {
    BitReader in(frame);
    in.Skip(17 + 5 + 8);  // start code, version, temporal reference
    const uint32_t code = in.Read(3);
    if (code >= kFirstSorensonPreset) return kSorensonPresets[code - kFirstSorensonPreset];
    const unsigned bits = code == 0 ? 8 : 16;
    // Braces evaluate from left to right, so the width is read before the height, as they stand in
    // the frame.
    return {int32_t(in.Read(bits)), int32_t(in.Read(bits))};
}

FlvPictureSize PeekVp6PictureSize(Bytes frame, uint8_t adjustment) {
    ByteReader in(frame);
    const uint8_t first = in.U8();
    const uint8_t second = in.U8();
    if (!(first & kVp6InterFrame) && (first & kVp6SeparatedCoefficients || !(second & kVp6ProfileMask))) {
        in.Skip(2);  // offset of the second partition
    }
    // The height comes first in the stream and both count macroblocks: 68 with an adjustment of
    // 0x08 gives 1088 - 8 = 1080 rows.
    const int32_t height = in.U8() * kMacroblockSize - (adjustment & 0x0F);
    const int32_t width = in.U8() * kMacroblockSize - (adjustment >> 4);
    return {width, height};
}

std::optional<AvcDecoderConfig> AvcParseDecoderConfig(Bytes record) {
    AvcDecoderConfig config = ParseAvcConfigRecord(record);
    if (record.size() < kShortestAvcRecord || !config.whole) return std::nullopt;
    return config;
}

std::optional<AvcSpsInfo> AvcParseSps(Bytes sequenceParameterSet) {
    NalReader in(sequenceParameterSet);
    AvcSpsInfo sps;
    if (!ReadH264SpsSyntax(in, sps, H264SpsDepth::Timing) || !in.Ok() || !sps.CropFits()) return std::nullopt;
    return sps;
}

void FlvOnAvcPacket(FlvContext& context, const FlvTagInfo& tag, Bytes payload) {
    if (!tag.sequenceHeader || !context.video.configuration.empty()) return;
    // Stored before parsing, so a header that cannot be parsed still lets the stream be found;
    // only its picture data stays unset.
    context.video.configuration = ToVector(payload);
    const auto config = AvcParseDecoderConfig(payload);
    if (!config || config->sequenceParameterSets.empty()) return;
    // The slice drops the one-byte NAL header, which AvcParseSps does not expect.
    if (const auto sps = AvcParseSps(Slice(config->sequenceParameterSets.front(), 1))) TakeSps(context, *sps);
}

}  // namespace KvMetaData

/*
 * Walks through the H.264 sequence parameter set in bit order, keeping some fields and skipping
 * the others. Most fields have no fixed position, so those that are not kept must still be
 * consumed for the next ones to be read correctly. ReadH264SpsSyntax leads and calls the helpers
 * where the chroma, picture-order and VUI parts stand. The depth only decides how far into the VUI
 * the walk goes.
 */
#include "streams/video/H264Syntax.h"

#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kProfilesWithChromaFormat[] = {44, 83, 86, 100, 110, 118, 122, 128, 134, 135, 138, 139, 144, 244};
constexpr uint32_t kMaxPicOrderCycle = 255;
constexpr uint32_t kMaxCpbCount = 32;

bool ReadChromaFormat(NalReader& in, H264Sps& sps) {
    // Other profiles do not carry these fields and keep the defaults: chroma format 1 and a depth
    // of 8 bits.
    if (!Contains(kProfilesWithChromaFormat, sps.profileIdc)) return true;
    sps.chromaFormatIdc = in.Ue();
    if (sps.chromaFormatIdc > kChroma444) return false;
    if (sps.chromaFormatIdc == kChroma444) in.Skip(1);  // separate_colour_plane_flag
    sps.bitDepthLumaMinus8 = in.Ue();
    sps.bitDepthChromaMinus8 = in.Ue();
    in.Skip(1);  // qpprime_y_zero_transform_bypass_flag
    // There are six 4x4 lists in either case, with six 8x8 lists for 4:4:4 and two otherwise.
    if (in.Flag()) H264SkipScalingMatrix(in, sps.chromaFormatIdc == kChroma444 ? 12 : 8);
    return true;
}

bool ReadPictureOrder(NalReader& in, H264Sps& sps) {
    const uint32_t type = in.Ue();
    if (type == 0) sps.log2MaxPicOrderCntLsbMinus4 = in.Ue();
    if (type == 1) {
        in.Skip(1);       // delta_pic_order_always_zero_flag
        in.SkipCodes(2);  // offset_for_non_ref_pic, offset_for_top_to_bottom_field
        const uint32_t cycle = in.Ue();
        // The limit also bounds the number of codes skipped for a damaged value.
        if (cycle > kMaxPicOrderCycle) return false;
        in.SkipCodes(cycle);
    }
    // Type 2 has no fields of its own.
    return type <= 2;
}

H264Hrd H264ParseHrd(NalReader& in) {
    const uint32_t cpbCountMinus1 = in.Ue();
    // The value is one less than the count, so 31 is the largest accepted.
    if (cpbCountMinus1 >= kMaxCpbCount) return {.rejected = true};
    H264Hrd hrd{.present = true, .bitRateScale = in.Read(4)};
    in.Skip(4);  // cpb_size_scale
    for (uint32_t cpb = 0; cpb <= cpbCountMinus1; ++cpb) {
        // Each pass overwrites the value, which leaves that of the last buffer.
        hrd.lastBitRateValueMinus1 = in.Ue();
        in.SkipCodes(1);  // cpb_size_value_minus1
        in.Skip(1);       // cbr_flag
    }
    in.Skip(5);  // initial_cpb_removal_delay_length_minus1
    hrd.cpbRemovalDelayLengthMinus1 = in.Read(5);
    hrd.dpbOutputDelayLengthMinus1 = in.Read(5);
    in.Skip(5);  // time_offset_length
    return hrd;
}

void H264ParseVui(NalReader& in, H264Vui& vui, H264SpsDepth depth) {
    vui.aspect = ReadVuiAspect(in);
    // What lies behind the chosen depth keeps its defaults, so picStructPresent is false unless
    // the whole VUI is read.
    if (depth == H264SpsDepth::AspectRatio) return;

    vui.signal = ReadVuiSignal(in);
    vui.timingInfoPresent = in.Flag();
    if (vui.timingInfoPresent) {
        vui.numUnitsInTick = in.Read(32);
        vui.timeScale = in.Read(32);
        vui.fixedFrameRate = in.Flag();
    }
    if (depth == H264SpsDepth::Timing) return;

    if (in.Flag()) vui.nalHrd = H264ParseHrd(in);
    if (in.Flag()) vui.vclHrd = H264ParseHrd(in);
    // The flag is stored once, even when both HRDs are present.
    if (vui.nalHrd.present || vui.vclHrd.present) in.Skip(1);  // low_delay_hrd_flag
    vui.picStructPresent = in.Flag();
    if (in.Flag()) {  // bitstream_restriction_flag
        in.Skip(1);
        in.SkipCodes(6);
    }
}

}  // namespace

void H264SkipScalingList(NalReader& in, uint32_t size) {
    uint32_t scale = 8;
    // A scale of 0 says that the last one repeats to the end of the list.
    for (uint32_t entry = 0; entry < size && scale != 0; ++entry) {
        // The difference is signed. Unsigned wrapping keeps the result right because 256 divides 2
        // to the 32nd: 8 with -8 gives 0 and ends the list, and 8 with -10 gives 254.
        scale = (scale + uint32_t(in.Se())) % 256;
    }
}

void H264SkipScalingMatrix(NalReader& in, uint32_t lists) {
    for (uint32_t list = 0; list < lists; ++list) {
        // A list whose flag is 0 takes no further bits.
        if (in.Flag()) H264SkipScalingList(in, list < 6 ? 16 : 64);
    }
}

bool ReadH264SpsSyntax(NalReader& in, H264Sps& sps, H264SpsDepth depth) {
    // This clears what an earlier parse left, since fields that are absent are not written below.
    sps = {};
    sps.profileIdc = in.Read8();
    sps.constraintFlags = in.Read8();
    sps.levelIdc = in.Read8();
    sps.id = in.Ue();
    if (!ReadChromaFormat(in, sps)) return false;
    sps.log2MaxFrameNumMinus4 = in.Ue();
    if (!ReadPictureOrder(in, sps)) return false;
    in.SkipCodes(1);  // max_num_ref_frames
    in.Skip(1);       // gaps_in_frame_num_value_allowed_flag
    // Sizes count macroblocks of 16 pixels, less one: 119 stands for a width of 1920.
    sps.picWidthInMbsMinus1 = in.Ue();
    sps.picHeightInMapUnitsMinus1 = in.Ue();
    sps.frameMbsOnly = in.Flag();
    // The flag exists only when field coding is allowed.
    if (!sps.frameMbsOnly) in.Skip(1);  // mb_adaptive_frame_field_flag
    in.Skip(1);                         // direct_8x8_inference_flag
    if (in.Flag()) sps.crop = ReadWindowOffsets(in);
    sps.vuiPresent = in.Flag();
    if (sps.vuiPresent) H264ParseVui(in, sps.vui, depth);
    return true;
}

}  // namespace KvMetaData

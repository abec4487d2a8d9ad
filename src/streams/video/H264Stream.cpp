/*
 * Finds the first SPS of a raw H.264 stream, a PPS behind it and a picture-timing SEI, and fills
 * H264SpsInfo from them. SearchNalWindows hands windows of the stream to ExamineWindow, which
 * marks where the units begin and end and then parses them. The SPS must be parsed before the SEI,
 * because it tells whether pic_struct is present and how wide the fields in front of it are. The
 * PPS is never parsed; its end shows that the SPS is complete.
 */
#include "streams/video/H264Stream.h"

#include "streams/video/HeaderSearch.h"
#include "streams/video/PictureSize.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kPictureTimingPayload = 1;
constexpr uint32_t kDefaultDelayLength = 24;

Bytes NalPayload(Bytes data) {
    // Two zero bytes tell the forms apart, as a bare set begins with profile_idc. The cut also
    // removes the NAL header, so both forms end up starting at the same field.
    const bool hasStartCode = data.size() >= kStartCodePrefixSize && data[0] == 0 && data[1] == 0;
    return hasStartCode ? Slice(data, kStartCodeSize) : data;
}

// The width of one of the two delay fields in front of pic_struct.
uint32_t DelayLength(const H264SpsInfo& info, uint32_t H264Hrd::*lengthMinus1) {
    const H264Hrd& nal = info.nalHrd;
    const H264Hrd& vcl = info.vclHrd;
    // The SEI does not say which HRD its widths follow, so two that disagree fall back to the
    // default. Without any HRD the field is absent and its width is 0.
    if (nal.present && vcl.present && nal.*lengthMinus1 != vcl.*lengthMinus1) return kDefaultDelayLength;
    if (nal.present) return nal.*lengthMinus1 + 1;
    return vcl.present ? vcl.*lengthMinus1 + 1 : 0;
}

// The slot that a unit goes to. The first of each kind is kept, but a PPS is of use only behind the SPS.
UnitExtent* SlotFor(H264ParameterSets& sets, H264NalHeader header, uint8_t firstPayloadByte) {
    if (header.isReference && header.type == kH264NalSps) return &sets.sps;
    if (header.isReference && header.type == kH264NalPps && sets.sps.start) return &sets.pps;
    const bool isSei = !header.isReference && header.type == kH264NalSei;
    // The first payload byte is the payload type, so a timing message behind another message in
    // the same unit is not found.
    return isSei && firstPayloadByte == kPictureTimingPayload ? &sets.timingSei : nullptr;
}

WindowVerdict ExamineWindow(Bytes window, H264SpsInfo& info) {
    H264ParameterSets sets;
    if (!H264FindParameterSets(window, sets)) return WindowVerdict::Done(false);
    // A PPS is only opened behind an SPS, so a closed PPS implies a closed SPS.
    if (!sets.pps.IsClosed()) return WindowVerdict::Incomplete(sets.sps);
    if (!ParseH264Sps(sets.sps.In(window), info)) return WindowVerdict::Done(false);
    // This must follow ParseH264Sps, which overwrites all of `info` and so resets picStruct.
    info.picStruct = H264ReadPicStruct(sets.timingSei.In(window), info);
    return WindowVerdict::Done(true);
}

}  // namespace

bool ParseH264Sps(Bytes data, H264SpsInfo& info) {
    NalReader in(NalPayload(data));
    H264Sps sps;
    // The plausibility check comes first because the narrowing to 32 bits below relies on it.
    if (!ReadH264SpsSyntax(in, sps) || !IsPlausiblePictureSize(sps.CodedWidth(), sps.CodedHeight()) ||
        !sps.CropFits()) {
        return false;
    }
    const AspectPair aspect = sps.vui.aspect.ExactFor(sps.CodedWidth(), sps.CodedHeight()).OrSquare();
    // For a 4:2:0 frame of 1088 coded rows without field coding, a bottom crop of 4 units is 8
    // pixels, which leaves 1080.
    const WindowOffsets crop = sps.CropInPixels();
    info = {.width = uint32_t(sps.CodedWidth()),
            .height = uint32_t(sps.CodedHeight()),
            .cropLeft = crop.left,
            .cropRight = crop.right,
            .cropTop = crop.top,
            .cropBottom = crop.bottom,
            .sarWidth = aspect.x,
            .sarHeight = aspect.y,
            .fixedFrameRate = sps.vui.fixedFrameRate,
            .numUnitsInTick = sps.vui.numUnitsInTick,
            .timeScale = sps.vui.timeScale,
            .nalHrd = sps.vui.nalHrd,
            .vclHrd = sps.vui.vclHrd,
            .picStructPresent = sps.vui.picStructPresent,
            .bitDepthLumaMinus8 = sps.bitDepthLumaMinus8};
    return true;
}

int32_t H264ReadPicStruct(Bytes sei, const H264SpsInfo& info) {
    if (sei.empty() || !info.picStructPresent) return kNoPicStruct;
    NalReader in(NalPayload(sei));
    in.Skip(8 + 8);  // payload type and size
    // With both widths at 24, pic_struct begins 16 + 24 + 24 = 64 bits into the payload.
    in.Skip(DelayLength(info, &H264Hrd::cpbRemovalDelayLengthMinus1));
    in.Skip(DelayLength(info, &H264Hrd::dpbOutputDelayLengthMinus1));
    return in.Read8(4);
}

bool H264FindParameterSets(Bytes window, H264ParameterSets& sets) {
    sets = {};
    for (auto at = FindStartCode(window); at; at = FindStartCode(window, *at + kStartCodeSize)) {
        const H264NalHeader header(window[*at + kStartCodePrefixSize]);
        if (header.forbidden) return false;
        // Open units are closed before a slot is chosen, or the new unit would end at its own
        // start code.
        for (UnitExtent* unit : {&sets.sps, &sets.pps, &sets.timingSei}) unit->CloseAt(*at);
        if (sets.pps.IsClosed() && sets.timingSei.IsClosed()) break;
        // A header that ends the window has no payload byte for SlotFor to look at.
        if (*at + kStartCodeSize == window.size()) break;
        UnitExtent* slot = SlotFor(sets, header, window[*at + kStartCodeSize]);
        if (slot && !slot->start) slot->start = at;
    }
    return true;
}

bool ReadH264StreamInfo(IStream* stream, H264SpsInfo& info, bool thorough) {
    return SearchNalWindows(stream, thorough, [&](Bytes window) { return ExamineWindow(window, info); });
}

}  // namespace KvMetaData

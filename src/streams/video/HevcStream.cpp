/*
 * Finds the first sequence parameter set in a window of start-coded units, parses it and reduces
 * it to picture size, sample aspect, bit depth, profile, signal and timing. ReadHevcStreamInfo
 * hands ExamineWindow to the window search; that runs FindHevcSps and then ReadHevcSpsInfo, which
 * writes the caller's info only after parsing and the layer test have succeeded.
 */
#include "streams/video/HevcStream.h"

#include "streams/video/HeaderSearch.h"

namespace KvMetaData {
namespace {

// The 32 x 32 chroma blocks, which only 4:4:4 has, use the lists of the 16 x 16 ones.
void DeriveLargeChromaLists(HevcScalingListData& lists) {
    // Ids 0 and 3 are the luma lists, which the 32 x 32 size has itself. The first index of `dc`
    // starts at the 16 x 16 size, that of `coefficients` two sizes lower, hence 1 and 0 beside 3
    // and 2.
    for (const size_t matrixId : {1, 2, 4, 5}) {
        lists.coefficients[3][matrixId] = lists.coefficients[2][matrixId];
        lists.dc[1][matrixId] = lists.dc[0][matrixId];
    }
}

WindowVerdict ExamineWindow(Bytes window, HevcStreamInfo& info) {
    UnitExtent sps;
    if (!FindHevcSps(window, sps)) return WindowVerdict::Done(false);
    // With no start code behind it the unit may be cut off by the window's end, so its extent goes
    // back to the search unparsed.
    if (!sps.IsClosed()) return WindowVerdict::Incomplete(sps);
    return WindowVerdict::Done(ReadHevcSpsInfo(sps.In(window), info));
}

}  // namespace

HevcStreamInfo HevcStreamInfoOf(const HevcSps& sps) {
    HevcStreamInfo info{.sampleAspect = sps.vui.aspect.Plain().OrSquare(),
                        .bitDepthLumaMinus8 = sps.bitDepthLumaMinus8,
                        .generalProfileIdc = sps.ptl.general.idc,
                        .signal = sps.vui.signal,
                        .timing = sps.vui.timing};
    HevcPsGetCroppedSize(sps, info.width, info.height);
    return info;
}

bool ParseHevcSps(Bytes unit, HevcSps& sps) {
    if (unit.empty()) return false;
    NalReader in(SkipStartCodePrefix(unit));
    in.Skip(8 * kHevcNalHeaderSize);
    if (!HevcPsParseSps(in, sps, HevcChecks::Strict)) return false;
    if (sps.chromaFormatIdc == kChroma444) DeriveLargeChromaLists(sps.scalingLists);
    return true;
}

bool ReadHevcSpsInfo(Bytes unit, HevcStreamInfo& info) {
    HevcSps sps;
    if (!ParseHevcSps(unit, sps) || sps.ptl.IsMultiLayer()) return false;
    info = HevcStreamInfoOf(sps);
    return true;
}

bool FindHevcSps(Bytes window, UnitExtent& sps) {
    sps = {};
    for (auto at = FindStartCode(window); at && !sps.IsClosed(); at = FindStartCode(window, *at + kStartCodeSize)) {
        const uint8_t header = window[*at + kStartCodePrefixSize];
        if (header & kNalForbiddenBit) return false;
        // Closing comes before opening, so the set ends at the next start code and not at its own.
        sps.CloseAt(*at);
        if (!sps.start && HevcNalType(header) == kHevcNalSps) sps.start = at;
    }
    return true;
}

bool ReadHevcStreamInfo(IStream* stream, HevcStreamInfo& info, bool thorough) {
    return SearchNalWindows(stream, thorough, [&](Bytes window) { return ExamineWindow(window, info); });
}

}  // namespace KvMetaData

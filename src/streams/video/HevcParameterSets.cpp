/*
 * Decodes HEVC parameter sets field by field into plain records. Each of the three parse functions
 * clears its record and then reads in bitstream order, because values read early size or gate what
 * follows: the sub-layer count, the chroma format, the picture-order length. The small readers for
 * shared syntax, such as profiles, timing, HRD and scaling lists, all advance the one NalReader
 * they are given, so a field read too many or too few shifts everything behind it. Counts that
 * size a vector are checked or capped first. Failures end a set with false, but rejected HRD
 * parameters may be tolerated or only end an SPS early.
 */
#include "streams/video/HevcParameterSets.h"

#include <algorithm>

#include "base/Numbers.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kMaxCpbCount = 32;
constexpr uint32_t kMaxHrdSubLayers = 7;
constexpr uint32_t kMaxLayerSetsMinus1 = 1023;
constexpr uint32_t kMaxShortTermSets = 64;
constexpr uint32_t kMaxPicturesPerDirection = 15;
// More than the 2 * 15 that explicit coding allows, because each prediction step can add one
// picture to its reference.
constexpr uint32_t kMaxPredictedPictures = 32;
constexpr uint32_t kMaxAbsDeltaRpsMinus1 = 32767;
constexpr uint32_t kMaxLongTermPictures = 32;
constexpr uint32_t kMaxTilesMinus1 = 1024;
constexpr uint32_t kVpsReservedBits = 0xFFFF;

// Consumes 88 bits: 2 + 1 + 5 + 32 + 4 are read and 44 skipped. Braced initializers are evaluated
// in the order written, and designators must follow the order of declaration, so the members of
// HevcProfile have to stay in bitstream order. The same holds for the other records here that are
// filled by reads inside braces.
HevcProfile ReadProfile(NalReader& in) {
    const HevcProfile profile{.space = in.Read8(2),
                              .tier = in.Flag(),
                              .idc = in.Read8(5),
                              .compatibilityFlags = in.Read(32),
                              .progressiveSource = in.Flag(),
                              .interlacedSource = in.Flag(),
                              .nonPackedConstraint = in.Flag(),
                              .frameOnlyConstraint = in.Flag()};
    in.Skip(44);  // reserved
    return profile;
}

// Reads the general profile and level, then those of the lower sub-layers. The highest sub-layer
// has no entry, as the general values describe it. The count must not exceed the array of 8; the
// callers take it from 3 bits, so it is at most 7.
void HevcPsParseProfileTierLevel(NalReader& in, HevcProfileTierLevel& ptl, uint8_t maxNumSubLayersMinus1) {
    ptl.maxNumSubLayersMinus1 = maxNumSubLayersMinus1;
    ptl.general = ReadProfile(in);
    ptl.generalLevelIdc = in.Read8();
    if (maxNumSubLayersMinus1 == 0) return;

    const auto subLayers = std::span(ptl.subLayers).first(maxNumSubLayersMinus1);
    // The presence flags of all sub-layers come before the first sub-layer profile, hence two
    // loops.
    for (auto& subLayer : subLayers) {
        subLayer.profilePresent = in.Flag();
        subLayer.levelPresent = in.Flag();
    }
    // The flag pairs are padded to eight slots: with 2 sub-layers, 4 bits are flags and 2 * (8 -
    // 2) = 12 are skipped. With none there is no padding at all, which is why the early return
    // stands above.
    in.Skip(2 * (kHevcMaxSubLayers - subLayers.size()));
    for (auto& subLayer : subLayers) {
        if (subLayer.profilePresent) subLayer.profile = ReadProfile(in);
        if (subLayer.levelPresent) subLayer.levelIdc = in.Read8();
    }
}

void ReadSubLayerOrdering(NalReader& in, HevcSubLayerOrdering& ordering, uint32_t maxSubLayersMinus1) {
    ordering.infoPresent = in.Flag();
    // With a highest index of 3 this reads entries 0 to 3 if the flag is set, and entry 3 alone if
    // not. The lower entries then stay 0 and are not filled in from the highest.
    for (uint32_t i = ordering.infoPresent ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        ordering.subLayers[i] = {
            .maxDecPicBufferingMinus1 = in.Ue(), .maxNumReorderPics = in.Ue(), .maxLatencyIncreasePlus1 = in.Ue()};
    }
}

// The presence flag is consumed here, so callers must not read it themselves. Without timing the
// result is all zero.
HevcTiming ReadTiming(NalReader& in) {
    if (!in.Flag()) return {};
    HevcTiming timing{
        .present = true, .numUnitsInTick = in.Read(32), .timeScale = in.Read(32), .pocProportionalToTiming = in.Flag()};
    if (timing.pocProportionalToTiming) timing.numTicksPocDiffOneMinus1 = in.Ue();
    return timing;
}

void ReadHrdCommonInfo(NalReader& in, HevcHrdParameters& hrd) {
    // Clears what an earlier HRD left, so that fields this one omits read as 0.
    hrd = {};
    hrd.nalHrdPresent = in.Flag();
    hrd.vclHrdPresent = in.Flag();
    // With neither kind of HRD, no further common fields are coded.
    if (!hrd.nalHrdPresent && !hrd.vclHrdPresent) return;

    hrd.subPicParamsPresent = in.Flag();
    if (hrd.subPicParamsPresent) {
        hrd.tickDivisorMinus2 = in.Read8();
        hrd.duCpbRemovalDelayIncrementLengthMinus1 = in.Read8(5);
        hrd.subPicCpbParamsInPicTimingSei = in.Flag();
        hrd.dpbOutputDelayDuLengthMinus1 = in.Read8(5);
    }
    hrd.bitRateScale = in.Read8(4);
    hrd.cpbSizeScale = in.Read8(4);
    if (hrd.subPicParamsPresent) hrd.cpbSizeDuScale = in.Read8(4);
    hrd.initialCpbRemovalDelayLengthMinus1 = in.Read8(5);
    hrd.auCpbRemovalDelayLengthMinus1 = in.Read8(5);
    hrd.dpbOutputDelayLengthMinus1 = in.Read8(5);
}

// The caller has limited `count` to 1 to 32. The two sub-picture values sit between the sizes and
// the cbr flag, so a wrong `subPicParamsPresent` would put each later entry out of step.
std::vector<HevcHrdCpb> ReadCpbs(NalReader& in, uint32_t count, bool subPicParamsPresent) {
    std::vector<HevcHrdCpb> cpbs(count);
    for (HevcHrdCpb& cpb : cpbs) {
        cpb.bitRateValueMinus1 = in.Ue();
        cpb.cpbSizeValueMinus1 = in.Ue();
        if (subPicParamsPresent) {
            cpb.cpbSizeDuValueMinus1 = in.Ue();
            cpb.bitRateDuValueMinus1 = in.Ue();
        }
        cpb.cbr = in.Flag();
    }
    return cpbs;
}

// Without common information, that which `hrd` already holds applies.
bool HevcPsParseHrd(NalReader& in, HevcHrdParameters& hrd, bool commonInfoPresent, uint32_t maxNumSubLayersMinus1) {
    if (commonInfoPresent) ReadHrdCommonInfo(in, hrd);
    // A copied record still holds the sub-layers of the HRD before it. Left in place, they would
    // satisfy the loop condition and nothing would be read.
    hrd.subLayers.clear();
    while (hrd.subLayers.size() <= maxNumSubLayersMinus1) {
        // An index of 7 asks for eight sub-layers; the eighth is refused after seven have been
        // read and kept.
        if (hrd.subLayers.size() == kMaxHrdSubLayers) return false;
        HevcHrdSubLayer& subLayer = hrd.subLayers.emplace_back();
        subLayer.fixedPicRateGeneral = in.Flag();
        // A rate that is fixed in general is also fixed within the sequence, and the second flag
        // is then not coded. The short circuit keeps the reader from taking a bit that belongs to
        // the next field.
        subLayer.fixedPicRateWithinCvs = subLayer.fixedPicRateGeneral || in.Flag();
        if (subLayer.fixedPicRateWithinCvs) {
            subLayer.elementalDurationInTcMinus1 = in.Ue();
        } else {
            subLayer.lowDelayHrd = in.Flag();
        }
        // Under low delay the count is not coded and stays 0, which means one CPB.
        if (!subLayer.lowDelayHrd) subLayer.cpbCntMinus1 = in.Ue();
        // Has to come before the + 1 below: it bounds the allocation and keeps a count of
        // UINT32_MAX from wrapping to 0.
        if (subLayer.cpbCntMinus1 >= kMaxCpbCount) return false;
        if (hrd.nalHrdPresent) subLayer.nal = ReadCpbs(in, subLayer.cpbCntMinus1 + 1, hrd.subPicParamsPresent);
        if (hrd.vclHrdPresent) subLayer.vcl = ReadCpbs(in, subLayer.cpbCntMinus1 + 1, hrd.subPicParamsPresent);
    }
    return true;
}

void ReadBitstreamRestriction(NalReader& in, HevcVui& vui) {
    vui.tilesFixedStructure = in.Flag();
    vui.motionVectorsOverPicBoundaries = in.Flag();
    vui.restrictedRefPicLists = in.Flag();
    vui.minSpatialSegmentationIdc = in.Ue();
    vui.maxBytesPerPicDenom = in.Ue();
    vui.maxBitsPerMinCuDenom = in.Ue();
    vui.log2MaxMvLengthHorizontal = in.Ue();
    vui.log2MaxMvLengthVertical = in.Ue();
}

// Needs the picture size, chroma format and conformance window, so ReadPictureFormat must have run
// on `sps`. If cropping leaves no width or height, a code from the table yields 1:1, while an
// explicit or absent aspect still goes through ExactFor.
AspectPair HevcLookupSampleAspect(const VuiAspect& aspect, const HevcSps& sps) {
    uint32_t width = 0;
    uint32_t height = 0;
    HevcPsGetCroppedSize(sps, width, height);
    const bool fromTable = aspect.present && aspect.idc != kExtendedSarCode;
    if (fromTable && (width == 0 || height == 0)) return {.x = 1, .y = 1};
    return aspect.ExactFor(width, height);
}

// False when the reading has to end inside the VUI.
bool HevcPsParseVui(NalReader& in, HevcSps& sps, HevcChecks checks) {
    HevcVui& vui = sps.vui;
    vui.aspect = ReadVuiAspect(in);
    const AspectPair sampleAspect = HevcLookupSampleAspect(vui.aspect, sps);
    vui.sarWidth = sampleAspect.x;
    vui.sarHeight = sampleAspect.y;
    vui.signal = ReadVuiSignal(in);
    vui.neutralChromaIndication = in.Flag();
    vui.fieldSeq = in.Flag();
    vui.frameFieldInfoPresent = in.Flag();
    vui.defaultDisplayWindowPresent = in.Flag();
    if (vui.defaultDisplayWindowPresent) vui.defaultDisplayWindow = ReadWindowOffsets(in);
    vui.timing = ReadTiming(in);
    // The HRD flag belongs to the timing block. Without timing there is no such bit, and none may
    // be consumed.
    vui.hrdPresent = vui.timing.present && in.Flag();
    vui.hrdRejected = vui.hrdPresent && !HevcPsParseHrd(in, vui.hrd, true, sps.maxSubLayersMinus1);
    // Strict leaves the fields below at their defaults, with hrdRejected to tell why.
    if (vui.hrdRejected && checks == HevcChecks::Strict) return false;
    vui.bitstreamRestriction = in.Flag();
    if (vui.bitstreamRestriction) ReadBitstreamRestriction(in, vui);
    return true;
}

// Picture-order differences of a damaged set may be anything; they wrap as two's complement.
int32_t WrappingSum(int32_t a, int64_t b) {
    // The sum is formed in 64 bits and only the conversion wraps: INT32_MAX + 1 becomes INT32_MIN.
    return int32_t(a + b);
}

// Derives a set by shifting each picture of `reference`, and the reference's own picture, by one
// common distance. With reference pictures -1 and +2 and a shift of -1, the candidates are -2, +1
// and -1. If all are kept, sorting gives -2, -1, +1, and reversing the two negatives gives the
// stored order -1, -2, +1.
bool ReadPredictedSet(NalReader& in, HevcShortTermRefPicSet& set, const HevcShortTermRefPicSet& reference) {
    set.deltaRpsSign = in.Flag();
    set.absDeltaRpsMinus1 = in.Ue();
    if (set.absDeltaRpsMinus1 > kMaxAbsDeltaRpsMinus1) return false;
    const int64_t deltaRps = (set.deltaRpsSign ? -1 : 1) * (int64_t{set.absDeltaRpsMinus1} + 1);

    // The entry behind the last stands for the reference set's own picture.
    for (size_t i = 0; i <= reference.pictures.size(); ++i) {
        const bool used = in.Flag();
        // The second flag is coded only when the first is clear. If it is set, the picture stays
        // in the set although the current picture does not use it; if not, the entry is dropped.
        if (!used && !in.Flag()) continue;
        const int32_t deltaPoc =
            WrappingSum(i < reference.pictures.size() ? reference.pictures[i].deltaPoc : 0, deltaRps);
        set.pictures.push_back({.deltaPoc = deltaPoc, .usedByCurrPic = used});
        if (deltaPoc < 0) ++set.numNegativePics;
    }
    std::ranges::stable_sort(set.pictures, {}, &HevcShortTermRefPicSet::Picture::deltaPoc);
    // The ascending sort has put the negatives in front with the farthest first. numNegativePics
    // counts just these, so the reversal leaves the later pictures alone.
    std::ranges::reverse(std::span(set.pictures).first(set.numNegativePics));
    // Keeps a chain of predictions from growing without end: a reference of 32 pictures can yield
    // 33, which is refused.
    return set.pictures.size() <= kMaxPredictedPictures;
}

// Each code is the gap to the preceding picture less one. Codes 0 and 2 with direction -1 give -1
// and then -1 - 3 = -4.
void ReadPictures(NalReader& in, HevcShortTermRefPicSet& set, uint32_t count, int direction) {
    int32_t deltaPoc = 0;
    for (uint32_t i = 0; i < count; ++i) {
        deltaPoc = WrappingSum(deltaPoc, direction * (int64_t{in.Ue()} + 1));
        set.pictures.push_back({.deltaPoc = deltaPoc, .usedByCurrPic = in.Flag()});
    }
}

// Appends to `set.pictures`, so `set` must come in empty, and `previous` must be another set. The
// first set of an SPS has no predecessor, and its prediction flag is not coded, so a null
// `previous` also means that no bit is read for it.
bool HevcPsParseShortTermRefPicSet(NalReader& in, HevcShortTermRefPicSet& set, const HevcShortTermRefPicSet* previous) {
    set.interRefPicSetPrediction = previous && in.Flag();
    if (set.interRefPicSetPrediction) return ReadPredictedSet(in, set, *previous);

    set.numNegativePics = in.Ue();
    const uint32_t numPositivePics = in.Ue();
    if (set.numNegativePics > kMaxPicturesPerDirection || numPositivePics > kMaxPicturesPerDirection) return false;
    ReadPictures(in, set, set.numNegativePics, -1);
    ReadPictures(in, set, numPositivePics, +1);
    return true;
}

bool ReadShortTermSets(NalReader& in, HevcSps& sps) {
    const uint32_t count = in.Ue();
    if (count > kMaxShortTermSets) return false;
    // Sized once before the loop: `previous` points into this vector, and growth during the loop
    // would leave it dangling.
    sps.shortTermSets.resize(count);
    const HevcShortTermRefPicSet* previous = nullptr;
    for (HevcShortTermRefPicSet& set : sps.shortTermSets) {
        if (!HevcPsParseShortTermRefPicSet(in, set, previous)) return false;
        previous = &set;
    }
    return true;
}

bool ReadLongTermPictures(NalReader& in, HevcSps& sps, HevcChecks checks) {
    sps.longTermRefPicsPresent = in.Flag();
    const uint32_t count = sps.longTermRefPicsPresent ? in.Ue() : 0;
    if (count > kMaxLongTermPictures && checks == HevcChecks::Strict) return false;
    // The length goes to Read as a bit count, which may not exceed 32. The comparison is made
    // before adding 4, so a huge value cannot wrap into range. Without pictures the length is not
    // used here, and a bad one does not matter.
    if (count > 0 && sps.log2MaxPicOrderCntLsbMinus4 > 32 - 4) return false;
    sps.longTermPictures.resize(std::min(count, kMaxLongTermPictures));
    for (auto& picture : sps.longTermPictures) {
        picture = {.pocLsb = in.Read(sps.log2MaxPicOrderCntLsbMinus4 + 4), .usedByCurrPic = in.Flag()};
    }
    return true;
}

// The coefficients come along the up-right diagonals of the block.
void ReadScalingCoefficients(NalReader& in, std::array<uint8_t, 64>& list, uint32_t side, uint8_t coefficient) {
    // Within a diagonal the column rises and the row falls. For a side of 4 the first six raster
    // positions are 0, 4, 1, 8, 5 and 2. There are 2 * 4 - 1 = 7 diagonals.
    for (uint32_t diagonal = 0; diagonal < 2 * side - 1; ++diagonal) {
        for (uint32_t column = 0; column <= diagonal; ++column) {
            const uint32_t row = diagonal - column;
            // Past the middle, diagonals stick out of the block. No code is sent for those cells,
            // so none may be read.
            if (row >= side || column >= side) continue;
            // Each code is a difference to the coefficient before it, taken modulo 256: 250 with
            // +10 gives 4. The unsigned sum avoids signed overflow on extreme codes.
            coefficient = uint8_t(coefficient + uint32_t(in.Se()));
            list[row * side + column] = coefficient;
        }
    }
}

// Each list is either sent as differences or copied from an earlier list of the same size. It
// fails only when such a copy reaches back before list 0. The lists done by then stay in `data`.
bool HevcPsParseScalingListData(NalReader& in, HevcScalingListData& data) {
    for (uint32_t sizeId = 0; sizeId < data.coefficients.size(); ++sizeId) {
        auto& lists = data.coefficients[sizeId];
        const bool hasDc = sizeId > 1;
        // For sizeId 3 only matrices 0 and 3 are coded; the entries between them are left
        // untouched.
        const uint32_t step = sizeId == 3 ? 3 : 1;
        for (uint32_t matrixId = 0; matrixId < lists.size(); matrixId += step) {
            if (in.Flag()) {  // scaling_list_pred_mode_flag
                // For the two larger sizes the coded DC value, sent less 8, also serves as the
                // predictor of the first coefficient. The smaller sizes have no DC and start from
                // 8.
                const auto first = uint8_t(8 + uint32_t(hasDc ? in.Se() : 0));
                if (hasDc) data.dc[sizeId - 2][matrixId] = first;
                ReadScalingCoefficients(in, lists[matrixId], sizeId == 0 ? 4 : 8, first);
                continue;
            }
            // The coded distance counts coded lists, so it is scaled by the step: at sizeId 3 and
            // matrixId 3, a code of 1 means list 0, and a code of 2 gives 6 and is refused. The
            // 64-bit product cannot wrap past the check.
            const uint64_t distance = uint64_t{in.Ue()} * step;
            if (distance > matrixId) return false;
            lists[matrixId] = lists[matrixId - distance];
            // The DC value must follow its list, or the copy would pair the coefficients with a
            // foreign DC.
            if (hasDc) data.dc[sizeId - 2][matrixId] = data.dc[sizeId - 2][matrixId - distance];
        }
    }
    return true;
}

void ReadLayerSets(NalReader& in, HevcVps& vps, uint32_t count) {
    const uint32_t layers = vps.maxLayerId + 1u;
    // A mask can have 64 bits but Read returns 32, so it is taken in two parts, high part first.
    // With maxLayerId 40 there are 41 flags: 9 go above bit 32 and 32 below.
    const uint32_t lowBits = std::min(layers, 32u);
    vps.layerSets.resize(count);
    for (uint64_t& included : vps.layerSets) {
        // A short unit can claim 1023 sets; those without bits stay 0.
        if (in.Remaining() == 0) break;
        included = uint64_t{in.Read(layers - lowBits)} << lowBits;
        included |= in.Read(lowBits);
    }
}

// Keeps the first HRD only. Further ones are read in Strict mode merely to find out whether they
// are acceptable.
bool ReadVpsHrds(NalReader& in, HevcVps& vps, HevcChecks checks) {
    const uint32_t count = in.Ue();
    if (count == 0) return true;
    vps.numHrdParameters = 1;
    vps.hrdLayerSetIdx = in.Ue();
    // The first HRD always has common information, so no flag for it is coded.
    bool accepted = HevcPsParseHrd(in, vps.hrd, true, vps.maxSubLayersMinus1);
    if (checks == HevcChecks::Lenient) return true;

    // Works on a copy because an HRD without common information takes over that of the one before
    // it, while vps.hrd has to remain the first.
    HevcHrdParameters further = vps.hrd;
    // `count` has no limit of its own; in.Ok() ends the loop when the reader fails.
    for (uint32_t i = 1; i < count && accepted && in.Ok(); ++i) {
        in.SkipCodes(1);  // hrd_layer_set_idx
        const bool commonInfoPresent = in.Flag();
        accepted = HevcPsParseHrd(in, further, commonInfoPresent, vps.maxSubLayersMinus1);
    }
    return accepted;
}

void ReadPictureFormat(NalReader& in, HevcSps& sps) {
    sps.chromaFormatIdc = in.Ue();
    // The flag exists only for 4:4:4. Reading it for other formats would shift the width and all
    // that follows.
    if (sps.chromaFormatIdc == kChroma444) sps.separateColourPlane = in.Flag();
    sps.picWidthInLumaSamples = in.Ue();
    sps.picHeightInLumaSamples = in.Ue();
    sps.conformanceWindowPresent = in.Flag();
    if (sps.conformanceWindowPresent) sps.conformanceWindow = ReadWindowOffsets(in);
    sps.bitDepthLumaMinus8 = in.Ue();
    sps.bitDepthChromaMinus8 = in.Ue();
}

// Fails only on bad scaling lists. The block sizes and depths are stored as coded, without a range
// check, so code that shifts by them has to check them first.
bool ReadCodingTools(NalReader& in, HevcSps& sps) {
    sps.log2MinLumaCodingBlockSizeMinus3 = in.Ue();
    sps.log2DiffMaxMinLumaCodingBlockSize = in.Ue();
    sps.log2MinLumaTransformBlockSizeMinus2 = in.Ue();
    sps.log2DiffMaxMinLumaTransformBlockSize = in.Ue();
    sps.maxTransformHierarchyDepthInter = in.Ue();
    sps.maxTransformHierarchyDepthIntra = in.Ue();
    sps.scalingListEnabled = in.Flag();
    sps.scalingListDataPresent = sps.scalingListEnabled && in.Flag();
    if (sps.scalingListDataPresent && !HevcPsParseScalingListData(in, sps.scalingLists)) return false;
    sps.ampEnabled = in.Flag();
    sps.sampleAdaptiveOffsetEnabled = in.Flag();
    sps.pcmEnabled = in.Flag();
    if (sps.pcmEnabled) {
        sps.pcm = {.sampleBitDepthLumaMinus1 = in.Read8(4),
                   .sampleBitDepthChromaMinus1 = in.Read8(4),
                   .log2MinLumaCodingBlockSizeMinus3 = in.Ue(),
                   .log2DiffMaxMinLumaCodingBlockSize = in.Ue(),
                   .loopFilterDisabled = in.Flag()};
    }
    return true;
}

std::vector<uint32_t> ReadTileSizes(NalReader& in, uint32_t count) {
    std::vector<uint32_t> sizes(count);
    for (uint32_t& size : sizes) size = in.Ue();
    return sizes;
}

// Sizes are sent for all columns and rows but the last, so the counts less one are just the
// numbers to read: 4 columns have 3 widths.
void ReadTiles(NalReader& in, HevcPps::Tiles& tiles) {
    // Capped before it sizes a vector, since an Exp-Golomb code can claim billions.
    tiles.numColumnsMinus1 = std::min(in.Ue(), kMaxTilesMinus1);
    tiles.numRowsMinus1 = std::min(in.Ue(), kMaxTilesMinus1);
    tiles.uniformSpacing = in.Flag();
    if (!tiles.uniformSpacing) {
        tiles.columnWidthsMinus1 = ReadTileSizes(in, tiles.numColumnsMinus1);
        tiles.rowHeightsMinus1 = ReadTileSizes(in, tiles.numRowsMinus1);
    }
    tiles.loopFilterAcrossTilesEnabled = in.Flag();
}

HevcPps::Deblocking ReadDeblocking(NalReader& in) {
    if (!in.Flag()) return {};
    HevcPps::Deblocking deblocking{.controlPresent = true, .overrideEnabled = in.Flag(), .disabled = in.Flag()};
    // Offsets are coded only while the filter is on; otherwise they stay 0.
    if (!deblocking.disabled) {
        deblocking.betaOffsetDiv2 = in.Se();
        deblocking.tcOffsetDiv2 = in.Se();
    }
    return deblocking;
}

// Reads a fixed run of fields in which only the QP delta depth is conditional. The values are kept
// as coded, with no range check.
void ReadSliceDefaults(NalReader& in, HevcPps& pps) {
    pps.dependentSliceSegmentsEnabled = in.Flag();
    pps.outputFlagPresent = in.Flag();
    pps.numExtraSliceHeaderBits = in.Read8(3);
    pps.signDataHidingEnabled = in.Flag();
    pps.cabacInitPresent = in.Flag();
    pps.numRefIdxL0DefaultActiveMinus1 = in.Ue();
    pps.numRefIdxL1DefaultActiveMinus1 = in.Ue();
    pps.initQpMinus26 = in.Se();
    pps.constrainedIntraPred = in.Flag();
    pps.transformSkipEnabled = in.Flag();
    pps.cuQpDeltaEnabled = in.Flag();
    if (pps.cuQpDeltaEnabled) pps.diffCuQpDeltaDepth = in.Ue();
    pps.cbQpOffset = in.Se();
    pps.crQpOffset = in.Se();
    pps.sliceChromaQpOffsetsPresent = in.Flag();
    pps.weightedPred = in.Flag();
    pps.weightedBipred = in.Flag();
    pps.transquantBypassEnabled = in.Flag();
}

// In 32 bits an offset of 0x80000001 times 2 would wrap to 2, and an absurd crop would pass for a
// tiny one.
uint32_t SaturatingProduct(uint32_t a, uint32_t b) {
    return Saturate<uint32_t>(uint64_t{a} * b);
}

uint32_t CroppedLength(uint32_t length, uint32_t before, uint32_t after) {
    // The sum is taken in 64 bits so that two large offsets cannot wrap below `length`; once it is
    // known to be smaller, the 32-bit subtractions are exact. A crop equal to the length also
    // gives 0.
    return uint64_t{before} + after < length ? length - before - after : 0;
}

}  // namespace

HevcNalBitReader::HevcNalBitReader(Bytes unit, bool skipEmulationPrevention)
    // An escape needs two zeros behind the first header byte.
    : NalReader(skipEmulationPrevention ? UnescapeNal(unit, 1) : ToVector(unit), BrokenCode::KeepsItsBits) {}

bool IsHevcMultiLayerProfile(uint32_t profileIdc, uint32_t compatibilityFlags) {
    // Flag n is bit 31 - n, so flags 6, 7 and 8 are bits 25, 24 and 23.
    constexpr uint32_t kFlags6To8 = 0x03800000;
    return (profileIdc >= 6 && profileIdc <= 8) || (compatibilityFlags & kFlags6To8) != 0;
}

// Offsets are coded in chroma units. In 4:2:0 a bottom offset of 4 is 8 luma rows, which turns a
// height of 1088 into 1080.
WindowOffsets HevcSps::Crop() const {
    return {.left = SaturatingProduct(conformanceWindow.left, SubWidthC(chromaFormatIdc)),
            .right = SaturatingProduct(conformanceWindow.right, SubWidthC(chromaFormatIdc)),
            .top = SaturatingProduct(conformanceWindow.top, SubHeightC(chromaFormatIdc)),
            .bottom = SaturatingProduct(conformanceWindow.bottom, SubHeightC(chromaFormatIdc))};
}

void HevcPsGetCroppedSize(const HevcSps& sps, uint32_t& width, uint32_t& height) {
    const WindowOffsets crop = sps.Crop();
    width = CroppedLength(sps.picWidthInLumaSamples, crop.left, crop.right);
    height = CroppedLength(sps.picHeightInLumaSamples, crop.top, crop.bottom);
}

bool HevcPsParseVps(NalReader& in, HevcVps& vps, HevcChecks checks) {
    const bool strict = checks == HevcChecks::Strict;
    vps = {};
    vps.id = in.Read8(4);
    in.Skip(2);  // base layer flags
    vps.maxLayersMinus1 = in.Read8(6);
    vps.maxSubLayersMinus1 = in.Read8(3);
    vps.temporalIdNesting = in.Flag();
    // The read stands left of the mode test so that the 16 bits are consumed in Lenient mode too.
    if (in.Read(16) != kVpsReservedBits && strict) return false;
    HevcPsParseProfileTierLevel(in, vps.ptl, vps.maxSubLayersMinus1);
    ReadSubLayerOrdering(in, vps.ordering, vps.maxSubLayersMinus1);
    vps.maxLayerId = in.Read8(6);
    const uint32_t layerSetsMinus1 = in.Ue();
    if (layerSetsMinus1 > kMaxLayerSetsMinus1 && strict) return false;
    // Set 0 is not sent, so the number of sets less one is the number to read.
    ReadLayerSets(in, vps, std::min(layerSetsMinus1, kMaxLayerSetsMinus1));
    vps.timing = ReadTiming(in);
    if (vps.timing.present && !ReadVpsHrds(in, vps, checks)) return false;
    vps.extension = in.Flag();
    return true;
}

bool HevcPsParseSps(NalReader& in, HevcSps& sps, HevcChecks checks) {
    sps = {};
    sps.vpsId = in.Read8(4);
    sps.maxSubLayersMinus1 = in.Read8(3);
    sps.temporalIdNesting = in.Flag();
    HevcPsParseProfileTierLevel(in, sps.ptl, sps.maxSubLayersMinus1);
    sps.id = in.Ue();
    ReadPictureFormat(in, sps);
    sps.log2MaxPicOrderCntLsbMinus4 = in.Ue();
    ReadSubLayerOrdering(in, sps.ordering, sps.maxSubLayersMinus1);
    // The order of the operands is the order in the bitstream, and the first failure stops the
    // reading. The long-term pictures also need the picture-order length read above.
    if (!ReadCodingTools(in, sps) || !ReadShortTermSets(in, sps) || !ReadLongTermPictures(in, sps, checks))
        return false;
    sps.temporalMvpEnabled = in.Flag();
    sps.strongIntraSmoothingEnabled = in.Flag();
    sps.vuiPresent = in.Flag();
    // If Strict stops inside the VUI, the position of this flag is unknown, so it is not read and
    // stays false. The SPS still counts as parsed, and callers find the reason in vui.hrdRejected.
    if (!sps.vuiPresent || HevcPsParseVui(in, sps, checks)) sps.extensionPresent = in.Flag();
    return true;
}

// Does not look up the SPS that it names, so spsId may refer to one that does not exist. Only bad
// scaling lists make it fail; tile counts are capped instead.
bool HevcPsParsePps(NalReader& in, HevcPps& pps) {
    pps = {};
    pps.id = in.Ue();
    pps.spsId = in.Ue();
    ReadSliceDefaults(in, pps);
    pps.tilesEnabled = in.Flag();
    pps.entropyCodingSyncEnabled = in.Flag();
    if (pps.tilesEnabled) ReadTiles(in, pps.tiles);
    pps.loopFilterAcrossSlicesEnabled = in.Flag();
    pps.deblocking = ReadDeblocking(in);
    pps.scalingListDataPresent = in.Flag();
    if (pps.scalingListDataPresent && !HevcPsParseScalingListData(in, pps.scalingLists)) return false;
    pps.listsModificationPresent = in.Flag();
    pps.log2ParallelMergeLevelMinus2 = in.Ue();
    pps.sliceSegmentHeaderExtensionPresent = in.Flag();
    pps.extensionPresent = in.Flag();
    return true;
}

bool ParseHevcSpsUnit(Bytes unit, HevcSps& sps) {
    HevcNalBitReader in(unit);
    // Called for its step over the two header bytes, as HevcPsParseSps expects the reader behind
    // them.
    in.ReadHeader();
    return HevcPsParseSps(in, sps);
}

}  // namespace KvMetaData

// Recognises an H.264 byte stream by its sequence and picture parameter sets.
#include <bit>

#include "base/Table.h"
#include "streams/analysers/VideoParser.h"
#include "streams/video/H264Syntax.h"
#include "streams/video/PictureSize.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kNalSlice = 1;
constexpr uint32_t kNalIdrSlice = 5;
// H.264 demands a nal_ref_idc of 0 for these types, so one of them marked as a reference
// contradicts the format.
constexpr uint32_t kNalTypesNeverReferenced[] = {kH264NalSei, 9, 10, 11, 12};
// Slices, their partitions, and the marks that end an access unit, a sequence or the stream.
constexpr uint32_t kNalTypesBehindParameterSets[] = {kNalSlice, 2, 3, 4, kNalIdrSlice, 9, 10, 11};

constexpr uint8_t kUnexpectedConstraintFlags = 0x07;
constexpr uint32_t kMaxSpsId = 31;
// This and the next two are stored as offsets, as in the bit stream: bit depths up to 12, counters
// up to 16 bits wide, and up to 8 slice groups.
constexpr uint32_t kMaxBitDepthMinus8 = 4;
constexpr uint32_t kMaxLog2Minus4 = 12;
constexpr uint32_t kMaxSliceGroupsMinus1 = 7;

struct Profile {
    uint8_t idc;
    uint32_t bitRateFactor;
};

constexpr Profile kProfiles[] = {{44, 4800},  {66, 1200},  {77, 1200},  {88, 1200},  {100, 1500}, {110, 3600},
                                 {118, 1500}, {119, 1500}, {122, 4800}, {128, 1500}, {144, 4800}};

struct Level {
    uint8_t idc;
    uint32_t maxBitRate;  // in units of the profile's factor
};

constexpr Level kLevels[] = {{9, 128},    {10, 64},    {11, 192},    {12, 384},    {13, 768},   {20, 2000},
                             {21, 4000},  {22, 4000},  {30, 10000},  {31, 14000},  {32, 20000}, {40, 20000},
                             {41, 50000}, {42, 50000}, {50, 135000}, {51, 240000}, {52, 240000}};

// BitRateOf looks up the same two rows and dereferences them untested, so an SPS must pass here
// before it is described.
bool HasKnownProfileAndLevel(const H264Sps& sps) {
    return FindRow(kProfiles, &Profile::idc, sps.profileIdc) && FindRow(kLevels, &Level::idc, sps.levelIdc) &&
           (sps.constraintFlags & kUnexpectedConstraintFlags) == 0;
}

bool HasSoundValues(const H264Sps& sps) {
    return sps.id <= kMaxSpsId && std::max(sps.bitDepthLumaMinus8, sps.bitDepthChromaMinus8) <= kMaxBitDepthMinus8 &&
           std::max(sps.log2MaxFrameNumMinus4, sps.log2MaxPicOrderCntLsbMinus4) <= kMaxLog2Minus4 &&
           !sps.vui.nalHrd.rejected && !sps.vui.vclHrd.rejected &&
           IsPlausiblePictureSize(sps.CodedWidth(), sps.CodedHeight()) && sps.CropFits();
}

EsResult ReadSps(Bytes payload, H264Sps& sps) {
    constexpr size_t kProfileAndLevelSize = 3;
    NalReader in(payload);
    const bool walked = ReadH264SpsSyntax(in, sps);
    // An unknown profile or level settles the matter even when the rest of the set is cut off, so
    // it is tested before the verdict. Below three bytes, profile, flags and level have not all
    // arrived and their values prove nothing.
    if (payload.size() >= kProfileAndLevelSize && !HasKnownProfileAndLevel(sps)) return EsNotThisFormat;
    return VerdictOn(in, walked && HasSoundValues(sps) && in.AcceptTrailingBits() && in.RestIsZero());
}

// Type 1 carries no further data and so has no case. With three groups, groupsMinus1 is 2: type 0
// skips three run lengths, type 2 skips two corners for each group but the last, four codes, and
// type 6 spends bit_width(2) = 2 bits on each map unit. The count of units is widened to 64 bits
// before 1 is added, so that the largest code cannot wrap to 0.
void SkipSliceGroupMap(NalReader& in, uint32_t groupsMinus1) {
    switch (in.Ue()) {                                  // slice_group_map_type
        case 0: in.SkipCodes(groupsMinus1 + 1); break;  // run lengths
        case 2: in.SkipCodes(2 * groupsMinus1); break;  // rectangles
        case 3:
        case 4:
        case 5:  // direction and rate of change
            in.Skip(1);
            in.SkipCodes(1);
            break;
        case 6: in.Skip((uint64_t{in.Ue()} + 1) * std::bit_width(groupsMinus1)); break;  // the group of each unit
    }
}

EsResult ReadPps(Bytes payload, uint32_t& id) {
    NalReader in(payload);
    // Handed out before the rest is checked, so the caller's unit gets an id even when the verdict
    // is bad.
    id = in.Ue();
    in.SkipCodes(1);  // seq_parameter_set_id
    in.Skip(2);       // entropy coding, field order
    const uint32_t groupsMinus1 = in.Ue();
    // Has to come before the map is skipped, as the number of groups sets how much is skipped
    // there.
    if (groupsMinus1 > kMaxSliceGroupsMinus1) return VerdictOn(in, false);
    if (groupsMinus1 > 0) SkipSliceGroupMap(in, groupsMinus1);
    in.SkipCodes(2);  // default reference counts
    in.Skip(1 + 2);   // weighted prediction
    in.SkipCodes(3);  // initial quantisers, chroma offset
    in.Skip(3);       // deblocking control, constrained intra, redundant pictures
    // These fields came with the High profiles and have no flag of their own; they exist if
    // something other than the trailing bits is left.
    if (in.HasMoreData()) {
        const bool has8x8Transform = in.Flag();
        if (in.Flag()) H264SkipScalingMatrix(in, has8x8Transform ? 8 : 6);
        in.SkipCodes(1);  // second chroma offset
    }
    return VerdictOn(in, in.AcceptTrailingBits());
}

// Slice type 2 speaks for this slice alone, type 7 promises that the whole picture is intra; both
// count. Macroblock 0 marks the first slice, so that a picture of several slices is reported once.
// A header that ends too early gives false.
bool StartsIntraPicture(Bytes sliceHeader) {
    constexpr uint32_t kIntraSlice = 2;
    constexpr uint32_t kOnlyIntraSlices = 7;
    NalReader in(sliceHeader);
    const uint32_t firstMacroblock = in.Ue();
    const uint32_t type = in.Ue();
    in.SkipCodes(1);  // pic_parameter_set_id
    return in.Ok() && firstMacroblock == 0 && IsOneOf(type, kIntraSlice, kOnlyIntraSlices);
}

// Without HRD parameters, the most that the level allows.
int32_t BitRateOf(const H264Sps& sps) {
    // The NAL figures are preferred, as they cover the whole stream and not just its slice data.
    const H264Hrd& hrd = sps.vui.nalHrd.present ? sps.vui.nalHrd : sps.vui.vclHrd;
    if (hrd.present) return HrdKilobits(hrd.lastBitRateValueMinus1, hrd.bitRateScale);
    // Profile 100 at level 40 gives 20000 * 1500 = 30,000,000 bits per second.
    return Kilobits(uint64_t{FindRow(kLevels, &Level::idc, sps.levelIdc)->maxBitRate} *
                    FindRow(kProfiles, &Profile::idc, sps.profileIdc)->bitRateFactor);
}

class AvcParser : public EsVideoParser {
    EsResult ParseFrame(Bytes frame, EsUnit& unit) override {
        const Bytes nal = SkipStartCodePrefix(frame);
        if (nal.empty()) return EsOk;
        const H264NalHeader header(nal[0]);
        // Contradictions in both directions: a type that must not be a reference but is marked as
        // one, and an IDR slice or parameter set that is not. Header byte 0x67 is an SPS with
        // nal_ref_idc 3 and passes; 0x07 is an SPS with 0 and fails.
        const bool wrongImportance = header.isReference ? Contains(kNalTypesNeverReferenced, header.type)
                                                        : IsOneOf(header.type, kNalIdrSlice, kH264NalSps, kH264NalPps);
        if (header.forbidden || wrongImportance) return EsNotThisFormat;

        const Bytes payload = nal.subspan(1);
        if (header.type == kH264NalSps) return OnSps(payload, unit);
        if (header.type == kH264NalPps) {
            unit.key = EsUnitKey::AvcPps;
            return ReadPps(payload, unit.id);
        }
        if (IsOneOf(header.type, kNalSlice, kNalIdrSlice) && StartsIntraPicture(Slice(payload, 0, kSliceHeaderSize))) {
            Raise(EsEvent::IntraPicture);
        }
        // These types need the parameter sets before them, so their arrival is the moment to ask
        // for the lock. SPS and PPS have already returned above.
        if (Contains(kNalTypesBehindParameterSets, header.type)) LockOnceMet({EsUnitKey::AvcSps, EsUnitKey::AvcPps});
        return EsOk;
    }

    EsResult OnSps(Bytes payload, EsUnit& unit) {
        H264Sps sps;
        if (const EsResult result = ReadSps(payload, sps); result != EsOk) return result;
        Raise(EsEvent::AvcSps);
        // The first good SPS describes the stream; later ones still raise the event and report
        // their id.
        if (!IsDescribed()) DescribeFrom(sps);
        unit = {.key = EsUnitKey::AvcSps, .id = sps.id};
        return EsOk;
    }

    void DescribeFrom(const H264Sps& sps) {
        Describe(EsMediaKind::Video, EsFormat::Avc);
        StartCollecting();
        SetCodedSize(uint32_t(sps.CodedWidth()), uint32_t(sps.CodedHeight()));
        SetCrop(sps.CropInPixels());
        SetProfile(sps.profileIdc, sps.levelIdc);
        m_info.bitRate = BitRateOf(sps);
        if (!sps.vui.aspect.present) return;
        SetAspect(sps.vui.aspect.Plain().OrSquare());
        // An H.264 tick lasts one field, hence the factor 2: a time scale of 50 with 1 unit per
        // tick is 25 frames per second.
        if (sps.vui.fixedFrameRate) SetFrameRate(sps.vui.timeScale, 2 * sps.vui.numUnitsInTick);
    }
};

}  // namespace

std::unique_ptr<EsParser> CreateAvcParser() {
    return std::make_unique<AvcParser>();
}

}  // namespace KvMetaData

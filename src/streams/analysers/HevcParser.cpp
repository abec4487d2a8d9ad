// Recognises an HEVC byte stream by its video, sequence and picture parameter sets.
#include "base/Table.h"
#include "streams/analysers/VideoParser.h"
#include "streams/video/HevcParameterSets.h"

namespace KvMetaData {
namespace {

// Types 16 to 21 are the pictures at which HEVC decoding can start: BLA, IDR and CRA.
constexpr uint32_t kFirstRandomAccessType = 16;
constexpr uint32_t kLastRandomAccessType = 21;
constexpr uint32_t kLastSeiType = 40;
constexpr uint32_t kMaxPpsId = 255;

struct Level {
    uint32_t number;         // 41 is level 4.1
    uint32_t maxBitRate[2];  // of the main and the high tier, in units of the HRD's factor
};

constexpr Level kLevels[] = {
    {10, {128, 128}},      {20, {1500, 1500}},     {21, {3000, 3000}},    {30, {6000, 6000}},    {31, {10000, 10000}},
    {40, {12000, 30000}},  {41, {20000, 50000}},   {50, {25000, 100000}}, {51, {40000, 160000}}, {52, {60000, 240000}},
    {60, {60000, 240000}}, {61, {120000, 480000}}, {62, {240000, 800000}}};
// The largest entry of the table, for a level that is not in it.
constexpr uint32_t kHighestBitRate = 800000;
constexpr uint32_t kNalBitRateFactor = 1100;
constexpr uint32_t kVclBitRateFactor = 1000;

// general_level_idc is 30 times the level, so 123 / 3 = 41 finds level 4.1. In the high tier with
// the NAL factor that gives 50000 * 1100 = 55,000,000 bits per second. The tier is used as an
// index and must be 0 or 1.
int32_t LevelCeiling(const HevcProfileTierLevel& ptl, uint64_t factor) {
    const Level* level = FindRow(kLevels, &Level::number, ptl.generalLevelIdc / 3u);
    return Kilobits(factor * (level ? level->maxBitRate[ptl.general.tier] : kHighestBitRate));
}

int32_t BitRateOf(const HevcSps& sps) {
    if (!sps.vui.hrdPresent) return LevelCeiling(sps.ptl, kNalBitRateFactor);
    const HevcHrdParameters& hrd = sps.vui.hrd;
    // HRD parameters that describe neither kind of stream give 0, not the ceiling of the level.
    if (!hrd.nalHrdPresent && !hrd.vclHrdPresent) return 0;
    const auto& cpbs = hrd.nalHrdPresent ? hrd.subLayers.front().nal : hrd.subLayers.front().vcl;
    // A stored value of 0 is taken as not filled in, and the level's ceiling replaces it, with the
    // factor of the HRD that is present.
    if (!cpbs.empty() && cpbs.front().bitRateValueMinus1 != 0) {
        return HrdKilobits(cpbs.front().bitRateValueMinus1, hrd.bitRateScale);
    }
    return LevelCeiling(sps.ptl, hrd.nalHrdPresent ? kNalBitRateFactor : kVclBitRateFactor);
}

bool EndsProperly(NalReader& in, bool hasExtension) {
    // Extension data is passed over unread, so just the trailing bits behind it are checked.
    if (hasExtension) in.SkipToTrailingBits();
    return in.AcceptTrailingBits();
}

EsResult ReadVps(Bytes payload, HevcVps& vps) {
    NalReader in(payload);
    const bool walked = HevcPsParseVps(in, vps, HevcChecks::Strict);
    // Tested before the verdict, so a multi-layer set is reported as unsupported even if the walk
    // through it failed.
    if (vps.ptl.IsMultiLayer()) return EsUnsupported;
    return VerdictOn(in, walked && EndsProperly(in, vps.extension));
}

EsResult ReadSps(Bytes payload, HevcSps& sps) {
    NalReader in(payload);
    const bool walked = HevcPsParseSps(in, sps, HevcChecks::Strict);
    if (sps.ptl.IsMultiLayer()) return EsUnsupported;
    // Early encoders wrote the VUI in a draft layout; what stands before it is still good.
    if (sps.vui.hrdRejected) return VerdictOn(in, sps.picWidthInLumaSamples != 0 && sps.picHeightInLumaSamples != 0);
    return VerdictOn(in, walked && EndsProperly(in, sps.extensionPresent));
}

EsResult ReadPps(Bytes payload, HevcPps& pps) {
    NalReader in(payload);
    return VerdictOn(in, HevcPsParsePps(in, pps) && EndsProperly(in, pps.extensionPresent));
}

bool StartsPicture(Bytes randomAccessSliceHeader) {
    NalReader in(randomAccessSliceHeader);
    const bool isFirstSegment = in.Flag();
    in.Skip(1);  // no_output_of_prior_pics_flag
    // Ok() has to be asked after the last read, so that a header cut off in the id is refused too.
    return in.Ue() <= kMaxPpsId && in.Ok() && isFirstSegment;
}

class HevcParser : public EsVideoParser {
    EsResult ParseFrame(Bytes frame, EsUnit& unit) override {
        const Bytes nal = SkipStartCodePrefix(frame);
        if (nal.empty()) return EsOk;
        if (nal[0] & kNalForbiddenBit) return EsNotThisFormat;

        const uint32_t type = HevcNalType(nal[0]);
        const Bytes payload = Slice(nal, kHevcNalHeaderSize);
        if (type == kHevcNalVps) return OnVps(payload, unit);
        if (type == kHevcNalSps) return OnSps(payload, unit);
        if (type == kHevcNalPps) return OnPps(payload, unit);

        // SHVC aside, each of these pictures is intra throughout, so unlike in H.264 the slice
        // type need not be read.
        const bool isRandomAccess = type >= kFirstRandomAccessType && type <= kLastRandomAccessType;
        if (isRandomAccess && StartsPicture(Slice(payload, 0, kSliceHeaderSize))) Raise(EsEvent::IntraPicture);
        // Slices and the types behind the PPS, up to the SEI messages, follow the parameter sets
        // in a stream, so they are the point at which to ask for the lock. The sets themselves
        // have returned above.
        if ((type > 0 && type <= kLastRandomAccessType) || (type > kHevcNalPps && type <= kLastSeiType)) {
            LockOnceMet({EsUnitKey::HevcVps, EsUnitKey::HevcSps, EsUnitKey::HevcPps});
        }
        return EsOk;
    }

    // A set that cannot be read still counts for the lock.
    EsResult OnVps(Bytes payload, EsUnit& unit) {
        HevcVps vps;
        const bool read = ReadVps(payload, vps) == EsOk;
        // Filled in before the outcome is looked at, with whatever id was read. The failure
        // itself, EsUnsupported included, is not passed on.
        unit = {.key = EsUnitKey::HevcVps, .id = vps.id};
        if (read) Raise(EsEvent::HevcVps);
        if (read && !IsDescribed()) {
            Describe(EsMediaKind::Video, EsFormat::Hevc);
            StartCollecting();
            SetProfileAndTiming(vps.ptl, vps.timing);
        }
        return EsOk;
    }

    EsResult OnSps(Bytes payload, EsUnit& unit) {
        HevcSps sps;
        if (const EsResult result = ReadSps(payload, sps); result != EsOk) return result;
        unit = {.key = EsUnitKey::HevcSps, .id = sps.id};
        Raise(EsEvent::HevcSps);
        // The VPS opens the description, so an SPS that comes before it reports its unit and event
        // but leaves no size. Once described, each readable SPS overwrites the values of the one
        // before.
        if (!IsDescribed()) return EsOk;

        SetCodedSize(sps.picWidthInLumaSamples, sps.picHeightInLumaSamples);
        SetCrop(sps.Crop());
        // Without a VUI, profile, level and timing stay as the VPS gave them.
        if (sps.vuiPresent) SetProfileAndTiming(sps.ptl, sps.vui.timing);
        if (sps.vui.aspect.present) SetSampleAspect(sps.vui.aspect);
        m_info.bitRate = BitRateOf(sps);
        return EsOk;
    }

    static EsResult OnPps(Bytes payload, EsUnit& unit) {
        HevcPps pps;
        const EsResult result = ReadPps(payload, pps);
        // Unlike a bad SPS, a bad PPS still fills in its unit, but its result is returned.
        unit = {.key = EsUnitKey::HevcPps, .id = pps.id};
        return result;
    }

    void SetProfileAndTiming(const HevcProfileTierLevel& ptl, const HevcTiming& timing) {
        SetProfile(ptl.general.idc, ptl.generalLevelIdc);
        // An HEVC tick lasts a whole picture, so there is no factor 2 as in H.264: 60000 over 1001
        // is 59.94 pictures per second. Absent timing leaves an earlier rate in place.
        if (timing.present) SetFrameRate(timing.timeScale, timing.numUnitsInTick);
    }

    void SetSampleAspect(const VuiAspect& aspect) {
        SetAspect(aspect.Plain());
        const bool isReserved = aspect.idc > kLastH264AspectCode && aspect.idc != kExtendedSarCode;
        // Has to follow SetAspect, whose result it replaces: -1 marks a code without a defined
        // meaning, apart from an absent aspect.
        if (isReserved) m_info.aspectX = m_info.aspectY = -1;
    }
};

}  // namespace

std::unique_ptr<EsParser> CreateHevcParser() {
    return std::make_unique<HevcParser>();
}

}  // namespace KvMetaData

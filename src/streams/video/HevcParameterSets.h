// The three HEVC parameter sets, read up to their extension flags. Missing bits read as 0, so a set that is cut short
// still parses; callers that mind ask the reader.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/Bytes.h"
#include "streams/video/NalReader.h"
#include "streams/video/Vui.h"

namespace KvMetaData {

inline constexpr uint32_t kHevcNalVps = 32;
inline constexpr uint32_t kHevcNalSps = 33;
inline constexpr uint32_t kHevcNalPps = 34;
inline constexpr size_t kHevcNalHeaderSize = 2;
inline constexpr size_t kHevcMaxSubLayers = 8;

constexpr uint32_t HevcNalType(uint8_t firstHeaderByte) {
    return (firstHeaderByte >> 1) & 0x3F;
}

/// Over a whole NAL unit without its start code. An Exp-Golomb code that is cut short yields what there is of it.
class HevcNalBitReader : public NalReader {
public:
    explicit HevcNalBitReader(Bytes unit, bool skipEmulationPrevention = true);

    /// Steps over the two header bytes and returns nal_unit_type.
    uint32_t ReadHeader() { return HevcNalType(uint8_t(ReadU16() >> 8)); }

    bool IsAtEnd() const { return Remaining() == 0; }
    uint32_t ReadBit() { return Read(1); }
    uint32_t ReadBits(unsigned count) { return Read(count); }
    uint8_t ReadByte() { return Read8(); }
    uint16_t ReadU16() { return uint16_t(Read(16)); }
    uint32_t ReadU32() { return Read(32); }
    uint32_t ReadUe() { return Ue(); }
    int32_t ReadSe() { return Se(); }
    void SkipBit() { Skip(1); }
    void SkipBits(uint64_t count) { Skip(count); }
    void SkipBytes(uint32_t count) { Skip(uint64_t{count} * 8); }
};

struct HevcProfile {
    uint8_t space = 0;
    bool tier = false;
    uint8_t idc = 0;
    uint32_t compatibilityFlags = 0;  // flag 0 is the most significant bit
    bool progressiveSource = false;
    bool interlacedSource = false;
    bool nonPackedConstraint = false;
    bool frameOnlyConstraint = false;
};

/// Profiles 6 to 8, the multiview, scalable and 3D ones, named or claimed as compatible.
bool IsHevcMultiLayerProfile(uint32_t profileIdc, uint32_t compatibilityFlags);

struct HevcProfileTierLevel {
    struct SubLayer {
        bool profilePresent = false;
        bool levelPresent = false;
        HevcProfile profile;
        uint8_t levelIdc = 0;
    };

    uint8_t maxNumSubLayersMinus1 = 0;
    HevcProfile general;
    uint8_t generalLevelIdc = 0;
    std::array<SubLayer, kHevcMaxSubLayers> subLayers{};

    bool IsMultiLayer() const { return IsHevcMultiLayerProfile(general.idc, general.compatibilityFlags); }
};

struct HevcHrdCpb {
    uint32_t bitRateValueMinus1 = 0;
    uint32_t cpbSizeValueMinus1 = 0;
    uint32_t cpbSizeDuValueMinus1 = 0;
    uint32_t bitRateDuValueMinus1 = 0;
    bool cbr = false;
};

struct HevcHrdSubLayer {
    bool fixedPicRateGeneral = false;
    bool fixedPicRateWithinCvs = false;
    uint32_t elementalDurationInTcMinus1 = 0;
    bool lowDelayHrd = false;
    uint32_t cpbCntMinus1 = 0;
    std::vector<HevcHrdCpb> nal;
    std::vector<HevcHrdCpb> vcl;
};

struct HevcHrdParameters {
    bool nalHrdPresent = false;
    bool vclHrdPresent = false;
    bool subPicParamsPresent = false;
    uint8_t tickDivisorMinus2 = 0;
    uint8_t duCpbRemovalDelayIncrementLengthMinus1 = 0;
    bool subPicCpbParamsInPicTimingSei = false;
    uint8_t dpbOutputDelayDuLengthMinus1 = 0;
    uint8_t bitRateScale = 0;
    uint8_t cpbSizeScale = 0;
    uint8_t cpbSizeDuScale = 0;
    uint8_t initialCpbRemovalDelayLengthMinus1 = 0;
    uint8_t auCpbRemovalDelayLengthMinus1 = 0;
    uint8_t dpbOutputDelayLengthMinus1 = 0;
    std::vector<HevcHrdSubLayer> subLayers;
};

struct HevcScalingListData {
    /// By sizeId and matrixId, in raster order; the lists above 8 x 8 are kept as their 8 x 8 base.
    std::array<std::array<std::array<uint8_t, 64>, 6>, 4> coefficients{};
    std::array<std::array<uint8_t, 6>, 2> dc{};  // for sizeId 2 and 3
};

struct HevcShortTermRefPicSet {
    struct Picture {
        int32_t deltaPoc = 0;
        bool usedByCurrPic = false;

        bool operator==(const Picture&) const = default;
    };

    bool interRefPicSetPrediction = false;
    bool deltaRpsSign = false;
    uint32_t absDeltaRpsMinus1 = 0;
    uint32_t numNegativePics = 0;
    std::vector<Picture> pictures;  // the earlier ones, nearest first, then the later ones, nearest first
};

struct HevcTiming {
    bool present = false;
    uint32_t numUnitsInTick = 0;
    uint32_t timeScale = 0;
    bool pocProportionalToTiming = false;
    uint32_t numTicksPocDiffOneMinus1 = 0;
};

struct HevcSubLayerOrdering {
    struct Entry {
        uint32_t maxDecPicBufferingMinus1 = 0;
        uint32_t maxNumReorderPics = 0;
        uint32_t maxLatencyIncreasePlus1 = 0;
    };

    bool infoPresent = false;  // without it only the highest sub-layer has an entry
    std::array<Entry, kHevcMaxSubLayers> subLayers{};
};

struct HevcVui {
    VuiAspect aspect;
    uint32_t sarWidth = 0;  // exact for the cropped size (see ExactSampleAspectOfCode); 0 when not given
    uint32_t sarHeight = 0;
    VuiSignal signal;
    bool neutralChromaIndication = false;
    bool fieldSeq = false;
    bool frameFieldInfoPresent = false;
    bool defaultDisplayWindowPresent = false;
    WindowOffsets defaultDisplayWindow;
    HevcTiming timing;
    bool hrdPresent = false;
    bool hrdRejected = false;
    HevcHrdParameters hrd;
    bool bitstreamRestriction = false;
    bool tilesFixedStructure = false;
    bool motionVectorsOverPicBoundaries = false;
    bool restrictedRefPicLists = false;
    uint32_t minSpatialSegmentationIdc = 0;
    uint32_t maxBytesPerPicDenom = 0;
    uint32_t maxBitsPerMinCuDenom = 0;
    uint32_t log2MaxMvLengthHorizontal = 0;
    uint32_t log2MaxMvLengthVertical = 0;
};

struct HevcVps {
    uint8_t id = 0;
    uint8_t maxLayersMinus1 = 0;
    uint8_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    HevcProfileTierLevel ptl;
    HevcSubLayerOrdering ordering;
    uint8_t maxLayerId = 0;
    std::vector<uint64_t> layerSets;  // from set 1 on; layer 0 is bit `maxLayerId`, the last layer bit 0
    HevcTiming timing;
    uint32_t numHrdParameters = 0;  // 0 or 1: only the first is kept
    uint32_t hrdLayerSetIdx = 0;
    HevcHrdParameters hrd;
    bool extension = false;
};

struct HevcSps {
    struct Pcm {
        uint8_t sampleBitDepthLumaMinus1 = 0;
        uint8_t sampleBitDepthChromaMinus1 = 0;
        uint32_t log2MinLumaCodingBlockSizeMinus3 = 0;
        uint32_t log2DiffMaxMinLumaCodingBlockSize = 0;
        bool loopFilterDisabled = false;
    };
    struct LongTermPicture {
        uint32_t pocLsb = 0;
        bool usedByCurrPic = false;
    };

    uint8_t vpsId = 0;
    uint8_t maxSubLayersMinus1 = 0;
    bool temporalIdNesting = false;
    HevcProfileTierLevel ptl;
    uint32_t id = 0;
    uint32_t chromaFormatIdc = 0;
    bool separateColourPlane = false;
    uint32_t picWidthInLumaSamples = 0;
    uint32_t picHeightInLumaSamples = 0;
    bool conformanceWindowPresent = false;
    WindowOffsets conformanceWindow;  // in chroma samples
    uint32_t bitDepthLumaMinus8 = 0;
    uint32_t bitDepthChromaMinus8 = 0;
    uint32_t log2MaxPicOrderCntLsbMinus4 = 0;
    HevcSubLayerOrdering ordering;
    uint32_t log2MinLumaCodingBlockSizeMinus3 = 0;
    uint32_t log2DiffMaxMinLumaCodingBlockSize = 0;
    uint32_t log2MinLumaTransformBlockSizeMinus2 = 0;
    uint32_t log2DiffMaxMinLumaTransformBlockSize = 0;
    uint32_t maxTransformHierarchyDepthInter = 0;
    uint32_t maxTransformHierarchyDepthIntra = 0;
    bool scalingListEnabled = false;
    bool scalingListDataPresent = false;
    HevcScalingListData scalingLists;
    bool ampEnabled = false;
    bool sampleAdaptiveOffsetEnabled = false;
    bool pcmEnabled = false;
    Pcm pcm;
    std::vector<HevcShortTermRefPicSet> shortTermSets;
    bool longTermRefPicsPresent = false;
    std::vector<LongTermPicture> longTermPictures;
    bool temporalMvpEnabled = false;
    bool strongIntraSmoothingEnabled = false;
    bool vuiPresent = false;
    HevcVui vui;  // all zero without one
    bool extensionPresent = false;

    /// The conformance window in luma samples.
    WindowOffsets Crop() const;
};

struct HevcPps {
    struct Tiles {
        uint32_t numColumnsMinus1 = 0;
        uint32_t numRowsMinus1 = 0;
        bool uniformSpacing = false;
        std::vector<uint32_t> columnWidthsMinus1;
        std::vector<uint32_t> rowHeightsMinus1;
        bool loopFilterAcrossTilesEnabled = false;
    };
    struct Deblocking {
        bool controlPresent = false;
        bool overrideEnabled = false;
        bool disabled = false;
        int32_t betaOffsetDiv2 = 0;
        int32_t tcOffsetDiv2 = 0;
    };

    uint32_t id = 0;
    uint32_t spsId = 0;
    bool dependentSliceSegmentsEnabled = false;
    bool outputFlagPresent = false;
    uint8_t numExtraSliceHeaderBits = 0;
    bool signDataHidingEnabled = false;
    bool cabacInitPresent = false;
    uint32_t numRefIdxL0DefaultActiveMinus1 = 0;
    uint32_t numRefIdxL1DefaultActiveMinus1 = 0;
    int32_t initQpMinus26 = 0;
    bool constrainedIntraPred = false;
    bool transformSkipEnabled = false;
    bool cuQpDeltaEnabled = false;
    uint32_t diffCuQpDeltaDepth = 0;
    int32_t cbQpOffset = 0;
    int32_t crQpOffset = 0;
    bool sliceChromaQpOffsetsPresent = false;
    bool weightedPred = false;
    bool weightedBipred = false;
    bool transquantBypassEnabled = false;
    bool tilesEnabled = false;
    bool entropyCodingSyncEnabled = false;
    Tiles tiles;
    bool loopFilterAcrossSlicesEnabled = false;
    Deblocking deblocking;
    bool scalingListDataPresent = false;
    HevcScalingListData scalingLists;
    bool listsModificationPresent = false;
    uint32_t log2ParallelMergeLevelMinus2 = 0;
    bool sliceSegmentHeaderExtensionPresent = false;
    bool extensionPresent = false;
};

/// Lenient caps counts that are too high and reads on behind rejected HRD parameters. Strict refuses such counts, ends
/// an SPS (as read, with vui.hrdRejected) at rejected HRD parameters, and reads every HRD and the reserved bits of a
/// VPS.
enum class HevcChecks { Lenient, Strict };

/// The reader stands behind the NAL header. A false result leaves the record filled as far as it was read.
bool HevcPsParseVps(NalReader& in, HevcVps& vps, HevcChecks checks = HevcChecks::Lenient);
bool HevcPsParseSps(NalReader& in, HevcSps& sps, HevcChecks checks = HevcChecks::Lenient);
bool HevcPsParsePps(NalReader& in, HevcPps& pps);

/// HevcPsParseSps over a unit as a configuration record holds it. Its header is skipped unseen.
bool ParseHevcSpsUnit(Bytes unit, HevcSps& sps);

/// The picture less its conformance window; 0 where the window takes more than there is.
void HevcPsGetCroppedSize(const HevcSps& sps, uint32_t& width, uint32_t& height);

}  // namespace KvMetaData

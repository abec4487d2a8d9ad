/*
 * Checks the bit readers and parsers beneath the H.264 and HEVC stream readers, and the
 * configuration records that containers store. Units come from field builders, where a case sets
 * just the fields it is about, or from a sample clip. Parsers return whether they accepted the
 * unit and fill a caller's structure, which the tests then read. Many cases sit just past a limit
 * or at a value that would wrap in 32 bits.
 */
#include <gtest/gtest.h>

#include "streams/VideoUnits.h"
#include "streams/video/ConfigRecords.h"
#include "streams/video/H264Stream.h"
#include "streams/video/HevcStream.h"

namespace KvMetaData::Testing {
namespace {

TEST(NalReader, DropsEscapesAndSurvivesOverlongCodes) {
    // The 03 after two zeros is dropped and the count of zeros starts again, so the 03 right
    // behind the second escape is data, as is the last one, which follows a single zero.
    EXPECT_EQ(UnescapeNal(Hex("00 00 03 00 00 03 03 01 00 03")), Hex("00 00 00 00 03 01 00 03"));
    EXPECT_EQ(HevcNalBitReader(Hex("00 00 03 01")).ReadU32(), 0x00000301u);

    // 32 zero bits, a one and 32 zero bits give 2^32 - 1, the largest code that fits. The next
    // reader has 33 leading zeros, which yields 0 and marks the reader as failed.
    NalReader largest(Hex("00 00 00 00 80 00 00 00 00"));
    EXPECT_EQ(largest.Ue(), UINT32_MAX);
    EXPECT_TRUE(largest.Ok());
    NalReader overlong(Hex("00 00 00 00 40 FF FF FF FF"));
    EXPECT_EQ(overlong.Se(), 0);
    EXPECT_FALSE(overlong.Ok());
    // Eight zeros run into the end of the data, and the missing bits count as zero: 2^8 - 1 + 0.
    EXPECT_EQ(HevcNalBitReader(Hex("00")).ReadUe(), 255u);
}

TEST(H264Sps, GivesTheCroppedSizeAndSampleAspect) {
    // Picture order type 1 with a cycle of three offsets, which must be stepped over for the size
    // behind it to be read correctly.
    const auto cycleOf3 = [](BitWriter& out) { out.Ue(1).Flag(false).Se(-1).Se(1).Ue(3).Se(1).Se(2).Se(3); };
    // Height is 68 * 16 = 1088 less the crop, whose unit is 2 lines in 4:2:0, 4 if fields are
    // allowed and 1 in 4:4:4; so 4, 2 and 8 units each leave 1080. For 720 x 576, aspect 2 becomes
    // 4/3 / 1.25 = 1.066667 instead of 12:11, so that the full width shows as 4:3.
    const struct {
        AvcSps sps;
        uint32_t width, height, sarWidth, sarHeight;
    } cases[] = {
        {{.cropBottom = 4}, 1920, 1080, 1, 1},
        {{.mapUnitsDown = 34, .frames = false, .cropBottom = 2, .aspectIdc = 14}, 1920, 1080, 4, 3},
        {{.profile = 100, .scalingLists = 8, .pictureOrder = cycleOf3, .aspectIdc = 17}, 1920, 1088, 1, 1},
        {{.profile = 244, .chromaFormat = 3, .scalingLists = 12, .cropBottom = 8}, 1920, 1080, 1, 1},
        {{.macroblocksAcross = 45, .mapUnitsDown = 36, .aspectIdc = 2}, 720, 576, 1066667, 1000000},
        {{.macroblocksAcross = 44, .mapUnitsDown = 36, .aspectIdc = 2}, 704, 576, 12, 11},
    };
    for (const auto& c : cases) {
        const ByteVector unit = c.sps.Unit();
        // The parser takes a unit with or without its start code.
        for (const Bytes data : {Bytes(unit), Slice(unit, kStartCodeSize)}) {
            H264SpsInfo info;
            ASSERT_TRUE(ParseH264Sps(data, info));
            EXPECT_EQ(std::tuple(info.CroppedWidth(), info.CroppedHeight(), info.sarWidth, info.sarHeight),
                      std::tuple(c.width, c.height, c.sarWidth, c.sarHeight));
        }
    }
}

TEST(H264Sps, RefusesWhatCannotBeAPicture) {
    // Chroma format 4 and picture order type 3 do not exist, and the huge cycle count has no
    // offsets behind it. The last two sizes look plausible or empty once multiplied in 32 bits, so
    // the check must use wider arithmetic.
    const AvcSps cases[] = {
        {.profile = 100, .chromaFormat = 4},
        {.pictureOrder = [](BitWriter& out) { out.Ue(3); }},
        {.pictureOrder = [](BitWriter& out) { out.Ue(1).Put(3, 3).Ue(0xFFFFFFF); }},
        {.macroblocksAcross = 2},
        {.macroblocksAcross = 0x10000078},  // 1920 in 32 bits
        {.cropBottom = 0x80000000},         // 0 in 32 bits
    };
    H264SpsInfo info;
    for (const AvcSps& sps : cases) EXPECT_FALSE(ParseH264Sps(sps.Unit(), info));
    EXPECT_FALSE(ParseH264Sps({}, info));
}

TEST(H264Sei, PicStructLiesBehindTheDelays) {
    // Lengths are stored minus one, so these delays take 5 + 5 = 10 bits, and those of the next
    // take 10 + 5 = 15.
    const H264Hrd short5{.present = true, .cpbRemovalDelayLengthMinus1 = 4, .dpbOutputDelayLengthMinus1 = 4};
    const H264Hrd mixed{.present = true, .cpbRemovalDelayLengthMinus1 = 9, .dpbOutputDelayLengthMinus1 = 4};
    const std::tuple<H264Hrd, H264Hrd, unsigned> cases[] = {
        {{}, {}, 0}, {short5, {}, 10}, {{}, mixed, 15}, {short5, mixed, 29}};
    for (const auto& [nal, vcl, delayBits] : cases) {
        const ByteVector sei = NalUnit("06", BitWriter().Put(16, 0x0105).Put(delayBits, 0).Put(4, 7));
        EXPECT_EQ(H264ReadPicStruct(sei, {.nalHrd = nal, .vclHrd = vcl, .picStructPresent = true}), 7);
        // Without the flag in the SPS the same message yields no value, since the field may not be
        // there.
        EXPECT_EQ(H264ReadPicStruct(sei, {}), kNoPicStruct);
    }
}

// Passes the bare unit, because ParseHevcSpsUnit expects the start code to be gone.
bool Parse(const HevcSpsFields& fields, HevcSps& sps) {
    return ParseHevcSpsUnit(SkipStartCodePrefix(fields.Unit()), sps);
}

TEST(HevcParameterSets, ReadsAnEncodersThreeSets) {
    const ByteVector stream = DataFile("elementary/clip.h265");
    const auto readerOf = [&](uint8_t header) {
        // The slice runs on to the end of the stream, so a parser that reads too far gets the next
        // unit's bytes and not an error.
        return HevcNalBitReader(Slice(stream, *FindStartCodeOf(header, stream) + kStartCodePrefixSize));
    };
    auto vpsReader = readerOf(0x40);
    auto spsReader = readerOf(0x42);
    auto ppsReader = readerOf(0x44);
    HevcVps vps;
    HevcSps sps;
    HevcPps pps;
    // The header has to be read first; it moves the reader to where the parser begins.
    ASSERT_TRUE(vpsReader.ReadHeader() == kHevcNalVps && HevcPsParseVps(vpsReader, vps));
    ASSERT_TRUE(spsReader.ReadHeader() == kHevcNalSps && HevcPsParseSps(spsReader, sps));
    ASSERT_TRUE(ppsReader.ReadHeader() == kHevcNalPps && HevcPsParsePps(ppsReader, pps));
    // Finding the stop bit here proves that each parser used up exactly the fields of its unit.
    EXPECT_TRUE(vpsReader.AcceptTrailingBits() && spsReader.AcceptTrailingBits() && ppsReader.AcceptTrailingBits());
    EXPECT_EQ(vps.ptl.generalLevelIdc, 60);
    EXPECT_EQ(sps.vui.hrd.subLayers.at(0).nal.size(), 1u);
    EXPECT_TRUE(pps.cuQpDeltaEnabled);
}

TEST(HevcParameterSets, CropsByChromaFormatAndLooksUpTheAspect) {
    // The coded picture has 584 lines: four crop units take 8 in 4:2:0, leaving 576, but 4 in
    // 4:2:2, leaving 580. Only the 720 x 576 case gets the adjusted aspect. An unknown aspect
    // gives 0:0, and a crop larger than the picture gives height 0.
    const struct {
        HevcSpsFields fields;
        uint32_t height, sarWidth, sarHeight;
    } cases[] = {{{.aspectIdc = 2}, 576, 1066667, 1000000},
                 {{.chromaFormat = 2, .aspectIdc = 2}, 580, 12, 11},
                 {{.aspectIdc = 200}, 576, 0, 0},
                 {{.cropBottom = 0x80000000, .aspectIdc = 2}, 0, 1, 1}};
    for (const auto& c : cases) {
        HevcSps sps;
        ASSERT_TRUE(Parse(c.fields, sps));
        uint32_t width = 0;
        uint32_t height = 0;
        HevcPsGetCroppedSize(sps, width, height);
        EXPECT_EQ(std::tie(height, sps.vui.sarWidth, sps.vui.sarHeight), std::tie(c.height, c.sarWidth, c.sarHeight));
    }
}

TEST(HevcParameterSets, PredictsReferenceSetsAndScalingLists) {
    const auto sets = [](BitWriter& out) {
        out.Ue(2).Ue(1).Ue(1).Ue(1).Flag(true).Ue(2).Flag(true);  // -2 and +3
        // The second set is predicted from the first with a shift of -1. The flags keep -2 as -3,
        // keep +3 as an unused +2, and add the shift itself, -1.
        out.Flag(true).Flag(true).Ue(0).Flag(true).Put(2, 1).Flag(true);
    };
    const auto lists = [](BitWriter& out) {
        // The first list is coded as 16 steps of 1 from 8, giving 9 to 24. List 1 then refers one
        // list back and copies it; the others refer to themselves, which means the defaults.
        out.Flag(true);
        for (int i = 0; i < 16; ++i) out.Se(1);
        for (int list = 1; list < 20; ++list) out.Flag(false).Ue(list == 1);
    };
    HevcSps sps;
    ASSERT_TRUE(Parse({.scalingLists = lists, .shortTermSets = sets}, sps));
    using Pictures = std::vector<HevcShortTermRefPicSet::Picture>;
    EXPECT_EQ(sps.shortTermSets.at(1).pictures, (Pictures{{-1, true}, {-3, true}, {2, false}}));
    // Values are coded along diagonals but stored by rows, so the first row reads 9, 11, 14, 18.
    EXPECT_EQ(ToVector(Slice(sps.scalingLists.coefficients[0][1], 0, 8)), (ByteVector{9, 11, 14, 18, 10, 13, 17, 21}));
    EXPECT_EQ(sps.vui.timing.timeScale, 50u);
}

TEST(HevcParameterSets, BoundsItsCounts) {
    const auto growingSets = [](BitWriter& out) {
        // The first set has 15 + 15 = 30 pictures at two bits each. Each further set keeps those
        // of the one before and adds its shift of 100, so the count grows to 31, 32 and 33
        // although no single step looks large.
        out.Ue(4).Ue(15).Ue(15).Put(60, ~0ull);
        for (unsigned entries = 31; entries <= 33; ++entries) out.Flag(true).Flag(false).Ue(99).Put(entries, ~0ull);
    };
    // 65 sets, 16 pictures on one side, the growing sets, and a first scaling list that refers to
    // one before it.
    const HevcSpsFields refused[] = {{.shortTermSets = [](BitWriter& out) { out.Ue(65); }},
                                     {.shortTermSets = [](BitWriter& out) { out.Ue(1).Ue(16).Ue(0); }},
                                     {.shortTermSets = growingSets},
                                     {.scalingLists = [](BitWriter& out) { out.Flag(false).Ue(1); }}};
    HevcSps sps;
    for (const auto& fields : refused) EXPECT_FALSE(Parse(fields, sps));

    const HevcSpsFields manyLongTerm{.longTermPictures = 33};
    // The unit parser accepts 33 long-term pictures, while ParseHevcSps is stricter and refuses
    // the same unit.
    EXPECT_TRUE(Parse(manyLongTerm, sps));
    EXPECT_FALSE(ParseHevcSps(manyLongTerm.Unit(), sps));
    // The count is stored minus one, so this asks for 33 buffers. That rejects the HRD part but
    // not the whole SPS.
    EXPECT_TRUE(Parse({.hrd = [](BitWriter& out) { out.Put(2, 0).Flag(true).Ue(0).Ue(32); }}, sps));
    EXPECT_TRUE(sps.vui.hrdRejected);
}

TEST(ConfigRecords, KeepTheUnitsBeforeACut) {
    // The low five bits of E2 announce two sequence parameter sets. A cut at 12 bytes ends right
    // after the second one's length, so the first is kept and the record is marked as not whole.
    const ByteVector avc = Hex("01 64 00 1F FF E2 0002 67AA 0001 67  01 0002 68BB");
    const AvcConfigRecord whole = ParseAvcConfigRecord(avc);
    EXPECT_TRUE(whole.whole);
    EXPECT_EQ(std::tuple(whole.profile, whole.level, whole.lengthSizeMinusOne), std::tuple(100, 31, 3));
    EXPECT_EQ(ToVector(whole.pictureParameterSets.at(0)), Hex("68BB"));
    const AvcConfigRecord cut = ParseAvcConfigRecord(Slice(avc, 0, 12));
    EXPECT_FALSE(cut.whole);
    EXPECT_EQ(cut.sequenceParameterSets.size(), 1u);

    // 0x22 holds the tier bit and profile 2, and 0x7B is level 123. The second array claims 65,535
    // units, but its second unit promises 9 bytes that are not there, so reading stops with one
    // SPS.
    const HevcConfigRecord hevc = ParseHevcConfigRecord(
        Hex("01 22 20000000 900000000000 7B F000 FC FD FA FA 0000 0F  02 A0 0001 0001 40  21 FFFF 0002 4201 0009"));
    EXPECT_FALSE(hevc.whole);
    EXPECT_EQ(std::tuple(hevc.tier, hevc.profileIdc, hevc.levelIdc, hevc.bitDepthLumaMinus8, hevc.lengthSizeMinusOne),
              std::tuple(true, 2, 123, 2, 3));
    EXPECT_EQ(hevc.UnitsOf(kHevcNalSps).size(), 1u);
}

}  // namespace
}  // namespace KvMetaData::Testing

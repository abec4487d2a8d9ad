/*
 * Feeds hand-written header bytes to the MPEG audio, AC-3, ADTS, AAC, Xing and VBRI parsers and
 * compares the fields read with values worked out beforehand. The bytes are spelled as hex text or
 * built bit by bit, so no media file is opened. Accepted headers stand beside near misses, which
 * pins the place where a parser starts to refuse. The tests share no state, only the helper that
 * wraps a Xing or VBRI block in a frame.
 */
#include <gtest/gtest.h>

#include "streams/audio/AacConfig.h"
#include "streams/audio/Ac3Header.h"
#include "streams/audio/AdtsHeader.h"
#include "streams/audio/MpegAudioHeader.h"
#include "streams/audio/VbrHeaders.h"
#include "support/Builders.h"

namespace KvMetaData::Testing {
namespace {

TEST(MpegAudioHeader, DecodesEveryVersionAndLayer) {
    const std::pair<const char*, MpegAudioFrameHeader> cases[] = {
        {"FF FB 90 64", {3, 3, 2, 44100, 128, 417, 2304, 1}},  {"FF FA 92 C4", {3, 3, 1, 44100, 128, 418, 1152, 0}},
        {"FF FD E4 00", {3, 2, 2, 48000, 384, 1152, 2304, 1}}, {"FF FF 12 00", {3, 1, 2, 44100, 32, 36, 768, 1}},
        {"FF F3 10 00", {2, 3, 2, 22050, 8, 26, 1152, 1}},     {"FF F5 44 C0", {2, 2, 1, 24000, 32, 192, 1152, 1}},
        {"FF F7 E8 00", {2, 1, 2, 16000, 256, 768, 768, 1}},   {"FF E3 E8 00", {0, 3, 2, 8000, 160, 1440, 1152, 1}},
    };
    for (const auto& [bytes, expected] : cases) {
        MpegAudioFrameHeader header;
        // A false result means success here, the reverse of DecodeMpegAudioHeader in the next
        // test.
        EXPECT_FALSE(ParseMpegAudioFrameHeader(Hex(bytes), header)) << bytes;
        EXPECT_EQ(header, expected) << bytes;
    }
}

// In order: bit rate index 0 (free format), index 15, sampling rate index 3, the reserved version,
// the reserved layer, a sync pattern with a cleared bit, and a header of three bytes.
TEST(MpegAudioHeader, RefusesReservedAndFreeFormatValues) {
    for (const char* bytes :
         {"FF FB 00 64", "FF FB F0 64", "FF FB 9C 64", "FF EB 90 64", "FF E0 90 64", "FF DB 90 64", "FF FB 90"}) {
        EXPECT_FALSE(DecodeMpegAudioHeader(Hex(bytes))) << bytes;
    }
}

// At 44.1 kHz the bit rate is the one the size code names, not the one that this frame's size would give.
TEST(Ac3Header, ComputesFrameSizesRatesAndChannels) {
    // The LFE bit has no fixed place, as the mix fields before it depend on the channel mode. It
    // follows the mode directly in 30 (1 + 1 channels), two bits later in 44 (2 + 1) and four bits
    // later in E1 (5 + 1).
    const struct {
        const char* bytes;
        uint32_t frameSize, samplingRate, channels, bitRate;
    } cases[] = {{"00 40 00 00", 128, 48000, 2, 32000},   {"40 40 30 00", 138, 44100, 2, 32000},
                 {"80 40 44 00", 192, 32000, 3, 32000},   {"25 40 E1 00", 2560, 48000, 6, 640000},
                 {"65 40 E0 00", 2788, 44100, 5, 640000}, {"A5 40 64 00", 3840, 32000, 4, 640000},
                 {"4C 40 40 00", 416, 44100, 2, 96000},   {"4D 40 40 00", 418, 44100, 2, 96000}};
    for (const auto& c : cases) {
        Ac3SyncInfo info;
        ASSERT_EQ(ParseAc3SyncInfo(Join({Hex("0B 77 00 00"), Hex(c.bytes)}), info), Ac3Result::Ok) << c.bytes;
        EXPECT_EQ(std::tie(info.frameSize, info.samplingRate, info.channels),
                  std::tie(c.frameSize, c.samplingRate, c.channels));
        // For the 138-byte frame, 138 * 8 * 44100 / 1536 would give about 31697; the expected
        // value is 32000. Likewise 416 and 418 bytes both belong to 96000.
        EXPECT_EQ(info.BitRate(), c.bitRate) << c.bytes;
    }
}

// The refused values are swapped sync bytes, sampling rate code 3, size code 38 (one past the
// last) and bitstream id 9.
TEST(Ac3Header, TellsWhyItRefuses) {
    const std::pair<const char*, Ac3Result> cases[] = {{"", Ac3Result::NoInput},
                                                       {"77 0B 00 00 00 40 00 00", Ac3Result::NoSync},
                                                       {"0B 77 00 00 C0 40 00 00", Ac3Result::Unsupported},
                                                       {"0B 77 00 00 26 40 00 00", Ac3Result::Unsupported},
                                                       {"0B 77 00 00 00 48 00 00", Ac3Result::Unsupported}};
    for (const auto& [bytes, result] : cases) {
        Ac3SyncInfo info;
        EXPECT_EQ(ParseAc3SyncInfo(Hex(bytes), info), result) << bytes;
    }
    // The bytes just refused for their id of 9 are accepted by the wider parser, which halves the
    // 48000 Hz of the rate code.
    EXPECT_EQ(ParseAc3FamilyHeader(Hex("0B 77 00 00 00 48 00 00"))->samplingRate, 24000u);
}

TEST(AdtsHeader, WantsARateAndAChannelLayout) {
    EXPECT_EQ(ParseAdtsHeader(Hex("FF F1 50 80 10 1F FC"))->frameLength, 128u);
    // Rate index 13 and channel configuration 0 can be read as fields but describe no usable
    // stream, so the two functions must differ on them. A nonzero layer, as in FF F3, fails even
    // the plain field reader.
    for (const char* bytes : {"FF F1 74 80 10 1F FC", "FF F1 50 00 10 1F FC"}) {
        EXPECT_TRUE(ReadAdtsFields(Hex(bytes)));
        EXPECT_FALSE(ParseAdtsHeader(Hex(bytes)));
    }
    EXPECT_FALSE(ReadAdtsFields(Hex("FF F3 50 80 10 1F FC")));
}

TEST(AacConfig, FindsSbrSignalledEitherWay) {
    // The first form names object type 5 up front and the core type 2 after it. The second is a
    // plain type 2 config followed by the sync word 0x2B7, type 5 and a rate index of its own.
    for (const char* hex : {"2B 11 88 00", "13 10 56 E5 98"}) {
        const ByteVector bytes = Hex(hex);
        BitReader in(bytes);
        AacSpecificConfig config = ReadAacSpecificConfig(in);
        // Must use the same reader straight after the config, since the extension begins at the
        // bit where that config ended.
        ReadAacSyncExtension(in, config);
        EXPECT_EQ(config.objectType, 2u);
        EXPECT_EQ(config.coreRate.hertz, 24000u);
        EXPECT_EQ(config.OutputRate().hertz, 48000u);
    }
}

TEST(AacConfig, CountsTheChannelsThatADecoderPutsOut) {
    BitWriter program;  // configuration 0, then a program of a centre, a front pair and an LFE
    // The fields must keep this order and width. 0x1180 is object type 2 at rate index 3 with
    // configuration 0; then come 2 front elements, no side or back ones and 1 LFE. The 0x10 sets
    // the pair bit of the second front element, so the count is 1 + 2 + 1 = 4.
    program.Put(16, 0x1180).Put(10, 0).Put(4, 2).Put(8, 0).Put(2, 1).Put(10, 0).Put(5, 0).Put(5, 0x10).Put(4, 0);
    // The configuration number is not the channel count: 7 gives 8, 11 gives 7 and 13 gives 24. An
    // empty optional means that the config does not settle the count.
    const std::pair<ByteVector, std::optional<uint32_t>> cases[] = {
        {Hex("12 08"), 1},
        {Hex("11 B0"), 6},
        {Hex("11 B8"), 8},
        {Hex("11 D8"), 7},
        {Hex("11 E0"), 8},
        {Hex("11 E8"), 24},
        {Hex("11 F0"), 8},
        {program.Take(), 4},
        {Hex("13 08 56 E5 98"), 1},         // SBR alone
        {Hex("13 08 56 E5 9D 48 00"), 1},   // parametric stereo signalled off
        {Hex("13 08 56 E5 9D 48 80"), {}},  // parametric stereo, signalled backward-compatibly
        {Hex("EB 09 88 00"), {}},           // parametric stereo, signalled explicitly
        {Hex("11 C8"), {}},                 // reserved configurations, 9
        {Hex("11 F8"), {}},                 // and 15
        {Hex("12 00"), {}},                 // configuration 0 whose program counts nothing
    };
    for (const auto& c : cases) EXPECT_EQ(AacOutputChannels(ReadStoredAacConfig(c.first)), c.second) << &c - cases;
}

TEST(AacConfig, SbrOverBsacCarriesAChannelConfigurationOfItsOwn) {
    // After type 22 stand four bits of extension channel configuration. A reader that did not take
    // them would end four bits early and find 0 in epConfig, which is why the last two checks
    // matter.
    const ByteVector bytes = Hex("2B 11 D8 88 00 03");
    BitReader in(bytes);
    const AacSpecificConfig config = ReadAacSpecificConfig(in);
    EXPECT_EQ(config.objectType, 22u);
    EXPECT_EQ(config.OutputRate().hertz, 48000u);
    EXPECT_TRUE(config.extensionFlag);
    EXPECT_FALSE(config.dependsOnCoreCoder);
    EXPECT_EQ(config.epConfig, 3u);
    EXPECT_EQ(in.Remaining(), 0u);
}

// The offset counts from the start of the frame and includes the four header bytes. It must be at
// least 4, or the unsigned subtraction wraps.
ByteVector FrameWith(const char* header, size_t offset, Bytes content) {
    return Join({Hex(header), ByteVector(offset - 4), content});
}

TEST(VbrHeaders, XingStandsBehindTheSideInformation) {
    // Flags of 3 announce a frame count and a byte count only. Quality therefore reads as -1, and
    // without a seek table the step range stays at 0.
    const ByteVector xing = Join({Raw("Info"), Hex("00000003 00000010 00002000")});
    // The offset is 4 plus the side information: 32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono or
    // MPEG-2 stereo, 9 for MPEG-2 mono.
    const std::pair<const char*, size_t> places[] = {
        {"FF FB 90 00", 36}, {"FF FB 90 C0", 21}, {"FF F3 90 00", 21}, {"FF F3 90 C0", 13}};
    for (const auto& [header, offset] : places) {
        const auto read = ReadXingHeader(FrameWith(header, offset, xing));
        ASSERT_TRUE(read) << header;
        EXPECT_EQ(std::tie(read->frameCount, read->byteCount, read->quality), std::tuple(16, 0x2000, -1));
        EXPECT_EQ(StepRangeOf(*read).largest, 0);
        // The block is 16 bytes long, so this cuts off the last byte of the byte count.
        EXPECT_FALSE(ReadXingHeader(FrameWith(header, offset, Slice(xing, 0, 15))));
    }
}

TEST(VbrHeaders, XingSeekPointsInterpolateUpToTheEnd) {
    XingSeekTable table{};
    table[99] = 128;
    // Past the last entry the curve runs to 256, the end of the file: halfway between 128 and 256
    // is 192, and 192 / 256 * 2560 = 1920. Percentages outside 0 to 100 are clamped.
    EXPECT_EQ(XingSeekPoint(table, 2560, 99.5f), 1920);
    EXPECT_EQ(XingSeekPoint(table, 2560, 200), 2560);
    EXPECT_EQ(XingSeekPoint(table, INT32_MAX, 100), INT32_MAX);
    EXPECT_EQ(XingSeekPoint(table, 2560, -1), 0);
}

TEST(VbrHeaders, XingStepsAreThoseBetweenWholePercents) {
    XingHeader header{.byteCount = 2560};  // an entry of 1 is 10 bytes
    for (size_t percent = 0; percent < header.seekTable.size(); ++percent) {
        // The last entry is 100 + 3 * 49 = 247, which still fits a byte. The stretch from there to
        // 256 would be 90 bytes, so a largest step of 30 shows that it is left out.
        header.seekTable[percent] = uint8_t(percent <= 50 ? 2 * percent : 100 + 3 * (percent - 50));
    }
    const SeekStepRange steps = StepRangeOf(header);
    EXPECT_EQ(steps.smallest, 20);
    EXPECT_EQ(steps.largest, 30);
}

TEST(VbrHeaders, VbriTableIsScaledAndBounded) {
    const auto frame = [](const char* table) {
        return FrameWith("FF FB 94 00", 36, Join({Raw("VBRI"), Hex("0001 0000 004B 00001770 000003E8"), Hex(table)}));
    };
    // Scale 2 turns the stored 1000 and 2000 into 2000 and 4000. The entry count says 1, yet two
    // values follow. An entry covers 500 frames of 24 ms, 12000 ms, so 6000 ms lies halfway into
    // the first: 1000 bytes. Each entry is 50 percent of the 24 seconds, hence steps of 2000 / 50
    // = 40 and 4000 / 50 = 80.
    const auto header = ReadVbriHeader(frame("0001 0002 0002 01F4  03E8 07D0"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->table, (std::vector<uint32_t>{2000, 4000}));
    EXPECT_EQ(VbriSeekPointByTime(*header, 6000), 1000);
    EXPECT_EQ(VbriSeekPointByTime(*header, 18000), 4000);
    EXPECT_EQ(VbriSeekPointByTime(*header, 1e9f), 6000);
    EXPECT_EQ(StepRangeOf(*header).smallest, 40);
    EXPECT_EQ(StepRangeOf(*header).largest, 80);

    // Refused are a count of 65535 with one value behind it, entries of 0 bytes and entries of 5
    // bytes.
    for (const char* table : {"FFFF 0001 0002 01F4 03E8", "FFFF 0001 0000 01F4", "0000 0001 0005 01F4 0102030405"}) {
        EXPECT_FALSE(ReadVbriHeader(frame(table))) << table;
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

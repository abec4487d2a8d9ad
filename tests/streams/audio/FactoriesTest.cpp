/*
 * Runs the audio factories over in-memory files and checks the properties they report for the file
 * and for its stream. Small builders make tags, frames and headers of known size and duration, so
 * the expected seconds and bit rates can be worked out by hand. Most tests join such pieces, pass
 * them to Extract with a How that selects the factory and MIME type, and compare the result
 * through Holds. ExpectNothing covers refused input. Several tests repeat a file with an
 * extraction option, because that decides whether a duration is counted or estimated.
 */
#include "streams/Factories.h"
#include "streams/audio/AacStream.h"
#include "streams/audio/MpegAudioStream.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::chrono_literals;

// This attribute is expected as TRUE where the duration rests on a complete count or an accepted
// header, and as absent where it is an estimate or part of the file stayed unexplained.
constexpr char kMarker[] = "MDExtInf.CompleteMp3ExtractionDone";

const How kMp3{.factory = CreateMetaDataFactoryMpegAudio, .mimeType = u"audio/mpeg"};
const How kAc3{.factory = CreateMetaDataFactoryAC3, .mimeType = u"audio/x-ac3"};
const How kDrim{.factory = CreateMetaDataFactoryDRIM, .mimeType = u"audio/vnd.drim"};
const How kAac{.factory = CreateMetaDataFactoryAac, .mimeType = u"audio/x-aac"};
const How kLatm{.factory = CreateMetaDataFactoryLATM, .mimeType = u"audio/mp4a-latm"};

// The How is taken by value, so the shared constants above keep their options unchanged.
How With(How how, const char16_t* option) {
    how.options.push_back(option);
    return how;
}

ByteVector Repeat(Bytes bytes, size_t times) {
    ByteVector all;
    while (times-- > 0) Append(all, bytes);
    return all;
}

// Fills up with zeros, but also cuts: a size below that of the input loses its end.
ByteVector Padded(ByteVector bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

ByteVector Id3v2Tag(uint32_t size, bool footer = false) {
    BitWriter header;
    header.Put(24, 0x494433).Put(16, 0x0400).Put(8, footer ? 0x10 : 0);
    // The size is spread over four bytes of seven bits each, so 20000 becomes 00 01 1C 20. It
    // counts neither the 10 bytes of the header nor the 10 of a footer, which are added below.
    for (const int shift : {21, 14, 7, 0}) header.Put(8, size >> shift & 0x7F);
    return Padded(header.Take(), 10 + size + (footer ? 10 : 0));
}

// A refusal must leave no trace: no stream and no container format, besides the result code.
// S_FALSE is passed where the MPEG audio factory finds too little to go by.
void ExpectNothing(const Extracted& file, HRESULT result = E_FAIL) {
    EXPECT_EQ(file.result, result);
    EXPECT_EQ(file.StreamCount(), 0u);
    EXPECT_FALSE(file.Has(Property::ContainerFormat));
}

TEST(AudioStreams, DescribesEncodedFilesHoweverTheyAreRead) {
    const struct {
        const char* name;
        Facts file, stream;
    } cases[] = {
        {"vbr.mp3",
         {{"ContainerFormat", "MP3"}, {"DurationPrecise", "0.288"}},
         {{"StreamFormat", "MPEG1_L3"}, {"SamplingRate", "48000"}, {"NumberOfChannels", "2"}, {"BitRate", "46000"}}},
        {"tone.mp2",
         {{"ContainerFormat", "MP2"}, {"DurationPrecise", "0.288"}},
         {{"StreamFormat", "MPEG2_L2"}, {"SamplingRate", "24000"}, {"BitRate", "32000"}, {"MinBitRate", kAbsent}}},
        {"tone.ac3",
         {{"ContainerFormat", "AC3"}, {"DurationPrecise", "0.256"}},
         {{"NumberOfChannels", "6"}, {"BitRate", "128000"}, {"Duration", kAbsent}}},
        {"tone.aac",
         {{"ContainerFormat", "AAC_ADTS"}, {"DurationPrecise", "0.277333"}},
         {{"StreamFormat", "AAC"}, {"SamplingRate", "48000"}, {"BitRate", "32971"}}},
        {"tone.latm",
         {{"ContainerFormat", "LATM"}, {"Duration", kAbsent}},
         {{"NumberOfChannels", "2"}, {"BitRate", "33231"}, {"DurationPrecise", "0.277333"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = MakeRef<TestStream>(DataFile(std::string("elementary/") + c.name));
        // Transfers of 7 bytes are shorter than many headers, so readers have to cope with partial
        // reads. No How is given either, so the test names neither factory nor MIME type.
        stream->longestTransfer = 7;
        const Extracted file = Extract(*stream);
        EXPECT_TRUE(Holds(file, c.file));
        ASSERT_EQ(file.StreamCount(), 1u);
        EXPECT_TRUE(Holds(file.Stream(0), c.stream));
    }
}

// 128 kbit/s, 384 bytes and 24 ms each.
ByteVector Mp3Frames(size_t count) {
    return Repeat(Padded(Hex("FF FB 94 00"), 384), count);
}

ByteVector HeaderFrame(std::string_view tag, std::string_view fields) {
    // The tag goes at offset 36, behind 4 bytes of frame header and the 32 bytes of side
    // information of an MPEG-1 stereo frame.
    return Padded(Join({Padded(Hex("FF FB 94 00"), 36), Raw(tag), Hex(fields)}), 384);
}

// The argument starts with the tag size in little-endian order; fields left out become zero
// through the padding to 32 bytes.
ByteVector ApeFooter(std::string_view sizeCountAndFlags) {
    return Padded(Join({Raw("APETAGEX"), Hex("D0070000"), Hex(sizeCountAndFlags)}), 32);
}

TEST(MpegAudio, CountsFramesUpToTheTrailingTags) {
    const ByteVector id3v1 = Padded(Raw("TAG"), 128);
    // The size 0x28 = 40 covers 8 bytes of items and the 32 of the footer. The top flag bit
    // announces a header of 32 more that the size leaves out, so the whole tag takes 72 bytes.
    const ByteVector ape = Join({ByteVector(32 + 8), ApeFooter("28000000 01000000 00000080")});
    // The six digits before LYRICS200 give the length of all that precedes them: 11 + 3 + 5 + 2 =
    // 21.
    const ByteVector lyrics = Raw("LYRICSBEGININD0000200000021LYRICS200");
    const ByteVector oldLyrics = Join({ByteVector(5091), Raw("LYRICSEND")});
    const ByteVector endTag = Join({Hex("494433 0400 10 00000005"), ByteVector(5), Hex("334449 0400 10 00000005")});
    // A frame cut short must not be counted. Some cuts are chosen so that the remainder and the
    // tag behind it reach a full frame, such as 257 + 128 = 385 bytes against 384. Unless the tag
    // is taken off first, a 101st frame would appear and the duration would exceed 2.4 s.
    const auto cut = [](size_t size) { return ToVector(Slice(Mp3Frames(1), 0, size)); };
    for (const ByteVector& trailer :
         {ByteVector(), id3v1, ape, Join({ape, lyrics, ape, id3v1}), Join({oldLyrics, id3v1}), Join({ape, endTag}),
          Join({lyrics, endTag, ape, id3v1}), Join({id3v1, endTag}), cut(200), Join({cut(300), id3v1}),
          Join({cut(350), ape}), Join({cut(257), id3v1}), Join({cut(300), endTag})}) {
        const Extracted file = Extract(Join({Id3v2Tag(20000), Id3v2Tag(5, true), Mp3Frames(100), trailer}), kMp3);
        EXPECT_TRUE(Holds(file, {{kMarker, "TRUE"}, {"DurationPrecise", "2.4"}, {"Duration", "2"}})) << trailer.size();
    }
    // A tag without a header, behind a header that claims 2000 bytes: that header ends no tag.
    const ByteVector strayHeader = ApeFooter("D0070000 00000000 000000A0");
    const ByteVector headerless = Join({ByteVector(8), ApeFooter("28000000 01000000 00000000")});
    const Extracted stray = Extract(Join({Mp3Frames(100), strayHeader, headerless, id3v1}), kMp3);
    EXPECT_TRUE(Holds(stray, {{"DurationPrecise", "2.4"}}));
    // A size of 0 does not even cover the footer itself, so these 32 bytes do not pass for a tag.
    // The duration stays right, but the count is not marked as complete.
    const Extracted sizeless = Extract(Join({Mp3Frames(100), ApeFooter("00000000")}), kMp3);
    EXPECT_TRUE(Holds(sizeless, {{kMarker, kAbsent}, {"DurationPrecise", "2.4"}}));
}

TEST(MpegAudio, EstimatesWhatLiesBeyondItsBudget) {
    // The file has 384,000 bytes at 128 kbit/s and 192,000 at 64 kbit/s, 24 s each. Within its
    // budget the reader sees the first half alone and extrapolates 576,000 / 16,000 = 36 s; the
    // thorough run counts the true 48 s, an average of 96 kbit/s.
    const ByteVector bytes = Join({Mp3Frames(1000), Repeat(Padded(Hex("FF FB 54 00"), 192), 1000)});
    const auto stream = MakeRef<TestStream>(bytes);
    EXPECT_TRUE(Holds(Extract(*stream, kMp3), {{kMarker, kAbsent}, {"DurationPrecise", "36"}}));
    EXPECT_LT(stream->bytesRead, 170'000u);

    const Extracted whole = Extract(bytes, With(kMp3, Option::ThoroughExtraction));
    EXPECT_TRUE(Holds(whole, {{kMarker, "TRUE"}, {"DurationPrecise", "48"}}));
    EXPECT_TRUE(Holds(whole.Stream(0), {{"BitRate", "96000"}, {"MinBitRate", "64000"}, {"MaxBitRate", "128000"}}));
    EXPECT_FALSE(Extract(Mp3Frames(11), With(kMp3, Option::FastExtraction)).Has(kCompleteMp3ExtractionDone));
}

TEST(MpegAudio, ASlowMediumStillYieldsThreeFrames) {
    ScanBudget budget = MpegAudioBudget(MpegAudioEffort::Normal);
    // Each look at the clock advances it by a second, so a time limit is used up almost at once.
    // The estimate must still come out: 38,400 bytes at 16,000 a second are 2.4 s.
    budget.now = [time = ScanBudget::Clock::time_point()]() mutable { return time += 1s; };
    const auto source = MakeRef<TestStream>(Mp3Frames(100));
    CStream stream(source.Get());
    const auto found = AnalyseMpegAudio(stream, MpegAudioEffort::Normal, budget);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->exact);
    EXPECT_DOUBLE_EQ(found->seconds, 2.4);
}

TEST(MpegAudio, RegainsSyncWithinReach) {
    // The gap consists of FF bytes, which show the sync bits at every offset, so sync bits alone
    // cannot end the search. After 70000 of them the second half is lost, leaving 50 x 24 ms = 1.2
    // s.
    const auto withGap = [](size_t gap) { return Join({Mp3Frames(50), ByteVector(gap, 0xFF), Mp3Frames(50)}); };
    EXPECT_TRUE(Holds(Extract(withGap(10000), kMp3), {{kMarker, "TRUE"}, {"DurationPrecise", "2.4"}}));
    EXPECT_TRUE(Holds(Extract(withGap(70000), kMp3), {{kMarker, kAbsent}, {"DurationPrecise", "1.2"}}));
    ExpectNothing(Extract(Join({ByteVector(16384), Mp3Frames(50)}), kMp3), S_FALSE);
    ExpectNothing(Extract(Mp3Frames(2), kMp3), S_FALSE);
}

TEST(MpegAudio, UsesAHeaderOnlyWhenItsCountsAreSound) {
    // 1000 frames are announced; with the header's own there are 10.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Xing", "00000003 000003E8 0002EF80", "24"},
        {"VBRI", "0001 0000 0000 0002EF80 000003E8 0000 0001 0004 03E8 0002EE00", "24"},
        {"Xing", "00000001 000003E8", "0.24"},
        {"Xing", "00000003 000003E8 0000017F", "0.24"},
        {"Xing", "00000003 000003E8 FFFFFFFF", "0.24"},
        {"VBRI", "0001 0000 0000 0002EF80 800003E8 0000 0001 0001 03E8 01", "0.24"},
        {"VBRI", "0001 0000 0000 0000017F 000003E8 0000 0001 0001 03E8 01", "0.24"},
    };
    for (const auto& [tag, fields, seconds] : cases) {
        const ByteVector bytes = Join({HeaderFrame(tag, fields), Mp3Frames(9)});
        EXPECT_TRUE(Holds(Extract(bytes, kMp3), {{kMarker, "TRUE"}, {"DurationPrecise", seconds}})) << fields;
        EXPECT_TRUE(Holds(Extract(bytes, With(kMp3, Option::ThoroughExtraction)), {{"DurationPrecise", "0.24"}}));
    }
    const ByteVector vbri = Join({HeaderFrame("VBRI", std::get<1>(cases[1])), Mp3Frames(9)});
    // The bit rate follows the announced sizes, 192,000 bytes in 24 s, and not the 128 kbit/s
    // written in the frames.
    EXPECT_TRUE(Holds(Extract(vbri, kMp3).Stream(0), {{"BitRate", "64000"}, {"MinBitRate", "64000"}}));
    // 0xF00 = 3840 bytes is exactly the header frame plus nine more, with the trailing tag left
    // out. As the header agrees with the file, even the thorough run leaves its frame out: 9 x 24
    // ms = 0.216 s.
    const ByteVector exact =
        Join({HeaderFrame("Info", "00000003 00000009 00000F00"), Mp3Frames(9), Padded(Raw("TAG"), 128)});
    EXPECT_TRUE(Holds(Extract(exact, With(kMp3, Option::ThoroughExtraction)), {{"DurationPrecise", "0.216"}}));
}

TEST(MpegAudio, ABrokenStreamGivesNoExactCount) {
    // The failure is moved through the first eight calls, so it strikes at different stages. An
    // estimate may survive (300 x 24 ms = 7.2 s, rounded to 7), but the mark of completeness may
    // not.
    for (size_t call = 1; call <= 8; ++call) {
        const auto stream = MakeRef<TestStream>(Mp3Frames(300));
        stream->failingCall = call;
        const Extracted file = Extract(*stream, kMp3);
        EXPECT_FALSE(file.Has(kCompleteMp3ExtractionDone)) << call;
        EXPECT_TRUE(file.StreamCount() == 0 || file.Get(Property::Duration) == 7) << call;
    }
}

TEST(Ac3, FindsSwappedFramesBehindJunkAndRefusesEnhancedOnes) {
    ByteVector swapped = DataFile("elementary/tone.ac3");
    // Swapping goes pair by pair and needs an even size; an odd one would read past the end.
    for (size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    // Behind 3838 bytes of junk the sync word ends at byte 3840 and is still found; one byte
    // further on it is not.
    EXPECT_TRUE(Holds(Extract(Join({ByteVector(3838), swapped}), kAc3).Stream(0), {{"NumberOfChannels", "6"}}));
    ExpectNothing(Extract(Join({ByteVector(3839), swapped}), kAc3));
    ExpectNothing(Extract(DataFile("elementary/tone.eac3"), kAc3));
    ExpectNothing(Extract(Slice(swapped, 0, 15), kAc3));
}

// 96 kbit/s at 44.1 kHz: frames of 416 and 418 bytes, 10 s in 120,000 bytes.
TEST(Ac3, TakesTheRateThatTheHeaderNamesForTheDuration) {
    // The duration must use the nominal 96 kbit/s. A rate computed from a frame of 416 bytes would
    // be 416 x 8 x 44100 / 1536 = 95,550 bit/s, and the result would be longer than 10 s.
    const Extracted file = Extract(Padded(Hex("0B 77 00 00 4C 40 40 00"), 120000), kAc3);
    EXPECT_TRUE(Holds(file, {{"DurationPrecise", "10"}, {"Duration", "10"}}));
    EXPECT_TRUE(Holds(file.Stream(0), {{"BitRate", "96000"}, {"SamplingRate", "44100"}}));
}

TEST(Drim, ReportsItsCoreOrItsDefaults) {
    const Extracted core = Extract(DataFile("elementary/tone.ac3"), kDrim);
    EXPECT_TRUE(Holds(core, {{"ContainerFormat", "AC3"}, {"Duration", kAbsent}}));
    EXPECT_TRUE(Holds(core.Stream(0), {{"BitRate", "128000"}}));
    const Extracted plain = Extract(Padded(Hex("77 0B"), 16), kDrim);
    EXPECT_TRUE(Holds(plain, {{"ContainerFormat", "DRIM"}}));
    EXPECT_TRUE(Holds(plain.Stream(0), {{"StreamFormat", "UNKNOWN"}, {"NumberOfChannels", "8"}, {"BitRate", kAbsent}}));
    ExpectNothing(Extract(ByteVector(15), kDrim));
    // C0 selects the reserved sampling rate code 3. Behind an AC-3 sync word this is refused and
    // does not fall back to the defaults.
    ExpectNothing(Extract(Padded(Hex("0B 77 00 00 C0"), 16), kDrim));
}

// 48 kHz, 7.1.
ByteVector AdtsFrames(size_t count, uint32_t length = 512) {
    // The shift drops the two low bits of the constant, whose places belong to the 13-bit length.
    // 30 + 13 + 13 bits make the 7 bytes of the header, and a length may not exceed 8191.
    return Repeat(Padded(BitWriter().Put(30, 0xFFF14DC0 >> 2).Put(13, length).Put(13, 0).Take(), length), count);
}

TEST(Aac, MeasuresAdtsFromItsFirstFrame) {
    // Two frames that lead nowhere are not a start. Had they been counted, the duration would
    // exceed the 375 x 1024 / 48000 = 8 s expected of the real frames.
    const ByteVector falseStart = Join({AdtsFrames(2, 3000), ByteVector(7)});
    for (const ByteVector& lead : {Id3v2Tag(2 * MiB), falseStart}) {
        EXPECT_TRUE(Holds(Extract(Join({lead, AdtsFrames(375)}), kAac).Stream(0),
                          {{"DurationPrecise", "8"}, {"BitRate", "192000"}, {"NumberOfChannels", "8"}}));
    }
    ExpectNothing(Extract(falseStart, kAac));
}

TEST(Aac, ExtrapolatesAdtsBeyondTheFirstMebibyte) {
    // The large frames fill 1,152,000 bytes, more than a mebibyte, so their 24,000 bytes a second
    // are applied to the whole file: 1,536,000 / 24,000 = 64 s. Counting all 3750 frames gives 80
    // s.
    const ByteVector bytes = Join({AdtsFrames(2250), AdtsFrames(1500, 256)});
    EXPECT_TRUE(Holds(Extract(bytes, kAac), {{"DurationPrecise", "64"}}));
    EXPECT_TRUE(Holds(Extract(bytes, With(kAac, Option::ThoroughExtraction)), {{"DurationPrecise", "80"}}));
}

TEST(AudioStreams, ReadTheSameWhateverTheSizeOfTheTagInFront) {
    // A damaged APE tag at the end claims more than the audio. It cannot reach into the tag in front, so the file reads
    // the same once that tag has grown, as editors grow it, by padding.
    const struct {
        const How& how;
        ByteVector audio;
    } cases[] = {
        {kMp3, Join({Mp3Frames(10), ApeFooter("88130000 01000000 00000000")})},
        {kAac, Join({AdtsFrames(10), ApeFooter("70170000 01000000 00000000")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.how.mimeType));
        const Extracted small = Extract(Join({Id3v2Tag(100), c.audio}), c.how);
        const Extracted grown = Extract(Join({Id3v2Tag(20000), c.audio}), c.how);
        ASSERT_EQ(small.StreamCount(), 1u);
        ASSERT_EQ(grown.StreamCount(), 1u);
        EXPECT_EQ(FactsOf(grown), FactsOf(small));
        EXPECT_EQ(FactsOf(grown.Stream(0)), FactsOf(small.Stream(0)));
    }
}

// A single channel, a pair and a low-frequency channel.
BitWriter& PutProgram(BitWriter& out, uint32_t rateIndex) {
    out.Put(6, 1).Put(4, rateIndex).Put(4, 2).Put(8, 0).Put(2, 1).Put(7, 0).Flag(true).Put(4, 0).Put(2, 0);
    return out.Put(5, 0).Put(5, 0x10).Put(4, 0);
}

TEST(Aac, ReadsAnAdifHeader) {
    const auto adif = [](uint32_t bitRate, uint32_t rateIndex) {
        BitWriter out;
        out.Put(32, 0x41444946).Flag(true).Put(36, 1).Put(36, 1).Put(3, 0).Put(23, bitRate).Put(4, 0).Put(20, 0xFFFFF);
        return Padded(PutProgram(out, rateIndex).Take(), 20000);
    };
    const Extracted file = Extract(adif(64000, 4), kAac);
    // 20,000 bytes are 160,000 bits, which take 2.5 s at 64 kbit/s; whole seconds round up to 3.
    // With a bit rate of 0 there is nothing to divide by, so rate and duration are both absent.
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", "AAC_ADIF"}, {"DurationPrecise", "2.5"}, {"Duration", "3"}}));
    EXPECT_TRUE(Holds(file.Stream(0), {{"NumberOfChannels", "4"}, {"SamplingRate", "44100"}, {"BitRate", "64000"}}));
    EXPECT_TRUE(Holds(Extract(adif(0, 4), kAac).Stream(0), {{"BitRate", kAbsent}, {"Duration", kAbsent}}));
    ExpectNothing(Extract(adif(64000, 13), kAac));
}

// 375 frames of 256 bytes, of which only the second has the configuration.
ByteVector LatmStream(const std::function<void(BitWriter&)>& config) {
    const ByteVector plain = Padded(Hex("56 E0 FD 80"), 256);
    BitWriter out;
    config(out.Put(24, 0x56E0FD).Flag(false));
    return Join({plain, Padded(out.Put(3, 0).Put(8, 0xFF).Put(2, 0).Take(), 256), Repeat(plain, 373)});
}

TEST(Latm, ReadsTheSimpleConfigurations) {
    const auto version0 = [](unsigned bits, uint64_t audio) {
        return LatmStream([=](BitWriter& out) { out.Put(15, 0x2000).Put(bits, audio); });
    };
    const auto version1WithProgram = [](BitWriter& out) {
        // 91 is the length in bits of the audio configuration: 16, the 52 of PutProgram, 4, 8, 8
        // and 3. The 4 zeros bring 68 to 72, so alignment counts from the start of the
        // configuration and not from the bytes of the stream. Any change to PutProgram has to be
        // carried into both numbers.
        out.Put(2, 2).Put(10, 0xFF).Put(14, 0x2000).Put(10, 91);  // the audio's configuration begins inside a byte
        PutProgram(out.Put(16, 0x1180), 3).Put(4, 0).Put(8, 1).Put(8, 0xFF).Put(3, 7);
    };
    const std::pair<ByteVector, Facts> cases[] = {
        {version0(16, 0x11B8), {{"NumberOfChannels", "8"}, {"BitRate", "96000"}, {"DurationPrecise", "8"}}},
        {version0(25, 0x2B1188 << 1), {{"SamplingRate", "48000"}, {"DurationPrecise", "16"}}},
        {version0(25, 0x299188 << 1), {{"SamplingRate", "48000"}, {"DurationPrecise", "8"}}},
        {LatmStream(version1WithProgram), {{"SamplingRate", "48000"}, {"NumberOfChannels", "4"}}},
    };
    for (const auto& [bytes, facts] : cases) {
        const Extracted file = Extract(bytes, kLatm);
        ASSERT_EQ(file.result, S_OK);
        EXPECT_TRUE(Holds(file.Stream(0), facts));
    }
    ExpectNothing(Extract(version0(16, 0x1690), kLatm));  // a reserved rate
    ExpectNothing(Extract(version0(16, 0x3190), kLatm));  // scalable AAC
    ExpectNothing(Extract(LatmStream([](BitWriter& out) { out.Put(2, 3); }), kLatm));
    // 0x2008 differs from the accepted 0x2000 in the program count, which here announces a second
    // program.
    ExpectNothing(Extract(LatmStream([](BitWriter& out) { out.Put(15, 0x2008).Put(16, 0x1190); }), kLatm));
}

TEST(Lpcm, DecodesTheLayoutThatTheTypeNames) {
    const auto extract = [](const char16_t* type, const char* header) {
        return Extract(Hex(header), {.factory = CreateMetaDataFactoryLPCM, .mimeType = type});
    };
    // The bit rates are rate x channels x sample size, for example 96000 x 2 x 16 = 3,072,000 and
    // 48000 x 6 x 20 = 5,760,000.
    const std::tuple<const char16_t*, const char*, Facts> cases[] = {
        {u"audio/x-lpcm-dvd", "A0 07 00 04 00 11 80 00", {{"SamplingRate", "96000"}, {"BitRate", "3072000"}}},
        {u"audio/x-lpcm-hddvd", "A0 07 00 06 01 25 80 00", {{"SampleSize", "24"}, {"BitRate", "27648000"}}},
        {u"audio/x-lpcm-hdmv", "03 C0 81 80 00 00 00 00", {{"NumberOfChannels", "6"}, {"BitRate", "5760000"}}},
    };
    for (const auto& [type, header, facts] : cases) EXPECT_TRUE(Holds(extract(type, header).Stream(0), facts));
    // An unknown type and a header that is too short both fail, but unlike the cases in
    // ExpectNothing they still leave a stream, which names LPCM and no sampling rate.
    for (const Extracted& file :
         {extract(u"audio/x-lpcm", "00 00 00 00 00 00 00 00"), extract(u"audio/x-lpcm-dvd", "00")}) {
        EXPECT_EQ(file.result, E_FAIL);
        EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "LPCM"}, {"SamplingRate", kAbsent}}));
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

/*
 * Runs elementary video streams, from sample files or bit by bit builders, through the metadata
 * factories and compares the properties they report. A How names the factory and MIME type; Gives
 * joins the units, extracts and checks either a refusal or a single stream. The DV tests build
 * their own frames and call Extract directly where sound adds streams, and the last one fills a
 * Description from a header record with no factory involved.
 */
#include "streams/Factories.h"
#include "streams/VideoUnits.h"
#include "streams/video/DvProperties.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

const How kMpeg{.factory = CreateMetaDataFactoryH262, .mimeType = u"video/mpeg"};
const How kH263{.factory = CreateMetaDataFactoryH263, .mimeType = u"video/h263"};
const How kH264{.factory = CreateMetaDataFactoryH264, .mimeType = u"video/h264"};
const How kH265{.factory = CreateMetaDataFactoryH265, .mimeType = u"video/h265"};
const How kMpeg4{.factory = CreateMetaDataFactoryM4ES, .mimeType = u"video/mp4v-es"};
const How kVc1{.factory = CreateMetaDataFactoryVC1, .mimeType = u"video/vc1"};
const How kDv{.factory = CreateMetaDataFactoryDV, .mimeType = u"VIDEO/X-DV"};

// An empty list of facts means refusal to Gives, so a case that expects success has to name at
// least one property.
const Facts kRefused;

// Takes a copy, so the shared constants keep their options.
How Thorough(How how) {
    how.options.push_back(Option::ThoroughExtraction);
    return how;
}

// A refusal means E_FAIL, no streams and no container format. Success means S_OK and exactly one
// stream, whose properties are compared; further streams count as a failure.
testing::AssertionResult Gives(std::initializer_list<Bytes> units, const How& how, const Facts& video) {
    const Extracted file = Extract(Join(units), how);
    const bool refused = video.empty();
    if (file.result != (refused ? E_FAIL : S_OK) || file.StreamCount() != (refused ? 0u : 1u)) {
        return testing::AssertionFailure() << "result " << file.result << " and " << file.StreamCount() << " streams";
    }
    return refused ? Holds(file, {{"ContainerFormat", kAbsent}}) : Holds(file.Stream(0), video);
}

// 0x55 contains no zero byte, so the filler can neither hold a start code nor complete one.
ByteVector Junk(size_t size) {
    return ByteVector(size, 0x55);
}

TEST(VideoStreams, DescribesEncodedFilesHoweverTheyAreRead) {
    const struct {
        const char* name;
        const char* container;
        // 1.46667 is 176 / 120 with square samples, and 1.95556 is that times 4/3. In the H.264
        // row a denominator of 2 goes with 25 frames per second because the time scale counts
        // fields.
        Facts video;
        const char16_t* presetType = u"";
    } cases[] = {
        {"clip.m1v", "MPEG1_ES", {{"StreamFormat", "MPEG1"}, {"AspectRatio", "1.46667"}, {"BitRate", kAbsent}}},
        {"clip.m2v", "MPEG2_ES", {{"StreamFormat", "MPEG2"}, {"AspectRatio", "1.77778"}, {"FrameRate", "25"}}},
        {"clip.h263",
         "H263",
         {{"StreamFormat", "MPEG4_H263"}, {"Resolution", "176 x 120"}, {"AspectRatio", "1.46667"}}},
        {"clip.m4v", "MPEG-4_ES", {{"StreamFormat", "MPEG4_P2"}, {"Resolution", "176 x 120"}, {"FrameRate", "25"}}},
        {"clip.h264",
         "H264",
         {{"Resolution", "176 x 120"}, {"AspectRatio", "1.95556"}, {"FrameRate", "25"}, {"FramerateDonominator", "2"}}},
        {"clip.h265",
         "MPEGH_H265",
         {{"Resolution", "176 x 124"},
          {"BitDepth", "10"},
          {"GeneralProfileIdc", "2"},
          {"HDR", "1"},
          {"FrameRate", "25"}},
         u"video/h265"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stream = MakeRef<TestStream>(DataFile(std::string("elementary/") + c.name));
        // Transfers of at most 7 bytes split headers and start codes between reads.
        stream->longestTransfer = 7;
        const Extracted file = Extract(*stream, {.mimeType = c.presetType});
        EXPECT_TRUE(Holds(file, {{"ContainerFormat", c.container}}));
        // Stops here if the stream is absent, since the next line indexes it.
        ASSERT_EQ(file.StreamCount(), 1u);
        EXPECT_TRUE(Holds(file.Stream(0), c.video));
    }
}

TEST(VideoStreams, OnlyAThoroughSearchFindsALateHeader) {
    // Each set of headers ends with the unit that follows the sequence header or SPS, since the
    // parameter sets alone may not be enough to accept a stream.
    const std::pair<How, ByteVector> cases[] = {{kMpeg, Join({MpegSequence{.matrices = true}.Units(), MpegGroup(0)})},
                                                {kH264, Join({AvcSps{}.Unit(), AvcPpsAndSlice()})},
                                                {kH265, Join({HevcSpsFields{}.Unit(), Hex("00 00 01 44 01")})}};
    for (const auto& [how, headers] : cases) {
        // At each of these distances the plain search must already have given up.
        for (const size_t offset : {5100, 6090, 70000}) {
            EXPECT_TRUE(Gives({Junk(offset), headers}, how, kRefused));
            EXPECT_TRUE(Gives({Junk(offset), headers}, Thorough(how), {{"StreamType", "VIDEO"}})) << offset;
        }
        // A thorough search still needs complete headers: filler alone, or headers cut to 12
        // bytes, are refused.
        EXPECT_TRUE(Gives({Junk(70000)}, Thorough(how), kRefused));
        EXPECT_TRUE(Gives({Slice(headers, 0, 12)}, Thorough(how), kRefused));
    }
}

TEST(MpegVideo, ReadsTheSequenceHeaders) {
    // In MPEG-2, aspect code 2 means a 4:3 display, and a narrower display area widens the whole
    // picture: 4/3 * 720 / 540 = 1.77778. A display wider than the picture changes nothing. The
    // bit rate extension counts from bit 18 in units of 400 bit/s: 1,000,000 + 262,144 * 400 =
    // 105,857,600. The extension 0xFFF would give some 429 Gbit/s, and the rate is left out. A
    // width of 4100 does not fit the 12 bits of the plain header.
    const std::pair<MpegSequence, Facts> cases[] = {
        {{.aspectCode = 8, .mpeg2 = false}, {{"AspectRatio", "1.33333"}, {"BitRate", "1000000"}}},
        {{.aspectCode = 3, .matrices = true, .mpeg2 = false}, {{"AspectRatio", "1.77778"}}},
        {{.width = 352, .height = 240, .aspectCode = 12, .mpeg2 = false}, {{"AspectRatio", "1.33333"}}},
        {{.aspectCode = 2, .frameRateN = 1, .displayWidth = 540}, {{"AspectRatio", "1.77778"}, {"FrameRate", "50"}}},
        {{.width = 704, .aspectCode = 2, .displayWidth = 720}, {{"AspectRatio", "1.33333"}}},
        {{.aspectCode = 2, .displayWidth = 704}, {{"AspectRatio", "1.3637"}}},
        {{.width = 320, .height = 128, .displayWidth = 320}, {{"AspectRatio", "2.5"}}},
        {{.width = 4100, .bitRateExtension = 1}, {{"Resolution", "4100 x 576"}, {"BitRate", "105857600"}}},
        {{.bitRateExtension = 0xFFF}, {{"BitRate", kAbsent}}},
        {{.width = 0, .aspectCode = 2, .displayWidth = 704}, {{"Resolution", kAbsent}, {"AspectRatio", kAbsent}}},
    };
    for (const auto& [sequence, video] : cases) EXPECT_TRUE(Gives({sequence.Units(), MpegGroup(0)}, kMpeg, video));
}

TEST(MpegVideo, TakesTheDurationFromTheTimeCodes) {
    // The filler spreads the groups and pictures out, so the end time has to be found far from the
    // sequence header.
    ByteVector bytes = Join({MpegSequence{}.Units(), Junk(5000), MpegGroup(2), MpegGroup(3, 5)});
    for (const uint32_t type : {1, 2, 3, 3, 2, 3, 3}) Append(bytes, Join({MpegPicture(type), Junk(50000)}));
    const Extracted file = Extract(bytes, kMpeg);
    // The bit rate is the whole file over the precise time: about 355,100 bytes * 8 / 60.4 s =
    // 47033.
    const Facts both = {{"DurationPrecise", "60.4"}, {"Duration", "60"}, {"BitRate", "47033"}};
    EXPECT_TRUE(Holds(file, both));
    EXPECT_TRUE(Holds(file.Stream(0), both));
    // The type reported is the extractor's own, not the "video/mpeg" that was passed in.
    EXPECT_TRUE(Holds(file, {{"MimeType", "video/mpv"}}));
}

TEST(H263, ReadsPlainAndCustomFormats) {
    // A 22-bit start code, the 8-bit temporal reference, five type bits and the 3-bit source
    // format.
    const auto plain = [](uint32_t format) { return BitWriter().Put(22, 0x20).Put(8, 0).Put(5, 0x10).Put(3, format); };
    // Format 7 announces an extended type, in which format 6 means a custom size. Width is stored
    // as 159 for (159 + 1) * 4 = 640 and height as a quarter. The flag cpm inserts two more bits
    // ahead of the size, which a parser must skip to stay aligned.
    const auto custom = [&](bool cpm, uint32_t aspectCode, uint32_t height) {
        BitWriter out = plain(7);
        out.Put(3, 1).Put(3, 6).Put(15, 8).Put(9, 1).Flag(cpm).Put(cpm ? 2 : 0, 0);
        // The last 16 bits are an explicit sample aspect of 3:2 and count only with aspect code
        // 15: 640 / 480 * 3/2 = 2.
        return out.Put(4, aspectCode).Put(9, 159).Flag(true).Put(9, height / 4).Put(16, 0x0302).Take();
    };
    // Format 3 is 352 x 288 with 12:11 samples: 352 / 288 * 12 / 11 = 1.33333.
    EXPECT_TRUE(Gives({plain(3).Take()}, kH263, {{"Resolution", "352 x 288"}, {"AspectRatio", "1.33333"}}));
    EXPECT_TRUE(Gives({custom(false, 2, 480)}, kH263, {{"Resolution", "640 x 480"}, {"AspectRatio", "1.45455"}}));
    EXPECT_TRUE(Gives({custom(true, 15, 480)}, kH263, {{"Resolution", "640 x 480"}, {"AspectRatio", "2"}}));
    // An aspect code outside the table is treated as square samples: 640 / 320 = 2.
    EXPECT_TRUE(Gives({custom(false, 6, 320)}, kH263, {{"AspectRatio", "2"}}));
    // Formats 0 and 6 are no plain sizes, 7 stops before its extension, and 1504 lines are too
    // many.
    for (const ByteVector& header : {plain(0).Take(), plain(6).Take(), plain(7).Take(), custom(false, 1, 1504)}) {
        EXPECT_TRUE(Gives({header}, kH263, kRefused));
    }
}

TEST(H264, TheFirstPicStructSetsTheFrameRate) {
    const ByteVector sps = AvcSps{.timeScale = 60, .picStruct = true}.Unit();
    // The denominator is the number of field times a picture lasts, so doubling gives 60 / 4 = 15
    // and tripling 60 / 6 = 10. One field or three set it to 1 or 3 while the frame rate stays 30.
    // The unassigned value 9 acts like 0.
    const std::tuple<uint32_t, const char*, const char*> cases[] = {{0, "30", "2"}, {1, "30", "1"}, {5, "30", "3"},
                                                                    {7, "15", "4"}, {8, "10", "6"}, {9, "30", "2"}};
    for (const auto& [picStruct, rate, denominator] : cases) {
        // Payload type 1, size 1, then the four bits. No delay fields come first because this SPS
        // carries no HRD parameters.
        const ByteVector sei = NalUnit("06", BitWriter().Put(16, 0x0101).Put(4, picStruct));
        EXPECT_TRUE(Gives({sps, sei, AvcPpsAndSlice()}, kH264,
                          {{"FrameRate", rate}, {"FramerateNumerater", "60"}, {"FramerateDonominator", denominator}}));
    }
    EXPECT_TRUE(Gives({AvcPpsAndSlice(), AvcSps{}.Unit(), AvcPpsAndSlice()}, kH264, {{"FrameRate", kAbsent}}));
    // 0xBA has its top bit set, which a NAL unit header never has, and this refuses the stream in
    // spite of its valid SPS.
    EXPECT_TRUE(Gives({sps, AvcPpsAndSlice(), Hex("00 00 01 BA")}, kH264, kRefused));
}

TEST(H265, ReportsColourAndThePlainAspect) {
    // Aspect 2 means 12:11 samples: 720 / 576 * 12 / 11 = 1.36364, whereas 17 is outside the table
    // and leaves 1.25. With chroma format 3 a crop unit is one line, so 600 units remove more than
    // the picture has; the size is then absent but the stream is still accepted.
    const std::pair<HevcSpsFields, Facts> cases[] = {
        {{.aspectIdc = 2, .transfer = 18}, {{"AspectRatio", "1.36364"}, {"HDR", "2"}, {"FrameRate", "50"}}},
        {{.aspectIdc = 17, .transfer = 14},
         {{"AspectRatio", "1.25"}, {"HDR", kAbsent}, {"TransferCharacteristics", "14"}}},
        {{.chromaFormat = 3, .cropBottom = 600}, {{"Resolution", kAbsent}, {"AspectRatio", kAbsent}}},
        {{.profile = 7}, kRefused},
    };
    for (const auto& [sps, video] : cases) EXPECT_TRUE(Gives({sps.Unit(), Hex("00 00 01 44 01")}, kH265, video));
}

TEST(Mpeg4Visual, ReadsARectangularLayer) {
    // The frame rate is resolution over increment, 32 / 2 = 16, and the increment takes as many
    // bits as values below the resolution need: 5 for 32, and still 1 for a resolution of 1. With
    // no increment there is no frame rate. Other shapes and a width of 32 are refused.
    const std::pair<Mpeg4Vol, Facts> cases[] = {
        {{.aspectCode = 2, .vbv = true}, {{"AspectRatio", "1.36364"}, {"FrameRate", "29.97"}}},
        {{.aspectCode = 0, .resolution = 32, .incrementBits = 5, .increment = 2},
         {{"AspectRatio", "1.25"}, {"FrameRate", "16"}}},
        {{.resolution = 1, .incrementBits = 1, .increment = 1}, {{"FrameRate", "1"}}},
        {{.incrementBits = 0}, {{"Resolution", "720 x 576"}, {"FrameRate", kAbsent}}},
        {{.shape = 1}, kRefused},
        {{.width = 32}, kRefused},
    };
    for (const auto& [layer, video] : cases) EXPECT_TRUE(Gives({layer.Units(), Hex("00 00 01 B6")}, kMpeg4, video));
    // The picture's start code has to follow the layer closely.
    EXPECT_TRUE(Gives({Mpeg4Vol{}.Units(), Junk(1024), Hex("00 00 01 B6")}, kMpeg4, kRefused));
    EXPECT_TRUE(Gives({Mpeg4Vol{}.Units(), Hex("00 00 01 E0")}, kMpeg4, kRefused));
}

TEST(Vc1, PrefersTheEntryPointsSize) {
    // Writes the frame rate as a pair of codes, where the false flag selects this form over an
    // explicit rate.
    const auto codes = [](uint32_t n, uint32_t d) {
        return [=](BitWriter& out) { out.Flag(false).Put(8, n).Put(4, d); };
    };
    const Vc1Sequence sequence{.frameRate = codes(9, 2), .hrd = true};
    const ByteVector frame = Hex("00 00 01 0D C5");
    // With no entry point the display size is reported.
    EXPECT_TRUE(Gives({sequence.Unit(), frame}, kVc1, {{"Resolution", "1440 x 810"}, {"FrameRate", "29.97"}}));
    EXPECT_TRUE(Gives({sequence.Unit(), sequence.EntryPoint()}, kVc1, {{"Resolution", "1920 x 1080"}}));
    // An entry point can carry its own size, stored as half the width minus one: (639 + 1) * 2 =
    // 1280.
    EXPECT_TRUE(Gives({sequence.Unit(), sequence.EntryPoint(639)}, kVc1, {{"Resolution", "1280 x 720"}}));
    // Neither a display size nor an entry point is there, so the resolution is left out rather
    // than taken from the sequence.
    EXPECT_TRUE(Gives({Vc1Sequence{.display = false}.Unit(), frame}, kVc1, {{"Resolution", kAbsent}}));
    EXPECT_TRUE(Gives({Vc1Sequence{.aspectCode = 14}.Unit(), frame}, kVc1, kRefused));
    EXPECT_TRUE(Gives({Vc1Sequence{.frameRate = codes(0, 1)}.Unit(), frame}, kVc1, kRefused));

    // Some filler may come before the sequence header, but 256 KiB is too much.
    EXPECT_TRUE(Gives({Junk(1018), sequence.Unit(), frame}, kVc1, {{"AspectRatio", "1.77778"}}));
    EXPECT_TRUE(Gives({Junk(256 * KiB), sequence.Unit(), frame}, kVc1, kRefused));
}

// Builds a frame that is empty but for the packs a parser reads, with the same values repeated in
// each sequence. The first half of the sequences carries the first sound block and the second half
// the other: with 12 sequences, 2 * 5 / 12 is 0 and 2 * 6 / 12 is 1.
ByteVector DvFrame(DvSystem system, const DvFrameInfo& info) {
    ByteVector frame(DvFrameSize(system));
    // The top bit of this byte tells a 625-line frame from a 525-line one.
    frame[3] = system == DvSystem::Lines625 ? 0x80 : 0;
    const size_t sequences = frame.size() / kDvSequenceSize;
    for (size_t i = 0; i < sequences; ++i) {
        const auto put = [&](uint8_t id, size_t even, size_t odd, uint64_t payload) {
            // A pack is five bytes, its id first and then four payload bytes in little-endian
            // order, at a place that depends on whether the sequence number is even or odd.
            StoreLe(MutableBytes(frame).subspan(i * kDvSequenceSize + (i % 2 ? odd : even), 5), payload << 8 | id);
        };
        put(0x50, 4323, 483, info.audio[2 * i / sequences].source);
        put(0x51, 5603, 1763, info.audio[2 * i / sequences].control);
        put(0x60, 448, 243, info.video.source);
        put(0x61, 453, 248, info.video.control);
    }
    return frame;
}

TEST(Dv, SharesTheBitRateBetweenPictureAndSound) {
    const ByteVector frame = DvFrame(DvSystem::Lines625, {.audio = {{0, 0}, {0x100, 0}}, .video = {1 << 21, 0x10700}});
    const Extracted file = Extract(Join({frame, frame, Junk(10)}), kDv);
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", "DV"}, {"DurationPrecise", "0.0800001"}, {"Duration", "0"}}));
    ASSERT_EQ(file.StreamCount(), 2u);
    // Two frames last 0.08 s. Of the 28,800,000 bit/s that 144,000 bytes at 25 frames give, the
    // sound takes 48,000 * 16 * 2 = 1,536,000 and the picture keeps the rest.
    EXPECT_TRUE(
        Holds(file.Stream(0), {{"Resolution", "720 x 576"}, {"AspectRatio", "1.77778"}, {"BitRate", "27264000"}}));
    EXPECT_TRUE(Holds(file.Stream(1), {{"NumberOfChannels", "2"}, {"BitRate", "1536000"}, {"Duration", kAbsent}}));
    // A frame that begins one byte late is refused, as is filler longer than a frame.
    EXPECT_TRUE(Gives({Slice(frame, 1)}, kDv, kRefused));
    EXPECT_TRUE(Gives({Junk(150000)}, kDv, kRefused));
}

TEST(Dv, DropsPacksOnWhichTheSequencesDisagree) {
    const DvPacks twoMono{0x11002200, 0};
    ByteVector frame = DvFrame(DvSystem::Lines525, {.audio = {twoMono, twoMono}, .video = {0, 0}});
    // Sequence 9 is odd, so byte 244 is the first payload byte of its video source pack at 243.
    // That pack now differs from the other nine.
    frame[9 * kDvSequenceSize + 244] = 1;
    const Extracted file = Extract(frame, kDv);
    // Two mono channels in each half make four sound streams; the picture has lost its pack and
    // adds none.
    ASSERT_EQ(file.StreamCount(), 4u);
    EXPECT_TRUE(Holds(file.Stream(3), {{"OriginalStreamNumber", "4"}, {"SampleSize", "12"}, {"BitRate", "384000"}}));
}

TEST(Dv, DescribesAContainersHeaderRecord) {
    // The halves differ in quantisation.
    const DvFrameInfo info = ParseDvHeaderRecord(Hex("00000000 00000000 00010001 00000000 00002000 00000000"));
    const Description file = Description::Create();
    // The system given here overrides the record, whose picture is marked as 625 lines; the second
    // call passes none and reports 25 frames per second.
    SetDvStreamProperties(info, false, 9.6, file, DvSystem::Lines525);
    SetDvStreamProperties(info, true, 9.6, file);
    ASSERT_EQ(file.StreamCount(), 3u);
    // With no sample size the sound has no bit rate to subtract, so the picture gets the full
    // 120,000 * 8 * 29.97.
    EXPECT_TRUE(Holds(file.Stream(0), {{"FrameRate", "29.97"}, {"BitRate", "28771200"}, {"Duration", "10"}}));
    EXPECT_TRUE(Holds(file.Stream(1), {{"SamplingRate", "48000"}, {"SampleSize", kAbsent}, {"BitRate", kAbsent}}));
    EXPECT_TRUE(Holds(file.Stream(2), {{"FrameRate", "25"}, {"AspectRatio", "1.33333"}}));
}

}  // namespace
}  // namespace KvMetaData::Testing

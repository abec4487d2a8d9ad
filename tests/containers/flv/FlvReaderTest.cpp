/*
 * Checks the FLV reader from whole files down to single codec headers, with input built in memory.
 * Most file tests build bytes with FlvBuilder, run the reader through OpenedFlv and compare the
 * status or summary; some then go on with the same context to read tags or ask for the duration.
 * The AMF0 tests skip the file and pass a script tag's data straight to FlvOnScriptTag. Times are
 * in units of 100 ns, while the builder takes milliseconds.
 */
#include "containers/flv/FlvReader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "containers/MemorySource.h"
#include "containers/flv/Amf0.h"
#include "containers/flv/FlvAudio.h"
#include "containers/flv/FlvBuilder.h"
#include "containers/flv/FlvVideo.h"

namespace KvMetaData::Testing {
namespace {

constexpr uint64_t kMillisecond = 10'000;

// Members are initialised in the order they are declared, so source and context must stay ahead of
// status, whose initialiser runs the reader on both, and summary must come last to see the result.
struct OpenedFlv {
    explicit OpenedFlv(ByteVector file, const FlvHandlers& handlers = {})
        : source(std::move(file)), status(FlvRun(context, source, handlers)), summary(FlvGetSummary(context)) {}

    MemorySource source;
    FlvContext context;
    FlvStatus status;
    FlvSummary summary;
};

struct PayloadLog final : FlvPacketHandler {
    bool OnPacket(const FlvTagInfo& tag, Bytes payload) override {
        // The payload is stored before goOn is returned, so a read that the handler stops still
        // shows up in the log.
        payloads.push_back(ToVector(payload));
        lastTime = tag.PresentationTime();
        return goOn;
    }

    std::vector<ByteVector> payloads;
    uint64_t lastTime = 0;
    bool goOn = true;
};

TEST(FlvReader, RefusesWhatIsNoFlvOrHasNoStream) {
    FlvBuilder lateStream;
    // Eight rounds of four tags without a usable frame make 32, so the MP3 frame added below is
    // tag 33, one too late to be found.
    for (int i = 0; i < 8; ++i) lateStream.Video(0, "52 00").Tag(0x28, 0, Hex("2A 00")).Audio(0, "").Metadata({});
    // The header size of 10 is acceptable in itself, but the file ends after 9 bytes, hence
    // ReadFailed and not NotFlv. The last two files have frames without a sequence header, and a
    // sequence header without frames.
    const std::pair<ByteVector, FlvStatus> cases[] = {
        {Raw("FL"), FlvStatus::ReadFailed},
        {Hex("464C5602 05 00000009"), FlvStatus::NotFlv},
        {Hex("464C5601 05 00000008"), FlvStatus::NotFlv},
        {Hex("464C5601 05 0000000A"), FlvStatus::ReadFailed},
        {lateStream.Audio(0, "2A 00").File(), FlvStatus::NoStream},
        {FlvBuilder().Video(0, "17 01 000000 AA").Audio(0, "AF 01 AA").File(), FlvStatus::NoStream},
        {FlvBuilder().Audio(0, "AF 00 1210").File(), FlvStatus::NoStream},
    };
    for (const auto& [file, status] : cases) EXPECT_EQ(OpenedFlv(file).status, status) << file.size();
}

TEST(FlvReader, DoesNotCountAnXmpPacketAmongTheTagsItLooksAt) {
    const ByteVector xmp = Join({Hex("02 0009"), Raw("onXMPData"), Hex("08 00000000 000009")});
    const ByteVector metadata = FlvBuilder::OnMetaData({});
    const auto statusWithFrameAsTag32 = [](std::initializer_list<ByteVector> scripts) {
        FlvBuilder file;
        for (const ByteVector& script : scripts) file.Tag(18, 0, script);
        // With 31 fillers the MP3 frame is tag 32, the last one looked at. One script tag before
        // them pushes it to 33 unless that tag is left out of the count, which holds for a single
        // XMP packet but not for a second.
        for (int i = 0; i < 31; ++i) file.Tag(0x28, 0, Hex("2A 00"));
        return OpenedFlv(file.Audio(0, "2A 00").File()).status;
    };
    EXPECT_EQ(statusWithFrameAsTag32({}), FlvStatus::Ok);
    EXPECT_EQ(statusWithFrameAsTag32({xmp}), FlvStatus::Ok);
    EXPECT_EQ(statusWithFrameAsTag32({metadata}), FlvStatus::NoStream);
    EXPECT_EQ(statusWithFrameAsTag32({xmp, xmp}), FlvStatus::NoStream);
}

TEST(FlvReader, HandsOverPayloadsWithoutTheirCodecFields) {
    FlvBuilder file;
    // MP3 has one byte before its payload and AAC two. VP6 (14) has an extra adjustment byte; VP6
    // with alpha (15) also has a 24-bit offset to the alpha data, here 1, so only 04 is handed
    // over and FF is dropped.
    file.Audio(0, "2A 01").Audio(0, "AF 01 02").Video(0, "14 00 03").Video(0, "15 00 000001 04 FF");
    // None of these may reach the handler: their codec fields are cut short, the alpha offset of 2
    // points past the single byte left, or the frame type is 5, a command and no picture.
    file.Audio(0, "AF").Video(0, "17 01 00").Video(0, "14").Video(0, "15 00 000002 FF").Video(0, "57 FF");
    file.Video(0x01000000, "27 01 000028 05").Video(0, "12 FF FF");
    ByteVector cut = file.File();
    // Takes the last PreviousTagSize (4 bytes) and one byte of the last tag's data, so that tag
    // cannot be read in full.
    cut.resize(cut.size() - 5);

    PayloadLog log;
    OpenedFlv flv(cut, {.video = &log, .audio = &log});
    log.goOn = false;
    EXPECT_EQ(FlvReadTag(flv.context, nullptr, true), FlvStatus::StoppedByHandler);
    log.goOn = true;
    while (FlvReadTag(flv.context, nullptr, true) == FlvStatus::Ok) {
    }
    EXPECT_EQ(FlvReadTag(flv.context, nullptr, true), FlvStatus::ReadFailed);
    // The file holds payload 1 once but the log has it twice, as the tag is delivered a second
    // time around the stopped read.
    EXPECT_EQ(log.payloads, (std::vector<ByteVector>{{1}, {1}, {2}, {3}, {4}, {5}}));
    // The time needs the extended timestamp byte (0x01000000 ms) as well as the tag's composition
    // offset, 0x28 = 40 ms.
    EXPECT_EQ(log.lastTime, (0x01000000 + 40) * kMillisecond);
}

TEST(FlvReader, FindsStreamsBehindEmptyPayloads) {
    FlvBuilder file;
    // The empty sequence headers must not settle anything; the later ones do. 1190 is AAC-LC with
    // rate index 3, 48000 Hz, and two channels.
    file.Audio(0, "AF 00").Video(0, "17 00 000000").Audio(0, "AF 00 1190").Tag(9, 0, AvcSequenceHeader());
    const OpenedFlv flv(file.Audio(0, "AF 01").Video(0, "17 01 000000 AA").File());
    EXPECT_TRUE(flv.summary.video.found && flv.summary.audio.found);
    EXPECT_EQ(flv.summary.audio.sound.samplingRate, 48000u);
    EXPECT_EQ(flv.summary.video.picture.height, 1080);
}

TEST(FlvReader, EstimatesTheDataRateOfPcmOnly) {
    const auto rateOf = [](std::string_view audio) {
        FlvBuilder file;
        file.Metadata({AmfNumber("audiosamplerate", 44100), AmfNumber("audiosamplesize", 16)}).Audio(0, audio);
        return OpenedFlv(file.File()).summary.audio.dataRate;
    };
    // 0E is mono PCM: 44100 x 16 x 1 = 705600. 3F is stereo and gives twice that. 2F is MP3, whose
    // rate does not follow from the sample format.
    EXPECT_EQ(rateOf("0E 00"), 705600);
    EXPECT_EQ(rateOf("3F 00"), 1411200);
    EXPECT_EQ(rateOf("2F 00"), std::nullopt);
}

TEST(FlvVideo, PeeksAtPictureSizes) {
    const auto sorenson = [](uint32_t code, unsigned bits, uint32_t width, uint32_t height) {
        // The 30 bits stand for start code, version and temporal reference. Code 0 is followed by
        // 8-bit sizes and code 1 by 16-bit ones; code 6 is a fixed size and 7 gives none.
        return PeekSorensonPictureSize(BitWriter().Put(30, 0).Put(3, code).Put(bits, width).Put(bits, height).Take());
    };
    // VP6 stores rows before columns, in blocks of 16: 0x28 x 16 = 640 and 0x17 x 16 = 368. The
    // adjustment 0x28 takes 2 off the width and 8 off the height. FFFF is an offset to step over,
    // present if the first byte's low bit is set or bits 0x06 of the second are clear.
    const std::pair<FlvPictureSize, std::pair<int, int>> cases[] = {
        {sorenson(0, 8, 200, 100), {200, 100}},
        {sorenson(1, 16, 640, 361), {640, 361}},
        {sorenson(6, 0, 0, 0), {160, 120}},
        {sorenson(7, 16, 1, 1), {0, 0}},
        {PeekVp6PictureSize(Hex("00 46 17 28"), 0x28), {638, 360}},
        {PeekVp6PictureSize(Hex("01 46 FFFF 17 28"), 0), {640, 368}},
        {PeekVp6PictureSize(Hex("00 40 FFFF 17 28"), 0), {640, 368}},
    };
    for (const auto& [size, expected] : cases) EXPECT_EQ(std::pair(size.width, size.height), expected);
}

TEST(FlvVideo, StreamTimingOnlyCorrectsAStatedFrameRate) {
    const auto open = [](Bytes member) {
        FlvBuilder file;
        file.Metadata({member}).Tag(9, 0, AvcSequenceHeader()).Video(0, "17 01 000000 AA").Video(50, "27 01 000000 AA");
        return OpenedFlv(file.File()).summary.video.frameDuration;
    };
    // The stated 25 would give 400000, but the sequence header's 30000/1001 replaces it. A stated
    // 0 counts as nothing stated, and then the 50 ms between the two frames decide.
    EXPECT_EQ(open(AmfNumber("framerate", 25)), 333666u);
    EXPECT_EQ(open(AmfNumber("framerate", 0)), 50 * kMillisecond);
}

TEST(FlvVideo, ADamagedSequenceHeaderLeavesAStreamWithoutASize) {
    const ByteVector good = AvcSequenceHeader();
    // In turn: a crop of 545 x 2 = 1090 rows from 1088, a record without its final count byte, a
    // parameter set of length 0, and one that ends just before the width.
    const ByteVector headers[] = {
        AvcSequenceHeader(545),
        ToVector(Slice(good, 0, good.size() - 1)),
        Hex("17 00 000000  01 4D 00 28 FF E1 0000 01 0001 68"),
        Hex("17 00 000000  01 4D 00 28 FF E1 0005 67 4D 00 28 DA 00"),
    };
    for (const ByteVector& header : headers) {
        const OpenedFlv flv(FlvBuilder().Tag(9, 0, header).Video(0, "17 01 000000 AA").File());
        EXPECT_TRUE(flv.summary.video.found);
        EXPECT_EQ(flv.summary.video.picture.width, 0);
    }
}

TEST(FlvAudio, ReportsAacAsADecoderWould) {
    using enum AacConfigResult;
    BitWriter program;  // a centre, a front pair and an LFE
    // Channel configuration 0 means that a program config element follows. It lists two front
    // elements, one single and one pair, and one LFE: 1 + 2 + 1 = 4 channels.
    program.Put(16, 0x1180).Put(10, 0).Put(4, 2).Put(8, 0).Put(2, 1).Put(10, 0).Put(5, 0).Put(5, 0x10).Put(4, 0);
    // Rows that fail leave out rate and channels, so both must stay 0 there. 1388 codes 22050 Hz,
    // reported doubled since SBR may be present without being signalled; 56E500 behind it says
    // there is none, so 22050 stands. EB0988 signals parametric stereo over one channel and
    // reports 0 channels, leaving the number open.
    const struct {
        ByteVector bytes;
        AacConfigResult result;
        uint32_t rate, channels;
    } cases[] = {
        {Hex("1210"), Ok, 44100, 2},        {Hex("1388"), Ok, 44100, 1},        {Hex("1388 56E500"), Ok, 22050, 1},
        {Hex("1310 56E598"), Ok, 48000, 2}, {Hex("2B1188"), Ok, 48000, 2},      {Hex("11B8"), Ok, 48000, 8},
        {program.Take(), Ok, 48000, 4},     {Hex("EB0988"), Ok, 48000, 0},      {Hex("1A10"), UnsupportedObjectType},
        {Hex("1610"), NoSamplingRate},      {Hex("1240"), UnsupportedChannels}, {Hex("2B11A0"), NotGeneralAudio},
        {Hex("8A1040"), ErrorProtected},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        AacAudioSpecificConfig config;
        EXPECT_EQ(AacParseAudioSpecificConfig(row.bytes, config), row.result);
        EXPECT_EQ(std::pair(config.samplingFrequency, config.channels), std::pair(row.rate, row.channels));
    }
}

// The sound-type flag of every tag says stereo; it counts only where the configuration does not.
TEST(FlvAudio, TakesTheChannelsFromTheSequenceHeader) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"1208", 1}, {"11B0", 6}, {"1308 56E59D4880", 2},  // parametric stereo
    };
    for (const auto& [config, channels] : cases) {
        FlvBuilder file;
        file.Audio(0, std::string("AF 00 ") + config).Audio(0, "AF 01 AA");
        EXPECT_EQ(OpenedFlv(file.File()).summary.audio.sound.channels, channels) << config;
    }
}

std::string ReportedMembers(std::initializer_list<Bytes> members) {
    std::string log;
    FlvContext context;
    // A missing path is logged as "-", which sets the outermost value apart from its members.
    context.handlers.metadata = [&log](Amf0Path path, std::string_view name, Bytes) {
        log.append(path.value_or("-")).append(":").append(name).append(" ");
    };
    FlvOnScriptTag(context, FlvBuilder::OnMetaData(members));
    return log;
}

TEST(Amf0, ReportsMembersDepthFirstWithTheirPaths) {
    const ByteVector object = Join({Hex("03"), AmfMember("in", Hex("05")), Hex("000009")});
    // Six unnamed values of different types in one array. They are not reported, but each must be
    // skipped by its exact length, or "list" behind them would be misread.
    const ByteVector scalars =
        Hex("0A 00000006  01 01  07 0001  0B 00000000000000000000  0C 00000001 41  04 0001 41  06");
    EXPECT_EQ(ReportedMembers({AmfMember("all", scalars), AmfMember("list", Join({Hex("0A 00000001"), object}))}),
              "onMetaData:all onMetaData->list:in onMetaData:list -:onMetaData ");
}

TEST(Amf0, StopsAtDamageAndKeepsWhatCameBefore) {
    ByteWriter deep;
    // Each array holds just the next one, so a parser that recurses without a depth limit would
    // run out of stack.
    for (int i = 0; i < 100'000; ++i) deep.U8(10).U32Be(1);
    // The last case has names of 79 and 27 characters, which with "onMetaData" and two arrows make
    // a path of 120. After each damaged member neither "z" nor the enclosing onMetaData may be
    // reported.
    const ByteVector damaged[] = {
        AmfNumber(std::string(80, 'n'), 1),
        AmfMember("deep", deep.View()),
        AmfMember("long", Hex("0C FFFFFFFF")),
        AmfMember(std::string(79, 'a'), Join({Hex("03"), AmfMember(std::string(27, 'b'), Hex("03 000009"))})),
    };
    for (const ByteVector& member : damaged) {
        EXPECT_EQ(ReportedMembers({AmfNumber("a", 1), member, AmfNumber("z", 1)}), "onMetaData:a ");
    }
    // The count promises 4294967295 elements with only a few bytes behind it, so it must not drive
    // a loop or an allocation. The member itself is still reported.
    EXPECT_EQ(ReportedMembers({AmfMember("endless", Hex("0A FFFFFFFF 11"))}), "onMetaData:endless ");
}

TEST(Amf0, IgnoresNumbersThatDoNotFit) {
    FlvContext context;
    // Each bad number follows a good one of the same name where there is one, to show that it does
    // not overwrite it. 10'000'000 / 29.97 gives 333667, and 781.25 kbit/s gives 781250.
    FlvOnScriptTag(context,
                   FlvBuilder::OnMetaData({AmfNumber("framerate", 29.97), AmfNumber("framerate", INFINITY),
                                           AmfNumber("framerate", 1e-300), AmfNumber("audiodatarate", NAN),
                                           AmfNumber("videodatarate", 781.25), AmfNumber("videodatarate", 1e12)}));
    EXPECT_EQ(context.metadata.frameDuration, 333667u);
    EXPECT_EQ(context.video.dataRate, 781250);
    EXPECT_EQ(context.audio.dataRate, std::nullopt);
}

/// Frames 40 ms apart from 10 s on, full of bytes that look like the start of a tag.
FlvBuilder Frames(uint32_t count, size_t frameSize, uint32_t sizeBias = 11) {
    // Every 16 bytes this imitates a video tag with one byte of data. Only the size field behind
    // it, 0 where a real tag has its length, gives the imitation away. Frames are filled up to a
    // multiple of 16, so 100 becomes 112.
    ByteWriter frame;
    while (frame.Size() < frameSize) frame.Put(Hex("23 00000000 09 000001 00000000 000000"));
    FlvBuilder file(sizeBias);
    for (uint32_t i = 0; i < count; ++i) file.Tag(9, 10'000 + 40 * i, frame.View());
    return file;
}

TEST(FlvTiming, TakesTheDurationFromTheLastTags) {
    // The duration runs from time 0 to the end of the last frame: two frames give 10'040 + 40 =
    // 10'080. The size bias of 0 covers files whose PreviousTagSize leaves out the 11 header
    // bytes. In the last case a closing tag at time 0 must not pull the duration back.
    const std::pair<FlvBuilder, uint64_t> cases[] = {
        {Frames(2, 100), 10'080},
        {Frames(50, 3000, 0), 12'000},
        {Frames(3, 100 * KiB), 10'120},  // found by the backward search
        {Frames(3, 200 * KiB), 0},       // beyond its reach
        {Frames(1, 70 * KiB), 0},        // it meets the start of the file
        {Frames(3, 100).Video(0, "23"), 10'120},
    };
    for (const auto& [file, milliseconds] : cases) {
        OpenedFlv flv(file.File());
        ASSERT_EQ(flv.status, FlvStatus::Ok);
        EXPECT_EQ(FlvGetDuration(flv.context), milliseconds * kMillisecond) << flv.source.bytes.size();
    }
}

TEST(FlvTiming, FollowsAGrowingFileWithoutWalkingIt) {
    OpenedFlv flv(Frames(100, 3000).File());
    flv.source.bytes = Frames(300, 3000).File();
    // A last scan in the future makes a new one not yet due, so the old end, 13'960 + 40, still
    // stands although the file has grown.
    flv.context.timeOfLastScan += std::chrono::hours(1);
    EXPECT_EQ(FlvGetDuration(flv.context), 14'000 * kMillisecond);
    // Now the last scan is an hour old, and the next call finds the new end, 21'960 + 40.
    flv.context.timeOfLastScan -= std::chrono::hours(2);
    EXPECT_EQ(FlvGetDuration(flv.context), 22'000 * kMillisecond);
    // The grown file has 300 x 3023 bytes, about 885 KiB, so walking all its tags' data would
    // break this limit.
    EXPECT_LT(flv.source.bytesRead, 140 * KiB);
}

}  // namespace
}  // namespace KvMetaData::Testing

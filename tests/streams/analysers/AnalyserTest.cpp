/*
 * Drives the elementary-stream analyser with encoded sample files and with headers built field by
 * field, and compares what it reports with expected text. Analyse feeds a new analyser piece by
 * piece until it locks and then fetches the stream info and extra data; a lock has to come first,
 * as without one there is no info to fetch. Summary flattens that info into one line, so that a
 * table row can hold a whole expectation as a string. The last tests go below the analyser, to a
 * single parser, the frame splitter and the LPCM header parsers.
 */
#include "streams/analysers/Analyser.h"

#include <gtest/gtest.h>

#include "streams/VideoUnits.h"
#include "streams/analysers/FrameSplitter.h"
#include "streams/analysers/LpcmHeaders.h"
#include "streams/analysers/Parser.h"

namespace KvMetaData::Testing {
namespace {

using Kind = EsAnalyzerKind;

constexpr uint32_t kMaxBytes = 2 * MiB;

struct Analysis {
    EsStreamInfo info;
    ByteVector extraData;

    // The format is cast so that it prints as a number, which leads the expected strings. Crop,
    // aspect ratio and frame rate follow for video alone, so audio rows end with the level.
    std::string Summary() const {
        std::ostringstream text;
        text << uint32_t(info.format) << ": " << info.widthOrSamplingRate << "x" << info.heightOrChannels << ", "
             << info.bitRate << " kbit/s, " << info.profile << "@" << info.level;
        if (info.mediaKind == EsMediaKind::Video) {
            text << ", crop " << info.cropRight << "/" << info.cropBottom
                 << (info.aspectKind == EsAspectKind::Sample ? ", SAR " : ", DAR ") << info.aspectX << ":"
                 << info.aspectY << ", " << info.frameRateNumerator << "/" << info.frameRateDenominator;
        }
        return text.str();
    }
};

// Feeding stops at the first lock, so bytes behind it have no influence on the result. A feed
// error and a stream that ends without a lock both come back as nullopt; a caller that needs to
// tell them apart cannot do so here.
std::optional<Analysis> Analyse(Kind kind, Bytes stream, size_t pieceSize = 184) {
    const EsAnalyzerPtr analyzer = EsAnalyzerCreate({.kind = kind, .maxBufferedBytes = kMaxBytes});
    bool locked = false;
    for (size_t at = 0; at < stream.size() && !locked; at += pieceSize) {
        if (EsAnalyzerFeed(*analyzer, Slice(stream, at, pieceSize), &locked) != EsOk) return std::nullopt;
    }
    Analysis analysis;
    uint32_t size = 0;
    // Asking for the size has to succeed exactly when the feed has reported a lock.
    EXPECT_EQ(EsAnalyzerGetInfoSize(*analyzer, size) == EsOk, locked);
    if (EsAnalyzerGetInfo(*analyzer, analysis.info, analysis.extraData) != EsOk) return std::nullopt;
    // The size covers 76 fixed bytes plus the extra data, so 20 bytes of headers would make it 96.
    EXPECT_EQ(size, 76 + analysis.info.extraDataSize);
    return analysis;
}

// The bytes appended to the units begin another start code. A unit ends where the next one begins,
// so without them the last unit under test would stay incomplete and could not contribute to a
// lock.
std::string SummaryOf(Kind kind, std::initializer_list<Bytes> units) {
    const auto analysis = Analyse(kind, Join({Join(units), Hex("00 00 01 01 FF FF")}));
    return analysis ? analysis->Summary() : "no lock";
}

// Each row lists the specific kind first and, where there is one, the general kind last. The
// damage test takes kinds.back(), so a row needs at least one kind.
const struct {
    const char* file;
    std::vector<Kind> kinds;
    const char* summary;
} kEncodedStreams[] = {
    {"clip.m1v", {Kind::Mpeg12Video, Kind::AnyVideo}, "1: 176x128, 104857 kbit/s, 0@0, crop 0/8, SAR 1:1, 25/1"},
    {"clip.m2v", {Kind::Mpeg12Video, Kind::AnyVideo}, "2: 176x128, 104857 kbit/s, 4@8, crop 0/8, DAR 16:9, 25/1"},
    {"clip.m4v", {Kind::Mpeg4Visual, Kind::AnyVideo}, "3: 176x120, 0 kbit/s, 1@0, crop 0/0, SAR 1:1, 25/1"},
    {"clip.h264", {Kind::Avc, Kind::AnyVideo}, "4: 176x128, 200 kbit/s, 100@11, crop 0/8, SAR 4:3, 50/2"},
    {"clip.h265", {Kind::Hevc, Kind::AnyVideo}, "6: 176x128, 320 kbit/s, 2@60, crop 0/4, SAR 31:30, 25/1"},
    {"vbr.mp3", {Kind::MpegAudio, Kind::AnyAudio}, "512: 48000x2, 128 kbit/s, 0@3"},
    {"tone.mp2", {Kind::MpegAudio, Kind::AnyAudio}, "513: 24000x1, 32 kbit/s, 0@2"},
    {"tone.aac", {Kind::AacAdts, Kind::AnyAudio}, "516: 48000x2, 640 kbit/s, 0@0"},
    {"tone.latm", {Kind::AacLatm, Kind::AnyAudio}, "517: 48000x2, 36 kbit/s, 0@0"},
    {"tone.ac3", {Kind::Ac3}, "518: 48000x6, 128 kbit/s, 0@0"},
    {"tone.eac3", {Kind::Ac3}, "518: 48000x2, 96 kbit/s, 0@0"},
    {"tone.dts", {Kind::Dts}, "519: 48000x2, 384 kbit/s, 0@0"},
};

TEST(Analyser, RecognisesEncodedStreamsHoweverTheyArrive) {
    for (const auto& [file, kinds, summary] : kEncodedStreams) {
        // Three junk bytes in front keep the first header from lying at offset 0, so the analyser
        // has to search for it. Pieces of one byte then split every header, while 65536 delivers
        // much at once.
        const ByteVector stream = Join({Hex("12 34 56"), DataFile(std::string("elementary/") + file)});
        for (const Kind kind : kinds) {
            for (const size_t pieceSize : {1, 184, 65536}) {
                const auto analysis = Analyse(kind, stream, pieceSize);
                ASSERT_TRUE(analysis) << file << " in pieces of " << pieceSize;
                EXPECT_EQ(analysis->Summary(), summary) << file;
            }
        }
    }
}

TEST(Analyser, SurvivesEveryDamagedHeaderByte) {
    for (const auto& [file, kinds, summary] : kEncodedStreams) {
        const ByteVector stream = DataFile(std::string("elementary/") + file);
        // The loop writes to the first 100 bytes without checking the size, so each sample file
        // must be at least that long.
        for (size_t at = 0; at < 100; ++at) {
            ByteVector damaged = stream;
            // Odd offsets are zeroed and even ones inverted, which gives both cleared fields and
            // impossible values. Locking on a later intact header is as acceptable as no lock;
            // what counts is that no absurd width or sampling rate comes out.
            damaged[at] = at % 2 ? 0 : ~damaged[at];
            const auto analysis = Analyse(kinds.back(), damaged);
            EXPECT_TRUE(!analysis || analysis->info.widthOrSamplingRate <= 96000) << file << " at " << at;
        }
    }
}

TEST(Analyser, KeepsTheHeadersAsExtraData) {
    // A picture precedes the sequence headers and a group follows them. The extra data must equal
    // the sequence units alone, so neither neighbour may leak into it.
    const ByteVector mpeg2 = MpegSequence{.matrices = true, .displayWidth = 720}.Units();
    EXPECT_EQ(Analyse(Kind::Mpeg12Video, Join({MpegPicture(2), mpeg2, MpegGroup(0), MpegPicture(1)}))->extraData,
              mpeg2);

    // User data stands behind two different headers, and both copies must survive in the extra
    // data, in their places. The pictures that follow must stay out of it.
    const ByteVector userData = Join({Hex("00 00 01 B2"), Raw("made by hand")});
    const ByteVector mpeg4 =
        Join({Hex("00 00 01 B0 01"), userData, Hex("00 00 01 B5 09"), userData, Mpeg4Vol{}.Units()});
    const ByteVector vop = Hex("00 00 01 B6 10");
    EXPECT_EQ(Analyse(Kind::Mpeg4Visual, Join({mpeg4, vop, vop, vop, vop}))->extraData, mpeg4);
}

TEST(Analyser, Mpeg12Video) {
    // Worked values: SAR 2000:1347 is the inverse of the MPEG-1 ratio 0.6735. A display width of
    // 704 turns 4:3 into (4 x 576) : (3 x 704) = 12:11. A width of 4100 is coded as 4112, the next
    // multiple of 16, with 12 cropped. A bit rate extension of 1 adds 2^18 units of 400 bit/s, so
    // 1000 becomes 105857 kbit/s.
    const std::pair<MpegSequence, const char*> cases[] = {
        {{.aspectCode = 2, .mpeg2 = false}, "1: 720x576, 1000 kbit/s, 0@0, crop 0/0, SAR 2000:1347, 25/1"},
        {{.aspectCode = 8, .mpeg2 = false}, "1: 720x576, 1000 kbit/s, 0@0, crop 0/0, DAR 4:3, 25/1"},
        {{.aspectCode = 2, .frameRateN = 1, .displayWidth = 540},
         "2: 720x576, 1000 kbit/s, 4@8, crop 0/0, DAR 4:3, 50/1"},
        {{.aspectCode = 2, .displayWidth = 704}, "2: 720x576, 1000 kbit/s, 4@8, crop 0/0, SAR 12:11, 25/1"},
        {{.width = 4100, .bitRateExtension = 1}, "2: 4112x576, 105857 kbit/s, 4@8, crop 12/0, SAR 1:1, 25/1"},
    };
    for (const auto& [sequence, summary] : cases) {
        EXPECT_EQ(SummaryOf(Kind::Mpeg12Video, {sequence.Units(), MpegGroup(0)}), summary);
    }
    const ByteVector mpeg1 = MpegSequence{.mpeg2 = false}.Units();
    // One stray byte behind the sequence header is enough to have it refused.
    EXPECT_EQ(SummaryOf(Kind::Mpeg12Video, {mpeg1, Hex("01"), MpegGroup(0)}), "no lock");
    const ByteVector mpeg2 = MpegSequence{}.Units();
    // The slice drops as many bytes as an MPEG-1 header has, so the stream opens with what follows
    // the sequence header. That start must be passed over, and the complete headers behind it must
    // still give MPEG-2, format 2.
    EXPECT_EQ(SummaryOf(Kind::Mpeg12Video, {Slice(mpeg2, mpeg1.size()), mpeg2, MpegGroup(0)}).front(), '2');
}

TEST(Analyser, Avc) {
    // The bit rates are the limits of the levels: 50000 x 1.5 = 75000 for profile 100 at level
    // 4.1, and 10000 x 1.2 = 12000 for profile 66 at level 3. Aspect index 17 lies one past the
    // table in the standard and reads as square. 50/2 is the time scale over two ticks per frame,
    // thus 25 frames a second.
    const std::pair<AvcSps, const char*> cases[] = {
        {{.profile = 100, .cropBottom = 4, .timeScale = 50},
         "4: 1920x1088, 75000 kbit/s, 100@41, crop 0/8, DAR 0:0, 0/0"},
        {{.level = 30, .aspectIdc = 17, .timeScale = 50}, "4: 1920x1088, 12000 kbit/s, 66@30, crop 0/0, SAR 1:1, 50/2"},
        {{.profile = 244}, "no lock"},
        {{.level = 33}, "no lock"},
        {{.macroblocksAcross = 2}, "no lock"},
    };
    for (const auto& [sps, summary] : cases) EXPECT_EQ(SummaryOf(Kind::Avc, {sps.Unit(), AvcPpsAndSlice()}), summary);
    EXPECT_EQ(SummaryOf(Kind::Avc, {AvcSps{}.Unit(), Hex("80"), AvcPpsAndSlice()}), "no lock");
}

TEST(Analyser, Hevc) {
    const ByteVector encoded = DataFile("elementary/clip.h265");
    const Bytes vps = Slice(encoded, 0, 28);
    const ByteVector ppsAndSlice = Hex("00 00 01 44 01 C1 72 B4 62 40  00 00 01 28 01 AF");
    // The last value is a buffer count less one, and 32 exceeds the 31 that HEVC permits. The
    // stream still locks, but its bit rate becomes 0 instead of the 22000 that the level gives
    // (20000 x 1.1).
    const auto tooManyBuffers = [](BitWriter& out) { out.Put(2, 0).Flag(true).Ue(0).Ue(32); };
    const std::pair<HevcSpsFields, const char*> cases[] = {
        {{.aspectIdc = 17}, "6: 720x584, 22000 kbit/s, 1@123, crop 0/8, SAR -1:-1, 50/1"},
        {{.hrd = tooManyBuffers}, "6: 720x584, 0 kbit/s, 1@123, crop 0/8, SAR 1:1, 50/1"},
        {{.profile = 7}, "no lock"},
    };
    for (const auto& [sps, summary] : cases) EXPECT_EQ(SummaryOf(Kind::Hevc, {vps, sps.Unit(), ppsAndSlice}), summary);
    // With the VPS cut to 9 bytes the info comes back zeroed. Its media kind is not video, so
    // Summary leaves out the crop and everything behind it.
    EXPECT_EQ(SummaryOf(Kind::Hevc, {Slice(vps, 0, 9), HevcSpsFields{}.Unit(), ppsAndSlice}), "0: 0x0, 0 kbit/s, 0@0");
}

TEST(Analyser, Mpeg4Visual) {
    // With a resolution of 16 the increment runs from 0 to 15 and takes 4 bits. The two fields
    // must agree, or whatever follows the increment is read from the wrong bit.
    const std::pair<Mpeg4Vol, const char*> cases[] = {
        {{.aspectCode = 2, .vbv = true}, "3: 720x576, 13107 kbit/s, 17@0, crop 0/0, SAR 12:11, 30000/1001"},
        {{.resolution = 16, .incrementBits = 4, .increment = 1}, "3: 720x576, 0 kbit/s, 17@0, crop 0/0, SAR 1:1, 16/1"},
        {{.aspectCode = 6}, "no lock"},
        {{.width = 32}, "no lock"},
    };
    const ByteVector vop = Hex("00 00 01 B6 10");
    for (const auto& [layer, summary] : cases)
        EXPECT_EQ(SummaryOf(Kind::Mpeg4Visual, {layer.Units(), vop, vop}), summary);
    // Here each picture brings its own full set of headers. Repeating them must not throw away the
    // progress towards a lock.
    const ByteVector intraPicture =
        Join({Hex("00 00 01 B0 01 00 00 01 B5 09"), Mpeg4Vol{}.Units(), Hex("00 00 01 B3 00 10 07"), vop});
    EXPECT_TRUE(Analyse(Kind::Mpeg4Visual, Join({intraPicture, intraPicture, intraPicture})));
}

TEST(Analyser, Vc1) {
    // The flag selects the explicit form of the frame rate, in which the 16-bit value plus one
    // counts 1/32 frames: 799 gives 800/32, or 25 a second.
    const auto exponent = [](BitWriter& out) { out.Flag(true).Put(16, 799); };
    // The second field is the coded width of the entry point, stored as half the width less one.
    // 639 gives (639 + 1) x 2 = 1280, and 960 gives 1922, which exceeds the 1920 of the sequence
    // and prevents a lock.
    const std::tuple<Vc1Sequence, uint32_t, const char*> cases[] = {
        {{}, 0, "5: 1440x810, 45000 kbit/s, 3@3, crop 0/0, SAR 1:1, 25000/1000"},
        {{.frameRate = exponent, .hrd = true}, 0, "5: 1440x810, 8000 kbit/s, 3@3, crop 0/0, SAR 1:1, 800/32"},
        {{.display = false}, 0, "5: 1920x1080, 45000 kbit/s, 3@3, crop 0/0, SAR 0:0, 30000/1001"},
        {{.display = false}, 639, "5: 1280x720, 45000 kbit/s, 3@3, crop 0/0, SAR 0:0, 30000/1001"},
        {{.display = false}, 960, "no lock"},
        {{.profile = 1}, 0, "no lock"},
    };
    for (const auto& [sequence, codedWidth, summary] : cases) {
        EXPECT_EQ(SummaryOf(Kind::Vc1, {sequence.Unit(), sequence.EntryPoint(codedWidth), Hex("00 00 01 0D C5")}),
                  summary);
    }
}

TEST(Analyser, PassesOverAnAc3FrameWithABadCrc) {
    ByteVector stream = DataFile("elementary/tone.ac3");
    // The top three bits of this byte are the channel mode, and 010 means two channels. The
    // checksum no longer matches, so the six channels must come from a later, intact frame.
    stream[6] = 0x40;  // would be stereo
    EXPECT_EQ(Analyse(Kind::Ac3, stream)->info.heightOrChannels, 6u);
}

TEST(Analyser, CallsBackUntilToldToStop) {
    int frames = 0;
    std::vector<EsEvent> events;
    // Returning true from a callback ends its calls. Three pictures are fed, more than either
    // callback accepts, so the exact counts below show that each stopped on time, and that
    // stopping is no error for the feed.
    EsAnalyzerConfig config{.kind = Kind::Avc,
                            .maxBufferedBytes = kMaxBytes,
                            .onFrame = [&](Bytes) { return ++frames == 2; },
                            .onEvent =
                                [&](EsEvent event) {
                                    events.push_back(event);
                                    return events.size() == 3;
                                }};
    const ByteVector picture = Join({AvcSps{}.Unit(), AvcPpsAndSlice()});
    EXPECT_EQ(EsAnalyzerFeed(*EsAnalyzerCreate(config), Join({picture, picture, picture}), nullptr), EsOk);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(events, (std::vector{EsEvent::AvcSps, EsEvent::IntraPicture, EsEvent::AvcSps}));

    // The same general kind that Analyse creates without callbacks is refused once callbacks are
    // set.
    config.kind = Kind::AnyVideo;
    EXPECT_FALSE(EsAnalyzerCreate(config));
    EXPECT_FALSE(EsAnalyzerCreate({.kind = Kind(13)}));
}

TEST(Analyser, ResetUnlocksAParser) {
    const auto parser = CreateMpeg12VideoParser();
    // Consume takes one whole unit per call, and a start code with nothing behind it is not a
    // unit.
    EXPECT_EQ(parser->Consume(Hex("00 00 01")), EsBadArgument);
    parser->Consume(MpegSequence{.mpeg2 = false}.Units());
    parser->Consume(MpegGroup(0));
    EXPECT_TRUE(parser->IsLocked());
    parser->Reset();
    EXPECT_FALSE(parser->IsLocked());
}

TEST(FrameSplitter, GivesALongStartCodeItsZeroOnlyBetweenNalUnits) {
    // The second start code has three zeros. For AVC the first of them belongs to neither unit,
    // whereas MPEG-1/2 video leaves it at the end of the unit before. The leading AA is dropped
    // for both.
    const ByteVector stream = Hex("AA 00 00 01 09 F0 00 00 00 01 67 42");
    for (const auto& [kind, first] :
         {std::pair(Kind::Avc, "00 00 01 09 F0"), {Kind::Mpeg12Video, "00 00 01 09 F0 00"}}) {
        auto splitter = *EsCreateFrameSplitter(kind, 100);
        Bytes frame;
        ASSERT_EQ(EsSplitterNext(splitter, stream, frame), EsOk);
        EXPECT_EQ(ToVector(frame), Hex(first));
        // No start code follows the last unit, so it is held back until the final call declares
        // the end of the stream.
        EXPECT_EQ(EsSplitterNext(splitter, {}, frame), EsNeedMoreData);
        ASSERT_EQ(splitter.NextFrame(frame, true), EsOk);
        EXPECT_EQ(ToVector(frame), Hex("00 00 01 67 42"));
    }
}

TEST(FrameSplitter, DropsAFrameThatOutgrowsTheMaximum) {
    auto splitter = *EsCreateFrameSplitter(Kind::Ac3, 10);
    Bytes frame;
    // Six bytes are held when seven more arrive, and 13 exceeds the maximum of 10. The held frame
    // is given up and the search goes on in the new piece, where 0B 77 02 is the first frame
    // closed by another sync word. A single piece of 11 bytes can never fit, hence the error.
    EXPECT_EQ(EsSplitterNext(splitter, Hex("0B 77 01 01 01 01"), frame), EsNeedMoreData);
    ASSERT_EQ(EsSplitterNext(splitter, Hex("01 0B 77 02 0B 77 03"), frame), EsOk);
    EXPECT_EQ(ToVector(frame), Hex("0B 77 02"));
    EXPECT_EQ(EsSplitterNext(splitter, ByteVector(11), frame), EsNoMemory);
}

// The parser passed in determines the header type, so one helper serves all three layouts. A
// failure is turned into text with its numeric code, so it can be compared like a format.
template <class Header>
std::string FormatOf(EsResult (*parse)(Bytes, Header&), const char* hex) {
    Header header;
    const EsResult result = parse(Hex(hex), header);
    if (result != EsOk) return "error " + std::to_string(result);
    return testing::PrintToString(
        std::tuple(header.format.samplingRate, header.format.channels, header.format.bitsPerSample));
}

TEST(LpcmHeaders, TellTheirFormatOrRefuse) {
    // 0x95 is 10 01 0 101 in bits: sample size code 2 for 24 bits, rate code 1 for 96 kHz, and 5 +
    // 1 = 6 channels.
    EXPECT_EQ(FormatOf(ParseLpcmDvdHeader, "A7 07 0004 00 95 80"), "(96000, 6, 24)");
    for (const char* hex :
         {"A8 07 0004 00 01 80", "A0 07 0004 20 01 80", "A0 07 0004 00 C1 80", "A0 07 0004 00 21 80"}) {
        EXPECT_EQ(FormatOf(ParseLpcmDvdHeader, hex), "error 2") << hex;
    }
    EXPECT_EQ(FormatOf(ParseLpcmDvdHeader, "A0 07 0004 00 01"), "error 4");
    EXPECT_EQ(FormatOf(ParseLpcmHdDvdHeader, "A0 07 0006 00 A7 80 00 00"), "(192000, 8, 20)");
    EXPECT_EQ(FormatOf(ParseLpcmHdDvdHeader, "A0 07 0006 00 A8 80 00 00"), "error 2");
    EXPECT_EQ(FormatOf(ParseLpcmHdmvHeader, "03C0 11 40"), "(48000, 2, 16)");
    for (const char* hex : {"03C0 21 40", "03C1 31 40", "3C00 B5 40", "0000 31 00"}) {
        EXPECT_EQ(FormatOf(ParseLpcmHdmvHeader, hex), "error 2") << hex;
    }
}

TEST(LpcmHeaders, PayloadsMustJoin) {
    // Seven frames of 320 bytes, of which the first payload holds 2008.
    LpcmDvdHeader first;
    ParseLpcmDvdHeader(Hex("A0 07 0004 0F 01 80"), first);
    // 2015 bytes less the 7 of the header leave 2008, so 7 x 320 - 2008 = 232 bytes of the last
    // frame spill over. The pointer counts 4 more, giving 0xEC. Frame numbers wrap at 20: 15 + 7 =
    // 22 becomes 2. A pointer of 4, with no remainder in front, is accepted too, but one byte too
    // many is not.
    const std::pair<const char*, EsResult> seconds[] = {{"A0 06 00EC 02 01 80", EsOk},
                                                        {"A0 06 0004 02 01 80", EsOk},
                                                        {"A0 06 00ED 02 01 80", EsNotThisFormat},
                                                        {"A0 06 00EC 03 01 80", EsNotThisFormat},
                                                        {"A0 00 00EC 02 01 80", EsNotThisFormat}};
    for (const auto& [hex, result] : seconds) {
        LpcmDvdHeader second;
        ParseLpcmDvdHeader(Hex(hex), second);
        EXPECT_EQ(CheckLpcmDvdHeaders(first, second, 2015), result) << hex;
    }

    // Number 0 in the first header may be followed by number 4, but the same header may not follow
    // itself.
    LpcmHdDvdHeader unnumbered;
    LpcmHdDvdHeader next;
    ParseLpcmHdDvdHeader(Hex("A0 02 0006 00 01 80 00 00"), unnumbered);
    ParseLpcmHdDvdHeader(Hex("A0 02 0006 04 01 80 00 00"), next);
    EXPECT_EQ(CheckLpcmHdDvdHeaders(unnumbered, next, 329), EsOk);
    EXPECT_EQ(CheckLpcmHdDvdHeaders(unnumbered, unnumbered, 329), EsNotThisFormat);
}

}  // namespace
}  // namespace KvMetaData::Testing

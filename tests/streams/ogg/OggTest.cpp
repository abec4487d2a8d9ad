/*
 * Feeds small Ogg files, built page by page in memory, to the demuxer, the duration scan, the
 * comment rewriter and the seek functions. A Demuxer wraps the bytes in a stream and holds the
 * context those functions share, whose position says where the next read starts; tests set it by
 * hand to choose a starting point. Tests that list packets or seek call OggGetDuration first.
 * Rewritten files are compared byte for byte with files built the same way.
 */
#include <gtest/gtest.h>

#include "streams/ogg/Rewrite.h"
#include "streams/ogg/Scan.h"
#include "streams/ogg/Seek.h"
#include "support/OggBuilder.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing {
namespace {

using Packets = std::vector<ByteVector>;
using Lines = std::vector<std::string>;

constexpr uint64_t kSecond = kOggTicksPerSecond;
const ByteVector kSetup = Raw("\x05vorbis setup");
const ByteVector kData = Hex("00 11");

struct Demuxer {
    explicit Demuxer(Bytes bytes) : file(MakeRef<TestStream>(bytes)) {}

    // Members are initialised in this order and each is built from the one before, so they must
    // not be rearranged.
    Ref<TestStream> file;
    CStream stream{file.Get()};
    OggStreamInput input{stream};
    OggDemuxContext context = OggCreate(input);
};

// "size@granule" for each packet of the stream, with "?" where the granule position is not its own.
Lines PacketsOf(Bytes file, uint32_t serial) {
    Demuxer demux(file);
    OggGetDuration(demux.context);
    // The loop below has to start from the first page, wherever the duration scan left the
    // position.
    demux.context.position = 0;
    Lines seen;
    const auto note = [&](const OggPacket& packet) {
        if (packet.type == OggPacketType::Header) return;
        seen.push_back(std::to_string(packet.data.size()) + "@" +
                       (packet.granuleValid ? std::to_string(packet.granule) : "?"));
    };
    OggAddStreamHandler(demux.context, note, serial, false);
    while (OggProcessNextPage(demux.context) != kOggFailed) continue;
    return seen;
}

TEST(OggDemux, SearchesForAPageUpToItsLimit) {
    // The filler is the first letter of the capture pattern "OggS", so each byte looks like a
    // possible start. A gap of 16380 ends the pattern exactly at 16 KiB and 16382 lays it across
    // that mark. The last two gaps sit on either side of the search limit.
    for (const size_t gap : {1u, 16380u, 16382u, 66047u, 66048u}) {
        Demuxer demux(Join({ByteVector(gap, 'O'), OggPage({}, {kData})}));
        OggPageInfo page;
        EXPECT_EQ(OggReadPage(demux.context, page), gap < 66048 ? 1 : kOggFailed) << gap;
        EXPECT_EQ(page.offset, gap < 66048 ? gap : 0);
    }
}

TEST(OggDemux, JoinsPacketsAndDiscardsThoseThatLostAPart) {
    // The 510 bytes fill two lacing values of 255 and the packet stays open, so it runs on into
    // the next page: 510 + 255 + 2 = 767 bytes in total.
    const ByteVector start = OggPage({.granule = 5, .serial = 1}, {{}, ByteVector(510)}, true);
    const ByteVector middle = OggPage({.continued = true, .serial = 1, .sequence = 1}, {ByteVector(255)}, true);
    const ByteVector end = OggPage({.continued = true, .granule = 9, .serial = 1, .sequence = 2}, {kData, kData});
    // Neither a page of another stream nor a page without packets may break the joining.
    const ByteVector between = Join({OggPage({.serial = 2}, {kSetup}), OggPage({.serial = 1}, {})});

    // The last packet to end on a page owns its granule position, so 9 belongs to the final two
    // bytes and the joined packet gets "?".
    EXPECT_EQ(PacketsOf(Join({start, between, middle, end}), 1), (Lines{"0@5", "767@?", "2@9"}));
    // Without the middle page the sequence jumps from 0 to 2, and both remaining parts of the long
    // packet are dropped.
    EXPECT_EQ(PacketsOf(Join({start, end}), 1), (Lines{"0@5", "2@9"}));
    EXPECT_EQ(PacketsOf(Join({middle, end}), 1), Lines{"2@9"});
    // The cut falls inside the long packet; the empty one before it is already complete.
    EXPECT_EQ(PacketsOf(Slice(start, 0, 100), 1), Lines{"0@5"});
}

TEST(OggDemux, CountsVideoGranulesBackFromTheEndOfThePage) {
    const ByteVector file = Join({FirstOggPage(1, TheoraHeader()), FirstOggPage(2, OgmVideoHeader()),
                                  OggPage({.granule = 641, .serial = 1}, Packets(3, kData)),
                                  OggPage({.granule = 7, .serial = 2}, Packets(2, kData))});
    // A Theora granule position is a key frame number shifted left by 6 plus the frames since: 641
    // is 10 << 6 plus 1. Counting back gives 640, the key frame itself, and the packet before that
    // belongs to an unknown earlier key frame.
    EXPECT_EQ(PacketsOf(file, 1), (Lines{"42@0", "2@?", "2@640", "2@641"}));
    EXPECT_EQ(PacketsOf(file, 2), (Lines{"2@6", "2@7"}));
}

TEST(OggDemux, TakesTheOgmHeaderOffAPacket) {
    // The first byte holds flags. Its top two bits, plus 4 if bit 1 is set, count the
    // little-endian length bytes that follow: 0x88 has two, and 0x42 has 1 + 4 = 5, of which the
    // low four are kept. 0xC0 promises three but one is there, so nothing is left as data.
    const struct {
        const char* packet;
        OggPacketType type;
        const char* data;
        uint32_t length;
    } cases[] = {
        {"", OggPacketType::Data, "", 0},
        {"03 AA", OggPacketType::Comment, "AA", 0},
        {"88 34 12 AA", OggPacketType::SyncPoint, "AA", 0x1234},
        {"42 01 02 03 04 05 AA", OggPacketType::Data, "AA", 0x04030201},
        {"C0 01", OggPacketType::Data, "", 0},
    };
    for (const auto& row : cases) {
        const ByteVector bytes = Hex(row.packet);
        const OggPacket packet = OggParsePacket(bytes, true);
        EXPECT_EQ(std::tuple(packet.type, ToVector(packet.data), packet.ogmLength),
                  std::tuple(row.type, Hex(row.data), row.length));
    }
}

TEST(OggScan, KeepsUsableStreamsWithTheirHeadersAndTimesTheLongest) {
    // The first page has a 27-byte header and one lacing value, so its packet starts at byte 28.
    const ByteVector flac = ToVector(Slice(DataFile("ogg/silence.oga"), 28, 51));
    const ByteVector comment = Raw("\x81theora tags");
    // Streams 2 and 3, with a sample rate of zero and a header cut short, must be left out of the
    // result.
    Demuxer demux(Join({FirstOggPage(1, flac), FirstOggPage(2, VorbisHeader(0)), FirstOggPage(3, Raw("\x01vorbis")),
                        FirstOggPage(4, TheoraHeader()),
                        OggPage({.serial = 4}, {comment, Hex("82"), Hex("03 FF")}),  // the last is a key frame
                        OggPage({.granule = (1000 << 6) + 5, .serial = 4}, {kData}), ByteVector(30 * KiB)}));
    const OggDurationInfo info = OggGetDuration(demux.context);
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].Kind(), OggStreamKind::Flac);
    EXPECT_EQ(info.streams[1].commentHeader, comment);
    EXPECT_EQ(info.streams[1].setupHeader, Hex("82"));
    // The granule position stands for 1000 + 5 frames, each lasting 400,000 ticks. The zeros after
    // the last page must not hide it.
    EXPECT_EQ(info.duration, 1005 * 400'000);
    EXPECT_TRUE(info.hasVideo);
}

// Collects the pieces handed to the writer and checks the result code here, so callers that expect
// failure can ignore the returned bytes.
ByteVector Rewrite(Bytes file, Bytes packet, int expected = kOggOk) {
    Demuxer demux(file);
    ByteVector copy;
    EXPECT_EQ(OggRewriteComments(demux.context, packet, [&](Bytes bytes) { Append(copy, bytes); }), expected);
    return copy;
}

TEST(OggRewrite, ComputesTheCrcsThatAnEncoderDoes) {
    const ByteVector file = DataFile("ogg/silence.oga");
    // The output equals the input although a new comment packet was passed, so the checksums
    // written must match those already in the file.
    EXPECT_EQ(Rewrite(file, kData), file);
}

TEST(OggRewrite, RenumbersOnlyItsOwnStreamAndKeepsWhatIsNoPage) {
    const ByteVector small = VorbisCommentHeader({});
    // 255 * 255 bytes fill the largest possible page. Such a packet needs a closing lacing value
    // of zero, which only fits on the next page.
    const ByteVector large = Join({small, ByteVector(255 * 255 - small.size())});
    const ByteVector head = FirstOggPage(1, VorbisHeader(8000));
    // Only the page marked last takes the new number. After it serial 1 starts afresh, and that
    // second run keeps its own numbers and comments, as do the foreign page, the noise and the
    // final page that lacks a byte.
    const auto tail = [&](uint32_t sequence) {
        const ByteVector last = OggPage({.lastPage = true, .granule = 9, .serial = 1, .sequence = sequence}, {kData});
        return Join({OggPage({.serial = 2, .sequence = 7}, {kData}), Noise(70'000), last, head,
                     OggPage({.serial = 1, .sequence = 1}, {small}), Slice(head, 0, head.size() - 1)});
    };
    // No packet ends on the full page, hence its granule position of -1.
    const ByteVector start = Join({head, OggPage({.granule = -1, .serial = 1, .sequence = 1}, {large}, true)});
    const ByteVector grown =
        Join({start, OggPage({.continued = true, .serial = 1, .sequence = 2}, {{}, kSetup}), tail(3)});
    const ByteVector shrunk = Join({head, OggPage({.serial = 1, .sequence = 1}, {small}),
                                    OggPage({.serial = 1, .sequence = 2}, {kSetup}), tail(3)});

    // One header page becomes two, so the page after them moves from sequence 2 to 3.
    EXPECT_EQ(Rewrite(Join({head, OggPage({.serial = 1, .sequence = 1}, {small, kSetup}), tail(2)}), large), grown);
    // The comment now ends on page 1 and the setup packet keeps page 2, so later numbers stay as
    // they are.
    EXPECT_EQ(Rewrite(grown, small), shrunk);
    // The comment packet never ends in this file, which makes the rewrite fail.
    Rewrite(start, small, kOggFailed);
    Demuxer spanning(grown);
    // A comment that spans pages cannot be replaced by a single page.
    EXPECT_FALSE(OggBuildCommentPage(spanning.context, small));
}

TEST(OggRewrite, BuildsOnePageFromText) {
    // The first line is the vendor. Lines end at "\n" alone, so "\r" stays; 1030 letters are cut
    // to 1024, and nothing after the empty line is taken.
    const ByteVector packet = OggBuildCommentPacket("Vendor\nA=1\r\n" + std::string(1030, 'b') + "\n\nC=3");
    EXPECT_EQ(packet, VorbisCommentHeader({"A=1\r", std::string(1024, 'b')}));
    EXPECT_TRUE(OggBuildCommentPacket("\nA=1").empty());

    const ByteVector head = FirstOggPage(1, VorbisHeader(8000));
    const ByteVector old = OggPage({.serial = 1, .sequence = 1}, {VorbisCommentHeader({}), kSetup});
    Demuxer demux(Join({head, old, OggPage({.serial = 1, .sequence = 2}, {kData})}));
    const auto page = OggBuildCommentPage(demux.context, packet);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::pair(page->offset, page->oldSize), std::pair(head.size(), old.size()));
    // The setup packet that shared the old page is carried over behind the new comment.
    EXPECT_EQ(page->bytes, OggPage({.serial = 1, .sequence = 1}, {packet, kSetup}));
}

// A page for each of 100 seconds, of growing size, with a key frame every 20.
struct Movie {
    // With a lead, the sound's granule positions run that many seconds ahead of the picture;
    // without one they are -1 and give no time.
    explicit Movie(int64_t soundLead = 0) {
        bytes = Join({FirstOggPage(1, OgmVideoHeader()), FirstOggPage(2, VorbisHeader(1000))});
        for (int64_t second = 1; second <= 100; ++second) {
            offsets.push_back(bytes.size());
            // Pages grow from 100 to 10,000 bytes of picture, so byte offsets are not proportional
            // to time. The first byte, 0x08, marks a sync point.
            const ByteVector frame(size_t(second) * 100, second % 20 == 0 ? 0x08 : 0x00);
            Append(bytes, OggPage({.granule = second * 25, .serial = 1}, {frame}));
            Append(bytes, OggPage({.granule = soundLead ? (second + soundLead) * 1000 : -1, .serial = 2}, {kData}));
        }
    }

    ByteVector bytes;
    // Indexed by second; entry 0 is the start of the file.
    std::vector<uint64_t> offsets{0};
};

TEST(OggSeek, FindsThePageOfATimeFromEitherSide) {
    const Movie movie;
    Demuxer demux(movie.bytes);
    OggGetDuration(demux.context);
    // The jumps go both ways, since each seek starts where the last one ended. Second 200 lies
    // past the end and must give the last page.
    for (const uint64_t second : {50u, 3u, 97u, 200u, 20u, 21u}) {
        OggSeekToTime(demux.context, second * kSecond + kSecond / 2);
        OggPageInfo page;
        ASSERT_NE(OggReadPageInfo(demux.context, page), kOggFailed);
        EXPECT_EQ(page.offset, movie.offsets[std::min<size_t>(second, 100)]) << second;
    }
    OggSeekToTime(demux.context, 0);
    EXPECT_EQ(demux.context.position, 0u);
}

TEST(OggSeek, FindsSyncPointsUnlessTheStreamsDriftApart) {
    for (const int64_t lead : {0, 30}) {
        const Movie movie(lead);
        Demuxer demux(movie.bytes);
        OggDemuxContext& context = demux.context;
        OggGetDuration(context);
        // Moves the context before the seek gets it, so each check starts from a known page.
        const auto from = [&](size_t second) -> OggDemuxContext& {
            context.position = movie.offsets[second];
            return context;
        };
        EXPECT_TRUE(OggSeekForwardToSyncPoint(from(65), 1) && context.position == movie.offsets[80]);
        EXPECT_TRUE(OggSeekBackToSyncPoint(from(79), 1) && context.position == movie.offsets[60]);
        // No key frame lies before second 20, and a failed search must leave the position alone.
        EXPECT_TRUE(!OggSeekBackToSyncPoint(from(19), 1) && context.position == movie.offsets[19]);
        for (const bool forward : {false, true}) {
            // With the sound 30 seconds ahead this search gives up and stays at second 65.
            EXPECT_EQ(OggSeekToSyncPoint(from(65), 1, forward), lead == 0);
            EXPECT_EQ(context.position, movie.offsets[lead ? 65 : forward ? 80 : 60]);
        }
    }
}

TEST(OggSeek, KnowsTheoraKeyFramesByTheirGranulePositions) {
    // 577 is 9 << 6 plus 1, a frame after a key frame; 640 has its low six bits clear and so is a
    // key frame.
    const ByteVector before = Join({FirstOggPage(1, TheoraHeader()), OggPage({.granule = 577, .serial = 1}, {kData})});
    Demuxer demux(Join({before, OggPage({.granule = 640, .serial = 1}, {kData})}));
    const OggStreamInfo& theora = OggGetDuration(demux.context).streams[0];
    // Frame 10 starts after nine frames, at 9/25 of a second.
    EXPECT_EQ(OggGranuleToTime(theora, 640), 9 * kSecond / 25);
    EXPECT_EQ(OggTimeToGranule(&theora, 2 * kSecond), 50u << 6);
    demux.context.position = 1;
    EXPECT_TRUE(OggSeekForwardToSyncPoint(demux.context, 1));
    EXPECT_EQ(demux.context.position, before.size());
}

}  // namespace
}  // namespace KvMetaData::Testing

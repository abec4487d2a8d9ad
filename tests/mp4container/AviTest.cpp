/*
 * Assembles tiny AVI files from chunks and checks which samples the container finds through the
 * classic index, an OpenDML index or a scan of the file. Sample yields one fixed layout, to which
 * a test appends its index chunks, so the same expected texts serve several routes. Offsets in the
 * indexes are worked out from that layout and have to change with it. The last test calls the key
 * frame checks directly, without a file.
 */
#include "Movies.h"
#include "mp4container/avi/KeyFrameTests.h"

namespace KvMetaData::Mp4::Movies {
namespace {

// A video stream whose key frames start with an even byte, and 16-bit mono PCM whose format lacks the last field.
struct Sample {
    ByteVector videoIndex;

    // The tracks are numbered from 1 in this order: video, text, audio. The second video chunk
    // sits in a nested list, so a reader has to look inside it too.
    ByteVector File(Pieces rest = {}) const {
        return AviFile({AviStream("vidscvid", Bitmap("CVID", -48), videoIndex), AviStream("txtstext", {}),
                        AviStream("auds    ", LittleWords({1 << 16 | 1, 25, 50, 16 << 16 | 2}), {}, 10)},
                       {Chunk("LISTmovi", {Chunk("00dc", {Raw("bob")}), Chunk("02wb", {Raw("12345")}),
                                           Chunk("LISTrec ", {Chunk("00dc", {Raw("al")})})}),
                        Join(rest)});
    }

    int64_t MoviWord() const { return int64_t(AsText(File()).find("movi")); }
};

// Each sample reads as its bytes, start, duration and a star for a key frame. The audio starts at
// 10, and its 5 bytes fill three blocks of 2 bytes, the last one in part.
constexpr std::string_view kVideo = "bob@0/1* al@1/1", kAudio = "12345@10/3*";

ByteVector IndexEntry(std::string_view id, int64_t flags, int64_t offset, int64_t size) {
    return Join({Raw(id), LittleWords({flags, offset, size})});
}

// Offsets lead to chunk headers, counted from the word movi: 4 is just after it, 16 follows 8
// bytes of header and 3 of data with one of padding, and 42 lies in the nested list. The entries
// 1fdc and 00pc must yield no samples.
ByteVector Index(int64_t base) {
    return Chunk("idx1",
                 {IndexEntry("1fdc", 0, 0, 1), IndexEntry("00dc", 0x10, base + 4, 3), IndexEntry("00pc", 0x100, 0, 9),
                  IndexEntry("02wb", 0x10, base + 16, 5), IndexEntry("00dc", 0, base + 42, 2)});
}

TEST(Avi, TheIndexMayCountFromTheListOrFromTheFile) {
    for (const int64_t base : {int64_t(0), Sample().MoviWord()}) {
        const Opened avi(Sample().File({Index(base)}));
        EXPECT_EQ(avi.Samples(1), kVideo);
        EXPECT_EQ(avi.Samples(3), kAudio);
        // At 90000 ticks a second, the audio's start of 10 units at 25 a second is 36000, and its
        // three blocks are 10800.
        EXPECT_EQ(avi.Facts().duration, 36000u + 10800u);
        // Five bytes in two frames at 25 a second are 62.5 bytes a second, cut to 62 before the
        // change to bits.
        EXPECT_EQ(std::pair(avi.Info(1).height, avi.Info(1).avgBitRate), std::pair(48u, 62u * 8));
        EXPECT_EQ(std::pair(avi.Info(3).format, avi.Info(3).sampleSize), std::pair(1u, 16u));
    }
}

TEST(Avi, WithoutAWholeIndexOnlyTheHeadersOpen) {
    const ByteVector whole = Sample().File({Index(0)});
    const Bytes cut = Slice(whole, 0, whole.size() - 1);
    EXPECT_EQ(Opened(cut).status, Status::NoSamples);
    // Without the index the length is 7200, two units at 25 a second, and not the three counted
    // from the data.
    EXPECT_EQ(Opened(cut, ContainerMode::ReadHeaders).Facts().duration, 36000u + 7200u);
}

TEST(Avi, AnOpenDmlIndexTakesThePlaceOfTheClassicOne) {
    const auto superIndex = [](int64_t offset) {
        return Chunk("indx", {LittleWords({4, 1, 0, 0, 0, 0, offset, 0, 0, 0})});
    };
    // The placeholder has the final length already, so the positions measured next still hold once
    // the real offset replaces the 0.
    Sample avi{superIndex(0)};
    // These offsets lead to the data and not to the chunk headers, so they are 8 more than in the
    // classic index: 12 and 50. The top bit of the last size marks a frame that is not a key
    // frame.
    const ByteVector chunkIndex =
        Chunk("ix00", {LittleWords({1 << 24 | 2, 2, 0, avi.MoviWord(), 0, 0, 12, 3, 50, 0x80000002})});
    avi.videoIndex = superIndex(std::ssize(avi.File()));
    const Opened indexed(avi.File({chunkIndex, Index(0)}));
    EXPECT_EQ(indexed.Samples(1), kVideo);
    EXPECT_EQ(indexed.Samples(3), kAudio);

    // The index now points at itself, which has to end in an error and not in an endless walk.
    avi.videoIndex = superIndex(int64_t(AsText(avi.File()).find("indx")));
    EXPECT_EQ(Opened(avi.File()).status, Status::NoSamples);
}

TEST(Avi, TheScanFindsTheSamplesOfEveryRiffUntilOneIsCut) {
    ByteVector bytes = Join(
        {Sample().File(), Chunk("RIFFAVIX", {Chunk("LISTmovi", {Chunk("00dc", {}), Chunk("00dc", {Raw("lost")})})})});
    // Cuts the last byte of "lost", so that chunk is dropped, while the empty one before it still
    // counts as a frame at 2.
    bytes.pop_back();
    const Opened avi(bytes, ContainerMode::Read, {.scanAvi = true});
    EXPECT_EQ(avi.Samples(1), std::string(kVideo) + " @2/1");
    EXPECT_EQ(avi.Samples(3), kAudio);
    EXPECT_EQ(Opened(bytes, ContainerMode::Read, {.scanAvi = true, .progress = [](uint32_t) { return false; }}).status,
              Status::Aborted);
}

TEST(Avi, KeyFramesAreKnownByTheirFirstBytes) {
    const struct {
        FourCC code;
        uint16_t bitCount;
        ByteVector key, delta;
    } cases[] = {
        {"XVID"_4cc, 24, Hex("000001B6 3F"), Hex("000001B6 40")},
        {"dx50"_4cc, 24, Hex("0000"), Hex("00000120 00")},
        {"DIV3"_4cc, 24, Hex("3F"), Hex("40")},
        {"\1\0\0\0"_4cc, 8, Hex("0003 000200 02 0001 0002"), Hex("0000 0502 0002")},
        {"rle "_4cc, 4, Hex("0003 0002"), Hex("0003 1111 0002")},
        {"cram"_4cc, 8, Hex("0090 0084008400840084 0100 0084"), Hex("0080 0184")},
        {"msvc"_4cc, 16, Hex("0100 0080 0084008400840084008400840084"), Hex("0100 0000 0000 0187")},
        {"rt21"_4cc, 24, Join({Zeros(18), Hex("01")}), Zeros(19)},
        {"iv32"_4cc, 24, Join({Zeros(16), Hex("20 0004")}), Join({Zeros(16), Hex("20 0400")})},
        {"iv41"_4cc, 24, Hex("F8FF 03"), Hex("F8FF 07")},
        {"iv50"_4cc, 24, Hex("1F"), Hex("3F")},
        {"h263"_4cc, 24, Hex("00008002 08 00"), Hex("00008002 0A 00")},
        {"u263"_4cc, 24, Hex("00008002 1C 80 00 10 00"), Hex("00008002 1C 80 00 04 00")},
        {"i263"_4cc, 24, Hex("00008002 08 00000000"), Zeros(8)},
    };
    // Key and delta data get the same bit count, so only the bytes can make the difference.
    for (const auto& c : cases) {
        const KeyFrameTest* test = FindKeyFrameTest(c.code);
        ASSERT_TRUE(test) << FourCcText(c.code);
        EXPECT_TRUE(test->isKeyFrame(c.key, c.bitCount)) << FourCcText(c.code);
        EXPECT_FALSE(test->isKeyFrame(c.delta, c.bitCount)) << FourCcText(c.code);
    }
    EXPECT_FALSE(FindKeyFrameTest(0));
    EXPECT_FALSE(FindKeyFrameTest("MJPG"_4cc));
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies

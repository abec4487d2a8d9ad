/*
 * Checks how FLAC metadata is read and written, on one real file and on files built from single
 * blocks. Flac puts the stream information first, marks the last block and adds the sample audio.
 * Edits go through Edited, and the result is compared with a second built file or searched for an
 * expected block. Between them the tests fix what a write may touch: changed values, their
 * duplicates and the padding, but not unknown comments, other blocks or the audio. Damaged files
 * have to come back unchanged.
 */
#include "audio/TagTesting.h"
#include "audio/id3/TagBytes.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

using namespace Testing;

const How kFlac{.factory = CreateMetaDataFactoryFLAC, .mimeType = u"audio/x-flac"};

ByteVector Block(uint8_t type, Bytes body) {
    // Block lengths are big-endian, while the lengths inside a comment block are little-endian.
    return ByteWriter().U8(type).U24Be(body.size()).Put(body).Take();
}

ByteVector StreamInfo(uint32_t rate = 44100, uint64_t samples = 441000, size_t size = 34) {
    // The fields fill 144 bits, or 18 bytes, and the resize adds 16 zero bytes where the MD5 sum
    // belongs. Channels and sample size are stored less one, so 1 and 23 mean 2 channels of 24
    // bits. The defaults last 441000 / 44100 = 10 seconds.
    ByteVector body =
        BitWriter().Put(16, 16).Put(16, 16).Put(48, 0).Put(20, rate).Put(3, 1).Put(5, 23).Put(36, samples).Take();
    body.resize(size);
    return Block(0, body);
}

ByteVector Comments(std::initializer_list<std::string_view> comments, std::string_view vendor = "v") {
    ByteWriter out;
    out.U32Le(vendor.size()).Text(vendor).U32Le(comments.size());
    for (const std::string_view comment : comments) out.U32Le(comment.size()).Text(comment);
    return Block(4, out.View());
}

ByteVector Picture(uint32_t type, Bytes image, Bytes measures = ByteVector(16)) {
    return Block(
        6, ByteWriter().U32Be(type).U32Be(1).Text("m").U32Be(0).Put(measures).U32Be(image.size()).Put(image).View());
}

ByteVector Flac(std::vector<ByteVector> blocks, const ByteVector& info = StreamInfo()) {
    blocks.insert(blocks.begin(), info);
    // Done after the insertion, so that the mark falls on the stream information when there is no
    // other block.
    blocks.back()[0] |= 0x80;
    ByteVector file = Raw("fLaC");
    for (const ByteVector& block : blocks) Append(file, block);
    return Join({file, kAudio});
}

auto SetTitle(const char16_t* title) {
    return [title](const Properties& values) { values.Set(Property::Title, title); };
}

TEST(Flac, ReadsAndWritesARealFile) {
    const ByteVector file = DataFile("tags/tone.flac");
    EXPECT_TRUE(Holds(Extract(file), {{"Title", "Tône"},
                                      {"TrackNumber", "3"},
                                      {"DurationPrecise", "0.2"},
                                      {"CoverArtFrontDescription.0", "Front"},
                                      {"CoverArtFrontImage.0", "81 bytes"}}));
    EXPECT_EQ(Rewritten(file, {}), file);
    EXPECT_TRUE(Holds(Extract(Edited(file, {}, SetTitle(u"標題"))), {{"Title", "標題"}, {"CoverArtFrontCount", "1"}}));
}

TEST(Flac, DescribesTheStreamBehindId3Tags) {
    // Of two artists the later one is shown, with its invalid byte replaced. The damaged picture
    // is skipped without hiding the two front covers behind it, and the picture of type 7 is not
    // reported as any other cover.
    const ByteVector blocks =
        Flac({Comments({"artist=A", "ARTIST=B\xE9", "GENRE", "DATE=1999-12-31"}), Picture(7, Raw("x")),
              Block(6, Raw("damaged")), Picture(3, Raw("x")), Picture(3, Raw("xy")), Comments({}, "")});
    const Extracted file = Extract(Join({Id3Tag(4, {}, 0x10), Id3Tag(3, {kAudio}), blocks}), kFlac);
    ASSERT_EQ(file.result, S_OK);
    EXPECT_TRUE(Holds(file, {{"Creator", "B\uFFFD"},
                             {"Genre", "GENRE"},
                             {"ProductionYear", "1999"},
                             {"Duration", "10"},
                             {"CoverArtFrontCount", "2"},
                             {"CoverArtFrontImage.1", "2 bytes"},
                             {"CoverArtOtherCount", kAbsent}}));
    // The bit rate counts the audio alone: 5000 bytes * 8 / 10 seconds = 4000.
    EXPECT_TRUE(
        Holds(file.Stream(0),
              {{"SamplingRate", "44100"}, {"NumberOfChannels", "2"}, {"SampleSize", "24"}, {"BitRate", "4000"}}));

    // Values too large for 32 bits are left out: 2^35 seconds here, and 40000 bits * 655350 =
    // 26214000000 bits per second below.
    EXPECT_TRUE(Holds(Extract(Flac({}, StreamInfo(1, 1ull << 35)), kFlac), {{"Duration", kAbsent}}));
    EXPECT_TRUE(Holds(Extract(Flac({}, StreamInfo(655350, 1)), kFlac).Stream(0), {{"BitRate", kAbsent}}));
}

TEST(Flac, NeitherDescribesNorWritesDamagedMetadata) {
    // A sample rate of 0, stream information one byte too long, the invalid block type 127, and a
    // block that claims more bytes than the file has.
    const ByteVector cases[] = {
        Flac({}, StreamInfo(0)),
        Flac({}, StreamInfo(44100, 1, 35)),
        Flac({Block(127, Raw("x"))}),
        Flac({Hex("01 FFFFFF")}),
    };
    for (const ByteVector& original : cases) {
        const Extracted values = Extract(original, kFlac);
        EXPECT_EQ(values.result, E_FAIL);
        ByteVector file = original;
        EXPECT_EQ(Write(file, values, kFlac), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
        EXPECT_EQ(file, original);
    }
}

// A stream of no samples has no frames, and is read and written as other players read it.
TEST(Flac, ReadsAndWritesAFileOfNoSamples) {
    ByteVector file = Flac({Comments({"TITLE=Old"})}, StreamInfo(44100, 0));
    file.resize(file.size() - kAudio.size());
    const Extracted values = Extract(file, kFlac);
    ASSERT_EQ(values.result, S_OK);
    EXPECT_TRUE(Holds(values, {{"ContainerFormat", "FLAC"}, {"Duration", "0"}, {"Title", "Old"}}));
    values.Set(Property::Title, u"New");
    ASSERT_EQ(Write(file, values, kFlac), S_OK);
    EXPECT_TRUE(Holds(Extract(file, kFlac), {{"Title", "New"}}));
}

TEST(Flac, DescribesAFileWhoseCommentsAreDamagedAndDoesNotWriteIt) {
    // Each block claims more than it holds: a count cut short, a comment longer than the block, more comments.
    const ByteVector blocks[] = {
        Block(4, Hex("00000000 000000")),
        Block(4, Hex("00000000 FFFFFFFF FCFFFFFF")),
        Block(4, Join({Hex("00000000 E8030000 0A000000"), Raw("TITLE=Flac")})),
    };
    for (const ByteVector& comments : blocks) {
        const ByteVector original = Flac({comments, Picture(3, Raw("front"))});
        const Extracted values = Extract(original, kFlac);
        ASSERT_EQ(values.result, S_OK);
        EXPECT_TRUE(Holds(values, {{"DurationPrecise", "10"}, {"CoverArtFrontCount", "1"}, {"Title", kAbsent}}));
        EXPECT_TRUE(
            Holds(values.Stream(0),
                  {{"SamplingRate", "44100"}, {"NumberOfChannels", "2"}, {"SampleSize", "24"}, {"BitRate", "4000"}}));
        ByteVector file = original;
        values.Set(Property::Title, u"New");
        EXPECT_EQ(Write(file, values, kFlac), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
        EXPECT_EQ(file, original);
    }
}

TEST(Flac, MovesTheAudioOnlyWhenPaddingCannotMakeUpTheDifference) {
    const ByteVector seekTable = Block(3, Noise(18));
    // A new comment block goes in where there was none. "Long" to "L" frees 3 bytes, too few for
    // the 4-byte header of a padding block, so the audio moves up. In the last case the comment
    // grows by 3 and the padding shrinks from 100 to 97, which leaves the audio in place; the
    // padding also moves to the end.
    const std::tuple<ByteVector, const char16_t*, ByteVector> cases[] = {
        {Flac({}), u"New", Flac({Comments({"TITLE=New"}, "")})},
        {Flac({Comments({"title=Long"})}), u"L", Flac({Comments({"title=L"})})},
        {Flac({Block(1, ByteVector(100)), Comments({"TITLE=L"}), seekTable}), u"Long",
         Flac({Comments({"TITLE=Long"}), seekTable, Block(1, ByteVector(97))})},
    };
    const ByteVector id3 = Id3Tag(3, {Noise(20)});
    for (const auto& [before, title, after] : cases) {
        EXPECT_EQ(Edited(Join({id3, before}), kFlac, SetTitle(title)), Join({id3, after}));
    }
    ExpectSafeWrite(Flac({}), Extract(Flac({Comments({"TITLE=New"})}), kFlac), kFlac);
}

TEST(Flac, ChangesOnlyTheCommentsOfChangedValues) {
    const ByteVector file =
        Flac({Comments({"ARTIST=A", "Title=1", "ARTIST=B", "TITLE=2", "X=\xE9", "DATE=2004-05", "band=B", "GENRE=G"})});
    const ByteVector edited = Edited(file, kFlac, [](const Properties& values) {
        values.Set(Property::Title, u"3");
        values.Remove(Property::Genre);
    });
    // The first title comment takes the new value with its key as spelled, and the second goes.
    // Both artists stay because the creator was not changed. The album artist read from "band" is
    // added under two more keys.
    EXPECT_EQ(edited, Flac({Comments({"ARTIST=A", "Title=3", "ARTIST=B", "X=\xE9", "DATE=2004-05", "band=B",
                                      "ALBUMARTIST=B", "ALBUM ARTIST=B"})}));
}

// Some taggers leave a key twice, and a reader shows the old value beside the new one, or brings it back.
TEST(Flac, ANewValueReplacesEveryCommentOfItsKeyAndANumberKeepsItsTotal) {
    const ByteVector file = Flac(
        {Comments({"ARTIST=A", "TRACKNUMBER=3/12", "artist=B", "TRACKTOTAL=12", "DISCNUMBER=1/2", "TITLE=T", "XMP="})});
    const ByteVector edited = Edited(file, kFlac, [](const Properties& values) {
        values.Set(Property::Creator, u"C");
        values.Set(Property::TrackNumber, 7);
        values.Set(Property::DiscNumber, u"2");
    });
    // The search covers the whole block with its count of 5, so it also proves that the second
    // artist and the empty XMP comment are gone. It includes the type byte, and so needs another
    // block, the padding, to carry the last-block mark.
    EXPECT_TRUE(
        Includes(edited, Comments({"ARTIST=C", "TRACKNUMBER=7/12", "TRACKTOTAL=12", "DISCNUMBER=2/2", "TITLE=T"})));
    const ByteVector removed = Edited(file, kFlac, [](const Properties& values) { values.Remove(Property::Creator); });
    EXPECT_TRUE(Includes(removed, Comments({"TRACKNUMBER=3/12", "TRACKTOTAL=12", "DISCNUMBER=1/2", "TITLE=T"})));
}

// A second comment block is left as it is, so it is not read either: the title shown is the one written.
TEST(Flac, ReadsAndWritesOnlyTheFirstCommentBlock) {
    const ByteVector file = Flac({Comments({"TITLE=First", "ARTIST=A"}), Comments({"TITLE=Second", "ALBUM=B"})});
    EXPECT_TRUE(Holds(Extract(file, kFlac), {{"Title", "First"}, {"Creator", "A"}, {"Album", kAbsent}}));
    const ByteVector edited = Edited(file, kFlac, SetTitle(u"New"));
    EXPECT_TRUE(Holds(Extract(edited, kFlac), {{"Title", "New"}, {"Creator", "A"}}));
    // The type byte is left out of the search because the mark of the last block changes it.
    EXPECT_TRUE(Includes(edited, Slice(Comments({"TITLE=Second", "ALBUM=B"}), 1)));
}

TEST(Flac, KeepsOneXmpComment) {
    const ByteVector file = Flac({Comments({"xmp=" + XmpPacket(R"(xmp:Rating="2" xmp:Label="Blue")")})});
    const ByteVector edited = Edited(file, kFlac, [](const Properties& values) { values.Set(Property::Rating, 4.0); });
    EXPECT_TRUE(Holds(Extract(edited, kFlac), {{"Rating", "4"}}));
    EXPECT_TRUE(Includes(edited, Raw("Blue")));
    EXPECT_EQ(AsText(edited).find("Blue"), AsText(edited).rfind("Blue"));
    EXPECT_EQ(Rewritten(edited, kFlac), edited);

    // A new comment block takes the packet at once, so the next write has nothing to add.
    const ByteVector bare =
        Edited(Flac({}), kFlac, [](const Properties& values) { values.Set(Property::Rating, 4.0); });
    EXPECT_TRUE(Holds(Extract(bare, kFlac), {{"Rating", "4"}}));
    EXPECT_EQ(Rewritten(bare, kFlac), bare);
}

TEST(Flac, ThePacketFollowsTheComments) {
    ExpectPacketFollowsTags(Flac({Comments({"ARTIST=Old", "ALBUM=Own", "XMP=" + kPacketBesideTags})}), kFlac);
}

TEST(Flac, MeasuresNewPicturesAndLosesNone) {
    const ByteVector png = DataFile("tags/cover.png");
    const ByteVector artist = Picture(8, Raw("artist"));
    const ByteVector front = Picture(3, Raw("front"), Noise(16));
    const ByteVector file = Flac({front, Picture(5, Raw("removed")), artist});
    const ByteVector edited = Edited(file, kFlac, [&](const Properties& values) {
        values.Remove(Property::CoverArtBookletImage[0]);
        StorePicture(values, kFrontCover, 1, u"m", Raw("no image"), u"");
        StorePicture(values, kOtherCover, 0, u"m", png, u"");
    });
    // The untouched front cover keeps its odd measures, and the artist picture, which is not
    // reported, survives too. New pictures are measured from their data: the PNG gives 6 by 4 at
    // 24 bits, and bytes that are no image give zeros.
    EXPECT_EQ(edited, Flac({artist, front, Picture(3, Raw("no image")),
                            Picture(0, png, Hex("00000006 00000004 00000018 00000000"))}));
    EXPECT_EQ(
        Rewritten(file, {.factory = kFlac.factory, .mimeType = kFlac.mimeType, .options = {Option::IgnoreCoverArt}}),
        file);

    // 16 MiB is one byte more than a 24-bit block length can express, before the picture's other
    // fields are even counted.
    const Extracted huge = Extract(file, kFlac);
    StorePicture(huge, kFrontCover, 0, u"m", ByteVector(16 * MiB), u"");
    ByteVector untouched = file;
    EXPECT_EQ(Write(untouched, huge, kFlac), E_FAIL);
    EXPECT_EQ(untouched, file);
}

}  // namespace
}  // namespace KvMetaData

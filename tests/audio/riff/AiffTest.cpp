/*
 * Builds small AIFF files in memory, reads or writes their tags through the AIFF factory, and
 * compares properties, bytes and stream calls with what is expected. Chunk, Text, Common and Form
 * nest into one another to make a file. The write tests take values from a file, change some and
 * write them to the same bytes, so chunks left alone must come through unchanged. Some
 * expectations hold offsets, which shift with any change to the builders' sizes.
 */
#include "audio/TagTesting.h"
#include "platform/SystemError.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::literals;

const How kAiff{.factory = CreateMetaDataFactoryAiff, .mimeType = u"audio/aiff"};

// The size field leaves out the pad: a body of 5 bytes is stored with size 5 and takes 6, so the
// next chunk starts at an even offset.
ByteVector Chunk(std::string_view id, Bytes body) {
    return ByteWriter().Text(id).U32Be(body.size()).Put(body).Zeros(body.size() % 2).Take();
}

ByteVector Text(std::string_view id, std::string_view text) {
    return Chunk(id, Raw(text));
}

// The rate is the front of an 80-bit extended float: exponent 0x400E is 16383 + 15, and mantissa
// AC44 then gives 44100. Two channels of 16 bits make a frame of 4 bytes.
ByteVector Common(uint32_t frames = 2205, std::string_view rate = "400E AC44") {
    return Chunk("COMM", ByteWriter().U16Be(2).U32Be(frames).U16Be(16).Put(Hex(rate)).Zeros(6).Take());
}

ByteVector Form(std::initializer_list<Bytes> chunks) {
    return Chunk("FORM", Join({Raw("AIFF"), Join(chunks)}));
}

const ByteVector kSound = Chunk("SSND", Noise(17640));
// The tag states 0x0E = 14 bytes: a frame header of 10, an encoding byte and the three letters.
// The sv suffix keeps the zero bytes, at which a plain C string would end.
const ByteVector kId3 = Text("ID3 ",
                             "ID3\3\0\0\0\0\0\x0E"
                             "TIT2\0\0\0\4\0\0\0Tag"sv);

TEST(Aiff, CountsTheFramesThatAreThere) {
    const ByteVector whole = Form({Common(100000), kSound});
    // The sound holds 17640 / 4 = 4410 frames, or 0.1 s. A lower stated count wins (2205 gives
    // 0.05), a count of 0 falls back to the sound, and 100000 is held to the 2205 frames left
    // after the cut. The last rate is infinity.
    const std::pair<ByteVector, const char*> cases[] = {
        {Form({Common(), kSound}), "0.05"},
        {Form({kSound, Common(0)}), "0.1"},
        {ToVector(Slice(whole, 0, whole.size() - 8820)), "0.05"},
        {Form({Common(1, "7FFF 8000"), kSound}), "0"},
    };
    for (const auto& [file, seconds] : cases) EXPECT_TRUE(Holds(Extract(file, kAiff), {{"DurationPrecise", seconds}}));
    EXPECT_TRUE(Holds(Extract(whole, kAiff).Stream(0), {{"SamplingRate", "44100"}, {"BitRate", "1411200"}}));
}

TEST(Aiff, Id3ValuesOverrideTheTextChunks) {
    // The empty ANNO at the end must not hide the last one that has text.
    const auto file = Extract(Form({Text("NAME", "Chunk"), Common(), kId3, Text("AUTH", "Ren\xE9"), Text("ANNO", "One"),
                                    Text("ANNO", "Two"), Text("ANNO", ""), kSound}),
                              kAiff);
    EXPECT_TRUE(Holds(file, {{"Title", "Tag"}, {"Creator", "René"}, {"Comment", "Two"}}));
}

TEST(Aiff, RewritesTheLastChunkOfAnIdAndRemovesAllForAValueThatGoes) {
    // The empty ANNO is the last of its id, so it takes the new comment where it stands and One
    // stays. Were only the last AUTH removed, the first author would show up again.
    const ByteVector file = Form({Text("AUTH", "The first author"), Text("ANNO", "One"), Common(), Text("AUTH", "Me"),
                                  kSound, Text("ANNO", ""), Text("(c) ", "Mine")});
    const Extracted values = Extract(file, kAiff);
    values.Remove(Property::Creator);
    values.Set(Property::Comment, u"A comment that is longer than the authors");
    values.Set(Property::Title, u"Title");
    values.Set(Property::Album, u"標題");
    ExpectSafeWrite(file, values, kAiff);

    ByteVector written = file;
    ASSERT_EQ(Write(written, values, kAiff), S_OK);
    EXPECT_TRUE(Includes(
        written, Join({Raw("AIFF"), Text("ANNO", "One"), Common(), kSound,
                       Text("ANNO", "A comment that is longer than the authors"), Text("(c) ", "Mine"), Raw("ID3 ")})));
    EXPECT_FALSE(Includes(written, Raw("AUTH")));
    EXPECT_TRUE(AsText(written).ends_with(AsText(Text("NAME", "Title"))));
    EXPECT_EQ(LoadBe<uint32_t>(written, 4), written.size() - 8);
    EXPECT_TRUE(Holds(Extract(written, kAiff), {{"Album", "標題"}, {"Creator", kAbsent}}));
    EXPECT_EQ(Rewritten(written, kAiff), written);
}

// Question marks in the chunk would hide the text that the ID3 chunk holds whole.
TEST(Aiff, LeavesOutAChunkForTextItsCodePageCannotHoldOrForNoText) {
    const std::pair<std::u16string, const char*> cases[] = {{u"Příliš 日本", "Příliš 日本"}, {u"", kAbsent}};
    for (const auto& [title, read] : cases) {
        const ByteVector written =
            Edited(Form({Text("NAME", "Old"), Common(), kSound}), kAiff,
                   [&, title = title](const Properties& values) { values.Set(Property::Title, title); });
        EXPECT_FALSE(Includes(written, Raw("NAME")));
        EXPECT_TRUE(Holds(Extract(written, kAiff), {{"Title", read}}));
    }
}

TEST(Aiff, ShrinksAndLeavesAFileWithoutTagsAlone) {
    const auto untitle = [](const Properties& values) { values.Remove(Property::Title); };
    // The title is the one frame in kId3, so its chunk must go as a whole instead of staying
    // behind empty.
    EXPECT_EQ(Edited(Form({Text("NAME", "Tag"), Common(), kId3, kSound}), kAiff, untitle), Form({Common(), kSound}));
    EXPECT_EQ(Rewritten(Form({Common(), kSound}), kAiff), Form({Common(), kSound}));
}

// Readers walk the chunks from the front, so the tags behind the sound grow or shrink where they are, in place: the
// bytes past the old end first, then the outer size, then the chunks in one call, with those behind them that shift
// written again; chunks that shrink come before the outer size, and the cut is last. At no call does a chunk reach
// past the outer size.
TEST(Aiff, TagsBehindTheSoundGrowAndShrinkWhereTheyAre) {
    const ByteVector author = Text("AUTH", "Me");
    // The ID3 chunk starts at 17686, NAME at 17718, AUTH at 17736, and the file ends at 17746.
    ByteVector file = Form({Common(), kSound, kId3, Text("NAME", "Old title"), author});
    // In the journal, w17746+1004 is a write of 1004 bytes at offset 17746, and z18742 a cut to
    // that size. The second step loses 8 bytes, just what NAME gives up in going from 22 to 14, so
    // the ID3 chunk keeps its size.
    const struct {
        std::u16string_view title;
        const char* calls;
    } steps[] = {
        {u"A longer title", "w17746+1004 s w6+2 w17692+54 s "},
        {u"Title", "w17711+1031 w7+1 z18742 s "},
    };
    for (const auto& step : steps) {
        const auto stream = MakeRef<TestStream>(file);
        const Extracted values = Extract(file, kAiff);
        values.Set(Property::Title, std::u16string(step.title));
        ASSERT_EQ(Write(*stream, values, kAiff), S_OK);
        EXPECT_EQ(stream->journal, step.calls);
        file = stream->Contents();
        EXPECT_TRUE(Includes(file, Join({Common(), kSound, Raw("ID3 ")})));
        EXPECT_TRUE(AsText(file).ends_with(AsText(author)));
        EXPECT_EQ(Extract(file, kAiff).Get(Property::Title), step.title);
    }
}

// A JPEG begins with FF D8 FF E0, and the last two look like a frame sync to an MPEG reader.
TEST(Aiff, TheId3ChunkFollowsTheUnsynchronisationOption) {
    const std::pair<std::vector<const char16_t*>, uint8_t> cases[] = {
        {{}, 0x80},
        {{Option::DisableID3v2UnsyncOnWrite}, 0},
    };
    for (const auto& [options, flags] : cases) {
        const How how{.factory = kAiff.factory, .mimeType = kAiff.mimeType, .options = options};
        const ByteVector written = Edited(Form({Common(), kSound}), how, [](const Properties& values) {
            StorePicture(values, kFrontCover, 0, u"image/jpeg", Hex("FFD8FFE0 0010"), u"");
            values.Set(Property::CoverArtFrontCount, 1);
        });
        const size_t chunk = AsText(written).find("ID3 ");
        ASSERT_TRUE(HasAt(written, chunk + 8, "ID3"));
        // The tag starts behind the chunk's 8-byte header, and byte 5 of an ID3v2 header holds the
        // flags, with 0x80 for unsynchronisation.
        EXPECT_EQ(written[chunk + 8 + 5], flags);
        EXPECT_TRUE(Holds(Extract(written, how), {{"CoverArtFrontImage.0", "6 bytes"}}));
    }
}

TEST(Aiff, RefusesWhatItCannotWriteSafely) {
    const Extracted values = Extract(Form({Common(), kId3}), kAiff);
    const ByteVector name = Text("NAME", "Old title");
    const HRESULT cutShort = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    // The second file has 92 of the 17640 bytes its SSND states, and the fourth 12 of the 24 its
    // ID3 chunk states. The values hold another title than NAME does, so there is a change to
    // write.
    const std::pair<ByteVector, HRESULT> cases[] = {
        {Form({name, Chunk("COMM", Noise(22)), kSound}), cutShort},
        {Form({name, Common(), Slice(kSound, 0, 100)}), cutShort},
        {Form({name, Common(), Text("SSND", ""), Noise(100)}),
         HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE)},  // still being recorded
        {Form({name, Common(), kSound, Slice(kId3, 0, 20)}), cutShort},
        {Chunk("FORM", Join({Raw("AIFC"), name, Common(), kSound})), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
    };
    for (const auto& [file, refusal] : cases) {
        ByteVector written = file;
        EXPECT_EQ(Write(written, values, kAiff), refusal) << &file - &cases[0].first;
        EXPECT_EQ(written, file);
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

/*
 * Checks the 128-byte ID3v1 tag at the end of an MP3 file, both ways: Tag and Mp3 lay out the
 * expected bytes, Extract turns them into properties, and Write puts properties back. A set of
 * values that came from kAudio, which has no tag, starts out empty, so a write from it replaces or
 * removes whatever tag the target file has.
 */
#include "TagBytes.h"
#include "audio/TagTesting.h"

namespace KvMetaData {
namespace {

using namespace Testing;
using namespace std::literals;

const How kId3v1{.factory = CreateMetaDataFactoryID3v11, .mimeType = u"audio/mpeg"};

ByteVector Tag(std::string title, std::string year, std::string comment, uint8_t genre) {
    // The 90 bytes are title, artist and album of 30 each; resize both cuts and fills with zeros.
    // With "TAG", year, comment and genre that makes 3 + 90 + 4 + 30 + 1 = 128.
    title.resize(90);
    year.resize(4);
    comment.resize(30);
    return ByteWriter().Text("TAG").Text(title).Text(year).Text(comment).U8(genre).Take();
}

ByteVector Mp3(std::string title, std::string year, std::string comment, uint8_t genre) {
    return Join({kAudio, Tag(std::move(title), std::move(year), std::move(comment), genre)});
}

TEST(Id3v1, ReadsBothVersions) {
    // The comment is 28 characters, then a zero and the track number 7, which is how version 1.1
    // marks a track. A title loses the spaces at both ends, a comment only those behind it.
    EXPECT_TRUE(Holds(Extract(Mp3("  Caf\xE9  ", "1999", "  x" + std::string(25, ' ') + "\0\7"s, 17), kId3v1),
                      {{"Title", "Café"},
                       {"Album", kAbsent},
                       {"ProductionYear", "1999"},
                       {"Comment", "  x"},
                       {"TrackNumber", "7"},
                       {"Genre", "Rock"}}));
    // Thirty characters leave no zero before the last byte, so that byte is text and not a track
    // number.
    const std::string full(30, 'c');
    EXPECT_TRUE(Holds(Extract(Mp3("", "    ", full, 255), kId3v1),
                      {{"Comment", full}, {"TrackNumber", kAbsent}, {"ProductionYear", kAbsent}, {"Genre", kAbsent}}));
    EXPECT_EQ(Extract(kAudio, kId3v1).result, E_FAIL);

    // Less in front of the tag than the APE footer that is read with it.
    ByteVector shortFile = Mp3("Short", "", "", 255);
    // Two bytes are left in front of the 128 of the tag.
    shortFile.erase(shortFile.begin(), shortFile.end() - 130);
    EXPECT_TRUE(Holds(Extract(shortFile, kId3v1), {{"Title", "Short"}}));
}

TEST(Id3v1, WritesWhatFitsAndRemovesAnEmptyTag) {
    const Extracted values = Extract(kAudio, kId3v1);
    // The leading space goes, the character that the tag cannot store becomes a question mark, and
    // 29 of the 40 letters fit behind it.
    values.Set(Property::Title, u" 標" + std::u16string(40, u't'));
    values.Set(Property::Comment, std::u16string(40, u'c'));
    values.Set(Property::ProductionYear, 1000);
    values.Set(Property::TrackNumber, 255);
    values.Set(Property::Genre, u"Rock");
    ExpectSafeWrite(kAudio, values, kId3v1);
    ByteVector file = Mp3("Old", "", "", 1);
    EXPECT_EQ(Write(file, values, kId3v1), S_OK);
    EXPECT_EQ(file, Mp3("?" + std::string(29, 't'), "1000", std::string(28, 'c') + "\0\xFF"s, 17));

    // None of these three values is stored: the track number exceeds a byte, and the genre name
    // must match in case. With nothing to hold, the tag goes.
    const Extracted unfit = Extract(kAudio, kId3v1);
    unfit.Set(Property::ProductionYear, 9999);
    unfit.Set(Property::TrackNumber, 300);
    unfit.Set(Property::Genre, u"rock");
    EXPECT_EQ(Write(file, unfit, kId3v1), S_OK);
    EXPECT_EQ(file, kAudio);
}

// Some taggers put an ID3v2 tag with a footer behind the ID3v1 tag, where readers do not look for the latter.
TEST(Id3v1, TheNewTagEndsTheFileWhereverTheOldOneStood) {
    const ByteVector trailing = Id3Tag(4, {Frame24("TALB", "\0Album"sv)}, 0x10);
    const ByteVector file = Join({kAudio, Tag("Old", "1999", "", 255), trailing});
    const Extracted values = Extract(kAudio, kId3v1);
    values.Set(Property::Title, u"New");
    ByteVector written = file;
    EXPECT_EQ(Write(written, values, kId3v1), S_OK);
    EXPECT_EQ(written, Join({kAudio, trailing, Tag("New", "", "", 255)}));
    // A second write must replace the tag that the first one put at the end, not add another.
    EXPECT_EQ(Write(written, values, kId3v1), S_OK);
    EXPECT_EQ(written, Join({kAudio, trailing, Tag("New", "", "", 255)}));

    ByteVector removed = file;
    EXPECT_EQ(Write(removed, Extract(kAudio, kId3v1), kId3v1), S_OK);
    EXPECT_EQ(removed, Join({kAudio, trailing}));
}

}  // namespace
}  // namespace KvMetaData

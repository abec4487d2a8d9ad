/*
 * Checks how APE tags are read from and written to files built byte by byte. Item and Footer make
 * the parts, and Tagged joins them behind the sample audio in the layout a write is expected to
 * leave. Values are extracted from such a file, edited and written back, and the result is often
 * compared whole with another built file, so that a stray byte fails the test. The factory runs
 * under two MIME types, since an MP3 file keeps its APE tag but gets no new one.
 */
#include "audio/TagTesting.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

using namespace Testing;
using namespace std::literals;

const How kApe{.factory = CreateMetaDataFactoryAPE, .mimeType = u"audio/x-ape"};
const How kMp3{.factory = CreateMetaDataFactoryAPE, .mimeType = u"audio/mpeg"};
constexpr uint32_t kBinary = 2;

ByteVector Item(std::string_view key, std::string_view value, uint32_t flags = 0) {
    return ByteWriter().U32Le(value.size()).U32Le(flags).Text(key).U8(0).Text(value).Take();
}

// The size field counts the items and this 32-byte footer but no header: for the 17 bytes of
// kTitle it holds 49. Flag bit 31 says that the tag has a header and bit 29 that this block is the
// header, hence 0x80000000 here and 0xA0000000 in Tagged.
ByteVector Footer(size_t itemBytes, size_t count, uint32_t flags = 0x80000000, uint32_t version = 2000) {
    return ByteWriter().Text("APETAGEX").U32Le(version).U32Le(itemBytes + 32).U32Le(count).U32Le(flags).Zeros(8).Take();
}

ByteVector Tagged(std::initializer_list<Bytes> items) {
    const ByteVector area = Join(items);
    return Join({kAudio, Footer(area.size(), items.size(), 0xA0000000), area, Footer(area.size(), items.size())});
}

void SetTitle(const Properties& values) {
    values.Set(Property::Title, u"New");
}

const ByteVector kTitle = Item("Title", "Old");

TEST(Ape, ReadsItemsUpToADamagedOne) {
    // The item with an empty key ends the reading, so the title behind it is absent while the
    // values before it stay. A binary Album is not taken for text. A cover needs a file name, a
    // zero byte and then the image; "no name" has no zero byte and is passed over.
    const ByteVector file =
        Tagged({Item("Mood", ""), Item("ARTIST", "Zoë"), Item("Track", "5/12"), Item("Album", "x", kBinary),
                Item("Cover Art (Front)", "c.JPG\0jpeg"sv, kBinary), Item("Cover Art (back)", "no name", kBinary),
                Item("XMP", XmpPacket(R"(xmp:Rating="3")")), Item("", "damaged"), kTitle});
    EXPECT_TRUE(Holds(Extract(file, kApe), {{"Creator", "Zoë"},
                                            {"TrackNumber", "5"},
                                            {"Album", kAbsent},
                                            {"Rating", "3"},
                                            {"Title", kAbsent},
                                            {"CoverArtFrontMimeType.0", "image/jpeg"},
                                            {"CoverArtFrontDescription.0", "c.JPG"},
                                            {"CoverArtFrontImage.0", "4 bytes"},
                                            {"CoverArtFrontCount", "1"},
                                            {"CoverArtBackCount", kAbsent}}));
    EXPECT_TRUE(Holds(Extract(file, kMp3), {{"Creator", "Zoë"}, {"CoverArtFrontCount", kAbsent}}));
}

TEST(Ape, ThePacketFollowsTheItems) {
    ExpectPacketFollowsTags(Tagged({Item("Artist", "Old"), Item("Album", "Own"), Item("XMP", kPacketBesideTags)}),
                            kApe);
}

TEST(Ape, ChecksTheFooter) {
    ByteVector tooShort = Footer(0, 0);
    // Byte 12 is the low byte of the size, behind the 8-byte mark and the 4-byte version.
    tooShort[12] = 16;  // less than the footer itself
    const HRESULT damaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    // A footer that is not taken for a tag gives S_OK without a title, but one whose size cannot
    // be true fails: 1 MiB of items does not fit in a file of 5049 bytes. Only the failing cases
    // go on to the write, which must refuse them.
    const std::tuple<ByteVector, HRESULT, const char*> cases[] = {
        {Footer(kTitle.size(), 1, 0, 1000), S_OK, "Old"},
        {Footer(kTitle.size(), 1, 0, 2001), S_OK, kAbsent},
        {Footer(kTitle.size(), 65537), S_OK, kAbsent},
        {Footer(0, 0), S_OK, kAbsent},
        {Footer(kTitle.size(), 1, 0xA0000000), S_OK, kAbsent},  // a header, which ends no tag
        {tooShort, E_FAIL, kAbsent},
        {Footer(MiB, 1), E_FAIL, kAbsent},
    };
    for (const auto& [footer, result, title] : cases) {
        const ByteVector original = Join({kAudio, kTitle, footer});
        const Extracted file = Extract(original, kApe);
        EXPECT_EQ(file.result, result);
        EXPECT_TRUE(Holds(file, {{"Title", title}}));
        if (result == S_OK) continue;
        ByteVector written = original;
        SetTitle(file);
        EXPECT_EQ(Write(written, file, kApe), damaged);
        EXPECT_EQ(written, original);
    }
}

// Some taggers leave a header and a footer with nothing between them; a footer alone is as empty.
TEST(Ape, FillsAnEmptyTagAndLeavesOneAloneThatStaysEmpty) {
    const ByteVector footer = Footer(0, 0);
    for (const ByteVector& empty : {Join({Footer(0, 0, 0xA0000000), footer}), footer}) {
        const ByteVector file = Join({kAudio, empty});
        // The MP3 type gets its title here because a tag, though empty, is already there. The old
        // header and footer must be replaced, not added to.
        for (const How& how : {kApe, kMp3}) EXPECT_EQ(Edited(file, how, SetTitle), Tagged({Item("Title", "New")}));
        ByteVector untouched = file;
        EXPECT_EQ(Write(untouched, Extract(file, kApe), kApe), S_FALSE);
        EXPECT_EQ(untouched, file);
    }
}

// A track number is a number to the host, so only a disc number can come with a total of its own.
TEST(Ape, ANewNumberKeepsTheTotalOfTheOldOne) {
    // Each row holds the old text of both numbers, the new disc number and the two texts expected.
    // The total and the spaces around the slash are carried over, a total in the new value wins,
    // and a slash with nothing behind it is dropped.
    const std::tuple<std::string_view, std::u16string_view, std::string_view, std::string_view> cases[] = {
        {"3/12", u"7", "7/12", "7/12"},
        {"3 / 12", u"7", "7 / 12", "7 / 12"},
        {"3/12", u"7/13", "7/12", "7/13"},
        {"3/", u"7", "7", "7"},
        {"3", u"7", "7", "7"},
    };
    for (const auto& [old, disc, writtenTrack, writtenDisc] : cases) {
        const ByteVector edited =
            Edited(Tagged({Item("Track", old), Item("Disc", old)}), kApe, [&, disc = disc](const Properties& values) {
                values.Set(Property::TrackNumber, 7);
                values.Set(Property::DiscNumber, std::u16string(disc));
            });
        EXPECT_TRUE(Includes(edited, Item("Track", writtenTrack))) << old;
        EXPECT_TRUE(Includes(edited, Item("Disc", writtenDisc))) << old;
        EXPECT_TRUE(Includes(edited, Item("DISCNUMBER", writtenDisc))) << old;  // new, with the total of its twin
    }
}

TEST(Ape, ChangesOnlyWhatWasChanged) {
    const ByteVector track = Item("Track", "5/12");
    const ByteVector cover = Item("Cover Art (Front)", "cover.JPG\0jpeg"sv, kBinary);
    const ByteVector file =
        Tagged({cover, track, Item("TITLE", "Old"), Item("Mood", ""), Item("Disc", "1"), Item("Genre", "Pop")});
    const ByteVector edited = Edited(file, kApe, [](const Properties& values) {
        SetTitle(values);
        values.Set(Property::Genre, u"");
    });
    // Items come out in order of value length: 0, 1, 1, 3, 4 and 14 bytes. Setting an empty string
    // removes the genre, while the empty Mood, which was not touched, stays. TITLE keeps its
    // spelling.
    EXPECT_EQ(edited, Tagged({Item("Mood", ""), Item("Disc", "1"), Item("DISCNUMBER", "1"), Item("TITLE", "New"), track,
                              cover}));
    EXPECT_EQ(Rewritten(edited, kApe), edited);

    const ByteVector twins = Tagged({Item("Album artist", "Various"), Item("BAND", "B")});
    EXPECT_TRUE(Holds(Extract(Rewritten(twins, kApe), kApe), {{"AlbumArtist", "B"}}));
    const ByteVector rated = Edited(file, kApe, [](const Properties& values) { values.Set(Property::Rating, 2.0); });
    EXPECT_TRUE(Holds(Extract(rated, kApe), {{"Rating", "2"}}));
}

TEST(Ape, PutsTheTagBetweenTheAudioAndAnId3v1Tag) {
    const ByteVector version1 = Join({Raw("TAG"), ByteVector(125, 1)});
    const ByteVector bare = Join({kAudio, version1});
    const ByteVector tagged = Edited(bare, kApe, SetTitle);
    EXPECT_EQ(tagged, Join({Tagged({Item("Title", "New")}), version1}));
    EXPECT_EQ(Edited(tagged, kApe, [](const Properties& values) { values.Remove(Property::Title); }), bare);
    ByteVector mp3 = bare;  // gets no new tag, which is no change
    const Extracted values = Extract(mp3, kMp3);
    SetTitle(values);
    EXPECT_EQ(Write(mp3, values, kMp3), S_FALSE);
    EXPECT_EQ(mp3, bare);

    // The footer claims a header, yet audio stands in its place. The write has to keep those 32
    // bytes and add the header, so the file grows even for a title of equal length, as
    // ExpectSafeWrite needs.
    const ByteVector headerMissing = Join({kAudio, kTitle, Footer(kTitle.size(), 1)});
    EXPECT_EQ(Rewritten(headerMissing, kApe), Tagged({kTitle}));
    ExpectSafeWrite(headerMissing, Extract(tagged, kApe), kApe);
}

// The ID3v2 writer moves such a tag to the front, so it must not hide the APE tag from the write before.
TEST(Ape, ReadsAndKeepsTheTagInFrontOfAnId3v2EndTag) {
    // 10 bytes of header, 5 of content and 10 of footer. The footer repeats the size, so a reader
    // coming from the end can step over all 25 to the APE tag.
    const ByteVector endTag = Join({Hex("494433 0400 10 00000005"), ByteVector(5), Hex("334449 0400 10 00000005")});
    const ByteVector version1 = Join({Raw("TAG"), ByteVector(125, 1)});
    for (const ByteVector& behind : {endTag, Join({endTag, version1})}) {
        const ByteVector file = Join({Tagged({kTitle}), behind});
        EXPECT_TRUE(Holds(Extract(file, kMp3), {{"Title", "Old"}}));
        EXPECT_EQ(Edited(file, kMp3, SetTitle), Join({Tagged({Item("Title", "New")}), behind}));
    }
}

TEST(Ape, ATagOf131BytesIsNoId3v1Tag) {
    // Items of 17 and 50 bytes between a header and a footer of 32 each make 131. The last 128
    // bytes then start 3 bytes into the header, at the "TAG" of "APETAGEX", where an ID3v1 tag
    // would begin.
    const ByteVector file = Tagged({kTitle, Item("X", std::string(40, 'x'))});
    ASSERT_TRUE(HasAt(file, file.size() - 128, "TAG"));
    const How id3v1{.factory = CreateMetaDataFactoryID3v11, .mimeType = u"audio/mpeg"};
    EXPECT_EQ(Extract(file, id3v1).result, E_FAIL);
    EXPECT_TRUE(StartsWith(Edited(file, id3v1, SetTitle), AsText(file)));
    EXPECT_TRUE(Holds(Extract(file, kMp3), {{"Title", "Old"}}));
}

TEST(Ape, WritesOnePictureOfAKindAndKeepsThoseItCannotWrite) {
    const ByteVector gif = Item("Cover Art (back)", "b.gif\0g"sv, kBinary);
    const ByteVector unreported = Item("Cover Art (other)", "x", kBinary);
    const ByteVector file = Tagged({unreported, gif, Item("Cover Art (booklet)", "b.png\0p"sv, kBinary)});
    const ByteVector edited = Edited(file, kApe, [](const Properties& values) {
        values.Remove(Property::CoverArtBookletImage[0]);
        // Three covers compete for one key, and the last that can be written wins: the GIF is
        // passed over and "second" displaces "first". The name stored is that of the description
        // without its folders, with the extension of the image type, so sleeve.tif becomes
        // sleeve.png.
        StorePicture(values, kFrontCover, 0, u"image/jpeg", Raw("first"), u"");
        StorePicture(values, kFrontCover, 1, u"image/PNG", Raw("second"), u"C:\\art\\sleeve.tif");
        StorePicture(values, kFrontCover, 2, u"image/gif", Raw("third"), u"");
    });
    EXPECT_EQ(edited, Tagged({unreported, gif, Item("Cover Art (front)", "sleeve.png\0second"sv, kBinary)}));
}

// Two taggers may each leave a cover under the same key in its own letter case.
TEST(Ape, KeepsOneCoverOfAKindWhenTwoKeysDifferOnlyInCase) {
    const ByteVector first = Item("Cover Art (front)", "a.jpg\0one"sv, kBinary);
    const ByteVector file = Tagged({first, Item("Cover Art (Front)", "b.jpg\0two"sv, kBinary)});
    ASSERT_TRUE(Holds(Extract(file, kApe), {{"CoverArtFrontCount", "2"}}));

    const ByteVector removed = Edited(file, kApe, [](const Properties& values) {
        values.Remove(Property::CoverArtFrontMimeType[1]);
        values.Remove(Property::CoverArtFrontImage[1]);
        values.Remove(Property::CoverArtFrontDescription[1]);
        values.Set(Property::CoverArtFrontCount, 1);
    });
    EXPECT_EQ(removed, Tagged({first}));

    const ByteVector kept = Rewritten(file, kApe);
    // Without any edit the two covers still collapse into one, and the later image is the one that
    // stays.
    EXPECT_EQ(kept, Tagged({Item("Cover Art (front)", "b.jpg\0two"sv, kBinary)}));
    EXPECT_EQ(Rewritten(kept, kApe), kept);
}

}  // namespace
}  // namespace KvMetaData

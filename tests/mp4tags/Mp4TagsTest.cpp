// The tag side of the MP4 factory.
#include "images/xmp/Packets.h"
#include "lib/CoverArt.h"
#include "mp4tags/Factories.h"
#include "mp4tags/Mp4Location.h"
#include "mp4tags/TagFile.h"
#include "platform/SystemError.h"

namespace KvMetaData::Testing::TagBoxes {
namespace {

// The tests build small MP4 files in memory from box helpers, pass them through the factory and
// check the resulting properties or bytes. Most writing tests go through Edited, which extracts,
// applies an edit, saves, and then repeats the whole round to show that a second save finds
// nothing to do. Where a save has to be refused, a test calls Extract and Write itself and
// compares the file with its old bytes. Expected results are often a complete item list, so an
// extra, lost or reordered item fails the comparison too.
const ByteVector kPng = Hex("89504E47 0D0A1A0A 00");
// Like kPng, this is a signature with a byte behind it and not a picture that could be decoded:
// the tests compare bytes and MIME types only.
const ByteVector kJpeg = Hex("FFD8FFE0 00");

// The MIME type selects the flavour of the container. The tests below pass audio/3gpp or
// audio/quicktime where place boxes or read-only tags matter.
How Mp4(std::vector<const char16_t*> options = {}, std::u16string mimeType = u"audio/mp4") {
    return {.factory = CreateMetaDataFactoryMP4, .mimeType = std::move(mimeType), .options = std::move(options)};
}

/// Extracts, edits and writes back, and checks that doing all that again changes nothing.
template <class Edit>
ByteVector Edited(ByteVector bytes, Edit edit, const How& how = Mp4()) {
    // Values are extracted from the bytes as they stand at each call, so the second round edits
    // what the first one saved. An edit must therefore come to the same result when applied twice:
    // setting a value it has already set, or removing one that is gone.
    const auto write = [&](ByteVector& file) {
        const Extracted values = Extract(file, how);
        edit(values);
        return Write(file, values, how);
    };
    // SUCCEEDED lets S_FALSE pass as well, because some edits are expected to leave the file as it
    // is. Only the second round insists on S_FALSE.
    EXPECT_TRUE(SUCCEEDED(write(bytes)));
    ByteVector again = bytes;
    EXPECT_EQ(write(again), S_FALSE);
    EXPECT_TRUE(again == bytes);
    return bytes;
}

// The kind is an index into CoverArtNameTable; as the tests below use it, 0 gives front covers and
// 1 gives back covers. Pages count from 0 within a kind.
void SetCover(const Properties& values, size_t kind, uint32_t page, std::u16string_view mimeType, Bytes image) {
    StorePicture(values, CoverArtNameTable[kind], page, mimeType, image, {});
}

TEST(Mp4Tags, ReadsRealFiles) {
    EXPECT_TRUE(Holds(Extract(DataFile("mp4tags/book.m4a"), Mp4()), {{"Title", "Book"},
                                                                     {"ProductionYear", "2003"},
                                                                     {"ReleaseDate", "2003-05-01"},
                                                                     {"TrackNumber", "3"},
                                                                     {"NumberOfTracks", "12"},
                                                                     {"CoverArtFrontCount", "1"},
                                                                     {"CoverArtFrontMimeType.0", "image/jpeg"},
                                                                     {"ChapterCount", "3"},
                                                                     {"ChapterStart.1", "1.4"},
                                                                     {"ChapterDescription.1", "Zwölf"},
                                                                     {"ChapterDescription.2", "Outro"}}));
    // With the option set the count is absent altogether, not 0, so a host cannot mistake skipped
    // covers for a file without any.
    EXPECT_TRUE(
        Holds(Extract(DataFile("mp4tags/book.m4a"), Mp4({Option::IgnoreCoverArt})), {{"CoverArtFrontCount", kAbsent}}));
    // A coordinate is reported without a sign and the hemisphere has its own property: 73.5 with W
    // is a longitude of -73.5, and 33.8688 with S below is a latitude of -33.8688.
    EXPECT_TRUE(Holds(Extract(DataFile("mp4tags/place.3gp"), Mp4({}, u"audio/3gpp")), {{"Title", "Harbour"},
                                                                                       {"Exif.GPSLatitude", "40.75"},
                                                                                       {"Exif.GPSLongitude", "73.5"},
                                                                                       {"Exif.GPSLongitudeRef", "W"}}));
    EXPECT_TRUE(
        Holds(Extract(DataFile("mp4tags/place.mov"), Mp4({}, u"audio/quicktime")), {{"Title", "Harbour"},
                                                                                    {"ProductionYear", "2019"},
                                                                                    {"Exif.GPSLatitude", "33.8688"},
                                                                                    {"Exif.GPSLatitudeRef", "S"}}));
}

// A QuickTime movie's own tags are only read. Given back as they are, they leave nothing to store; a change to one of
// them is refused with the file as it was, since the XMP packet, which gets the rest, loses to them on reading.
TEST(Mp4Tags, ReadsQuickTimeNumbersAndRefusesToChangeThem) {
    const How how = Mp4({}, u"audio/quicktime");
    // The disk item holds number 2 of a total of 3, yet DiscNumber reads as plain 2. The genre is
    // a number counted from 1: 0x0011 is 17, which stands for entry 16 of the ID3v1 list, Reggae.
    ByteVector file = FileWithUserData({ItemList({Box("disk", {Data(Hex("0000 0002 0003"), 0)}),
                                                  Box("gnre", {Data(Hex("0011"), 0)}), TextItem("\251wrt", "Bea")})},
                                       "qt  ");
    const ByteVector original = file;
    const Extracted values = Extract(file, how);
    EXPECT_EQ(values.Get(Property::DiscNumber), u"2");
    EXPECT_TRUE(Holds(values, {{"Genre", "Reggae"}, {"Composer", "Bea"}}));
    EXPECT_EQ(Write(file, values, how), S_FALSE);
    // The file holds no title, so this is not a change to one of its own tags: the save reports
    // nothing to store instead of refusing. The title stays in `values` for the saves that follow.
    values.Set(Property::Title, u"Not held");
    EXPECT_EQ(Write(file, values, how), S_FALSE);

    values.Set(Property::Composer, u"Cy");
    EXPECT_EQ(Write(file, values, how), E_NOTIMPL);
    // Putting the old composer back leaves the removed genre as the only change to a held tag, so
    // the next refusal can come from nothing else.
    values.Set(Property::Composer, u"Bea");
    values.Remove(Property::Genre);
    EXPECT_EQ(Write(file, values, how), E_NOTIMPL);
    // One comparison at the end covers all four saves, since each of them worked on the same
    // bytes.
    EXPECT_EQ(file, original);
}

TEST(Mp4Tags, InventsNoPlace) {
    // One property set takes every attempt, so a single stray value from any of them would show up
    // in FactsOf.
    const Properties file = Properties::Create();
    for (const auto* text : {u"", u"35.6 139.7", u"+35.6/", u"n-a-"}) SetGpsFromLocationText(file, text);
    // The number is 2 to the power of 31, one more than a signed 32-bit integer can hold, and far
    // from any latitude.
    SetGpsCoordinateFromText(file, kGpsLatitude, "2147483648");
    EXPECT_EQ(FactsOf(file), Facts());
    // The other direction: a latitude that a host has set to a billion degrees must yield no text
    // rather than a malformed one.
    file.Set(Property::Exif::GPSLatitude, 1e9);
    EXPECT_FALSE(FormatGpsCoordinateText(file, kGpsLatitude));
}

TEST(Mp4Tags, JoinsChapterPicturesToTheirTexts) {
    // Builds a track whose samples lie back to back in one chunk at `offset`. The time scale is
    // 1000 and each sample lasts 2000, so sample n starts at 2n seconds.
    const auto track = [](uint32_t id, std::string_view handler, Bytes entry, uint32_t offset, Pieces samples,
                          Bytes references) {
        // The sample size box starts with a common size of 0, which means that a list follows with
        // a size of its own for each sample.
        ByteWriter sizes;
        for (const Bytes sample : samples) sizes.U32Be(sample.size());
        const ByteVector tables =
            Box("stbl",
                {FullBox("stsd", {Words({1}), entry}), FullBox("stts", {Words({1, samples.size(), 2000})}),
                 FullBox("stsc", {Words({1, 1, samples.size(), 1})}),
                 FullBox("stsz", {Words({0, samples.size()}), sizes.View()}), FullBox("stco", {Words({1, offset})})});
        // The first word of the track header holds its flags. It becomes 1, enabled, for the track
        // that has references, here the sound, and 0 for the two chapter tracks that it refers to.
        return Box("trak", {Box("tkhd", {Words({!references.empty(), 0, 0, id}), ByteVector(68)}), references,
                            Box("mdia", {FullBox("mdhd", {Words({0, 0, 1000, 6000, 0})}),
                                         FullBox("hdlr", {Words({0}), AsBytes(handler), ByteVector(13)}),
                                         Box("minf", {tables})})});
    };
    // The length in front says 9 bytes, but the sample ends after the three of "One". The reader
    // has to stop at the end of the sample.
    const ByteVector text = Hex("0009 4F6E65");
    // A PNG header of one by one pixel with 40 KiB of noise behind it, so that comparing the
    // images later covers a long run of bytes and not just the signature.
    const ByteVector picture =
        Join({Hex("89504E47 0D0A1A0A 0000000D 49484452 00000001 00000001 0802000000"), Noise(40 * KiB)});
    const ByteVector junk(20, 0x11);
    // The media start at 24, behind a file type box of 16 bytes and a box header of 8. The text
    // takes 5 bytes, which puts the first picture at 29. The sound track names tracks 2 and 3 as
    // its chapters; it points at the text bytes itself, as its sound is not looked at.
    const ByteVector file =
        Join({FileType(), Box("mdat", {text, picture, junk, picture}),
              Movie({track(1, "soun", AacEntry(), 24, {text}, Box("tref", {Box("chap", {Words({2, 3})})})),
                     track(2, "text", Box("tx3g", {ByteVector(38)}), 24, {text}, {}),
                     track(3, "vide", Box("png ", {ByteVector(78)}), 29, {picture, junk, picture}, {})})});
    const Extracted full = Extract(file, Mp4());
    // The picture track has samples at 0, 2 and 4 seconds, but the one at 2 is junk and makes no
    // chapter. The text track has a single sample at 0. So chapter 0 gets text and picture, and
    // chapter 1 starts at 4 with a picture and an empty description.
    EXPECT_TRUE(Holds(full, {{"ChapterCount", "2"},
                             {"ChapterDescription.0", "One"},
                             {"ChapterMimeType.0", "image/png"},
                             {"ChapterStart.1", "4"},
                             {"ChapterDescription.1", ""}}));
    EXPECT_TRUE(full.Get(Property::ChapterImage[1]) == picture);
    // Leaving out the images drops only their bytes; the MIME type is still reported.
    EXPECT_TRUE(Holds(Extract(file, Mp4({Option::IgnoreChapterImages})),
                      {{"ChapterMimeType.0", "image/png"}, {"ChapterImage.0", kAbsent}}));
}

TEST(Mp4Tags, WritesChangedItemsAndLeavesTheOthers) {
    // Two items of the same type and a rating in a wording of its own: rewriting any of them from
    // its property could merge the artists or reformat "4.50 stars".
    const ByteVector kept =
        Join({TextItem("\251ART", "Ann"), TextItem("\251ART", "Bea"), Freeform("rating", "4.50 stars")});
    const ByteVector saved =
        Edited(FileWithUserData({ItemList({kept, TextItem("\251cmt", "Gone")})}), [](const Properties& values) {
            values.Remove(Property::Comment);
            values.Set(Property::ReplayGainTrackGain, -6.5);
            values.Set(Property::HeadwordList, u"rock;live");
        });
    // The match includes the header of the list, so the list holds these items and no others: the
    // comment is gone, the kept bytes are in their old order, and the gain is appended with two
    // decimals and its unit. The headwords are not among the items, yet the next check reads them
    // back.
    EXPECT_EQ(Occurrences(saved, ItemList({kept, Freeform("replaygain_track_gain", "-6.50 dB")})), 1u);
    EXPECT_TRUE(Holds(Extract(saved, Mp4()), {{"Comment", kAbsent}, {"HeadwordList", "rock;live"}}));
}

TEST(Mp4Tags, TheComposerIsTheWriterItem) {
    const auto composer = [](const Properties& values) { values.Set(Property::Composer, u"New"); };
    EXPECT_TRUE(
        Holds(Extract(FileWithUserData({ItemList({TextItem("\251wrt", "Bea")})}), Mp4()), {{"Composer", "Bea"}}));
    EXPECT_EQ(Occurrences(Edited(File({}), composer), ItemList({TextItem("\251wrt", "New")})), 1u);

    // Where this library kept it before.
    const ByteVector former = FileWithUserData({ItemList({Freeform("composer", "Old")})});
    EXPECT_TRUE(Holds(Extract(former, Mp4()), {{"Composer", "Old"}}));
    const ByteVector moved = Edited(former, composer);
    // Matching the whole list shows that the former item went when the value moved. Had it stayed,
    // the file would hold two composers.
    EXPECT_EQ(Occurrences(moved, ItemList({TextItem("\251wrt", "New")})), 1u);
    EXPECT_TRUE(Holds(Extract(moved, Mp4()), {{"Composer", "New"}}));
}

// Only the broken item's values are lost, and a save copies its bytes as they are.
TEST(Mp4Tags, ReadsTheItemsAroundABrokenOne) {
    // In turn: a data box whose size is 0; one that claims 255 bytes where 17 are left; one with 2
    // bytes where the type and locale alone need 8; and a good picture followed by 4 bytes, too
    // few for another box header. The last one loses its good picture too, as the absent cover
    // count shows.
    const ByteVector broken[] = {
        Box("gnre", {Words({0}), Raw("data"), Words({0, 0}), Hex("0012")}),  // a 'data' box of size 0
        Box("\251cmt", {Words({0xFF}), Raw("data"), Words({1, 0}), Raw("x")}),
        Box("\251cmt", {Box("data", {Hex("0000")})}),
        Box("covr", {Data(kJpeg, 13), Words({4})}),
    };
    for (const ByteVector& item : broken) {
        const ByteVector file =
            FileWithUserData({ItemList({TextItem("\251nam", "Song"), item, TextItem("\251ART", "Singer")})});
        EXPECT_TRUE(Holds(Extract(file, Mp4()), {{"Title", "Song"},
                                                 {"Creator", "Singer"},
                                                 {"Genre", kAbsent},
                                                 {"Comment", kAbsent},
                                                 {"CoverArtFrontCount", kAbsent}}));
        // The genre and the cover are set because broken items of those types are in the table. A
        // new value must be stored beside the broken item, not in place of it.
        const ByteVector saved = Edited(file, [](const Properties& values) {
            values.Set(Property::Title, u"New");
            values.Set(Property::Genre, u"Jazz");
            SetCover(values, 0, 0, u"image/png", kPng);
        });
        EXPECT_EQ(Occurrences(saved, item), 1u);
        EXPECT_TRUE(Holds(Extract(saved, Mp4()), {{"Title", "New"}, {"Creator", "Singer"}, {"Genre", "Jazz"}}));
    }
}

TEST(Mp4Tags, TheChangedOneOfYearAndDateWins) {
    const ByteVector dated = FileWithUserData({ItemList({TextItem("\251day", "2001-02-03")})});
    // Tags() gives the item's text as the tag layer sees it, under the name "year", whichever of
    // the two properties it came from.
    const auto yearAfter = [](const ByteVector& file, auto edit) { return TagFile(Edited(file, edit)).Tags()["year"]; };
    const auto setDate = [](const Properties& values) { values.Set(Property::ReleaseDate, u"2003-05-01"); };
    const auto setYear = [](const Properties& values) { values.Set(Property::ProductionYear, 2010); };
    // With the dated file, setting one property leaves the other at its extracted value, so the
    // two contradict each other: the year becomes 2010 while the date still says 2001-02-03. The
    // empty file shows that either one also suffices alone.
    for (const ByteVector& file : {dated, File({})}) {
        EXPECT_EQ(yearAfter(file, setDate), "2003-05-01");
        EXPECT_EQ(yearAfter(file, setYear), "2010");
    }
    EXPECT_EQ(yearAfter(dated,
                        [](const Properties& values) {
                            values.Remove(Property::ProductionYear);
                            values.Remove(Property::ReleaseDate);
                        }),
              "");
}

// The year and the release date name one item, which holds the date where there is one and else the year. Every date
// holds its year, so a removed year takes the item and the date along; a removed date leaves the year. A removal of
// the year that the date's new value would undo is refused.
TEST(Mp4Tags, ARemovedYearTakesTheItemAndARemovedDateLeavesTheYear) {
    const ByteVector dated = FileWithUserData({ItemList({TextItem("\251day", "2001-02-03")})});
    const ByteVector yearless =
        Edited(dated, [](const Properties& values) { values.Remove(Property::ProductionYear); });
    // Searching the raw bytes rather than the properties also rules out a copy of the date in a
    // packet.
    EXPECT_EQ(Occurrences(yearless, Raw("2001")), 0u);
    EXPECT_TRUE(Holds(Extract(yearless, Mp4()), {{"ProductionYear", kAbsent}, {"ReleaseDate", kAbsent}}));

    const auto yearAfter = [&](auto edit) { return TagFile(Edited(dated, edit)).Tags()["year"]; };
    EXPECT_EQ(yearAfter([](const Properties& values) { values.Remove(Property::ReleaseDate); }), "2001");
    // With the date removed, a year set in the same edit replaces the 2001 that the old date would
    // have left.
    EXPECT_EQ(yearAfter([](const Properties& values) {
                  values.Remove(Property::ReleaseDate);
                  values.Set(Property::ProductionYear, 2010);
              }),
              "2010");

    ByteVector file = dated;
    const Extracted values = Extract(file, Mp4());
    // The new date would bring back a year, 2003, just as the host asks for none. The save fails
    // before it changes a byte.
    values.Remove(Property::ProductionYear);
    values.Set(Property::ReleaseDate, u"2003-05-01");
    EXPECT_EQ(Write(file, values, Mp4()), E_INVALIDARG);
    EXPECT_TRUE(file == dated);

    // A date without a year gives the host no year to remove.
    const ByteVector undated = FileWithUserData({ItemList({TextItem("\251day", "spring")})});
    // "spring" yields no ProductionYear on reading. If that absence counted as a removal, this
    // edit of the title would delete the item.
    const ByteVector titled = Edited(undated, [](const Properties& values) { values.Set(Property::Title, u"T"); });
    EXPECT_EQ(TagFile(titled).Tags()["year"], "spring");
}

// A number keeps the total that its item held, unless the host changes that too: with the tracks' own property, or
// with a disc text such as 3/4.
TEST(Mp4Tags, NumbersKeepTheirTotals) {
    // The value is four 16-bit numbers, of which the second is the number and the third the total:
    // track 3 of 12 is 0, 3, 12, 0. A total of 0 means that none is given.
    const auto pair = [](std::string_view type, uint16_t number, uint16_t total) {
        return Box(type, {Data(ByteWriter().U16Be(0).U16Be(number).U16Be(total).U16Be(0).View(), 0)});
    };
    const ByteVector numbered = FileWithUserData({ItemList({pair("trkn", 3, 12), pair("disk", 1, 2)})});
    // Each lambda has a type of its own, so std::function is needed to put them into one table.
    const struct {
        std::function<void(const Properties&)> edit;
        ByteVector items;
    } cases[] = {
        {[](const Properties& values) { values.Set(Property::TrackNumber, 7); },
         Join({pair("trkn", 7, 12), pair("disk", 1, 2)})},
        {[](const Properties& values) { values.Set(Property::DiscNumber, u"2"); },
         Join({pair("trkn", 3, 12), pair("disk", 2, 2)})},
        {[](const Properties& values) { values.Set(Property::DiscNumber, u"3/4"); },
         Join({pair("trkn", 3, 12), pair("disk", 3, 4)})},
        {[](const Properties& values) {
             values.Set(Property::TrackNumber, 5);
             values.Set(Property::NumberOfTracks, 20);
         },
         Join({pair("trkn", 5, 20), pair("disk", 1, 2)})},
        {[](const Properties& values) { values.Remove(Property::NumberOfTracks); },
         Join({pair("trkn", 3, 0), pair("disk", 1, 2)})},
    };
    // Each case starts again from 3 of 12 and 1 of 2 and compares both items, so a change to the
    // track must also leave the disc alone, and the reverse.
    for (const auto& [edit, items] : cases) EXPECT_EQ(Occurrences(Edited(numbered, edit), ItemList({items})), 1u);
}

// What only the cut item of a list holds reads across the cut, as other readers show it, and goes only with that item.
TEST(Mp4Tags, RefusesToRemoveWhatOnlyACutItemHolds) {
    ByteVector file = FileWithUserData({CutShortList({TextItem("\251nam", "Song"), TextItem("\251cmt", "Note")}, 4)});
    const ByteVector original = file;
    const Extracted values = Extract(file, Mp4());
    EXPECT_TRUE(Holds(values, {{"Title", "Song"}, {"Comment", "Note"}}));
    // The comment is in the last item, the one that the cut goes through. Its removal is refused
    // with the code for a corrupt file, and not silently dropped, because the text would still be
    // readable afterwards.
    values.Remove(Property::Comment);
    EXPECT_EQ(Write(file, values, Mp4()), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
    EXPECT_TRUE(file == original);
}

// A packet left with nothing goes, and takes its box with it.
TEST(Mp4Tags, APacketLeftEmptyGoesWithItsBox) {
    // The rating is the only property in the packet, so its removal leaves nothing that would
    // justify the box.
    const ByteVector file =
        Join({FileWithUserData({ItemList({TextItem("\251nam", "Song")})}), XmpBox(AsText(Packet("xmp:Rating='3'")))});
    EXPECT_TRUE(Holds(Extract(file, Mp4()), {{"Rating", "3"}}));
    const ByteVector saved = Edited(file, [](const Properties& values) { values.Remove(Property::Rating); });
    EXPECT_EQ(Occurrences(saved, Raw("uuid")), 0u);
    EXPECT_TRUE(Holds(Extract(saved, Mp4()), {{"Title", "Song"}, {"Rating", kAbsent}}));
}

TEST(Mp4Tags, WritesAPlaceAndKeepsItWhenItsPropertiesGo) {
    const How how = Mp4({}, u"audio/3gpp");
    const ByteVector placed = Edited(
        File({}, "3gp4"), [](const Properties& values) { SetGpsFromLocationText(values, u"+1-140"); }, how);
    // Coordinates are stored as fixed-point numbers with 16 fraction bits, longitude first: -140
    // becomes -140 * 65536, and latitude 1 becomes 65536.
    EXPECT_EQ(Occurrences(placed, Location("", -140 * 65536, 65536)), 1u);
    // Half a place cannot be stored, and the missing latitude is not taken as a wish to delete the
    // box: the file comes back byte for byte.
    EXPECT_EQ(Edited(
                  placed, [](const Properties& values) { values.Remove(Property::Exif::GPSLatitude); }, how),
              placed);
}

TEST(Mp4Tags, StoresCoversByKindAndPage) {
    // The byte behind the signature numbers the picture, which makes its position in the saved box
    // visible.
    const auto page = [](uint8_t number) { return Join({kJpeg, Words({number}, 1)}); };
    const How how = Mp4({Option::WriteVXCoverArt});
    const ByteVector saved = Edited(
        File({}),
        [&](const Properties& values) {
            // The back cover is set first and numbered 11, yet it must end up behind the front
            // pages 0 to 10. Eleven pages are needed to reach index 10, which would come before 2
            // if the property names were sorted as text.
            SetCover(values, 1, 0, u"image/jpeg", page(11));
            for (uint8_t i = 0; i < 11; ++i) SetCover(values, 0, i, u"image/jpeg", page(i));
        },
        how);
    ByteVector pictures;
    // The expected order is front pages by number, then the back cover. Type 13 marks JPEG data,
    // as 14 marks PNG.
    for (uint8_t i = 0; i < 12; ++i) Append(pictures, Data(page(i), 13));
    EXPECT_EQ(Occurrences(saved, Box("covr", {pictures})), 1u);

    // Without the option, and although it is a PNG, the new picture must reach the maker's box.
    const ByteVector replaced = Edited(saved, [](const Properties& values) {
        SetCover(values, 0, 0, u"image/png", kPng);
        // Dropping the last page takes both steps, removing the image and lowering the count from
        // 11 to 10. The back cover has to survive as the only one of its kind.
        values.Remove(Property::CoverArtFrontImage[10]);
        values.Set(Property::CoverArtFrontCount, 10);
    });
    EXPECT_TRUE(
        Holds(Extract(replaced, Mp4()),
              {{"CoverArtFrontMimeType.0", "image/png"}, {"CoverArtFrontCount", "10"}, {"CoverArtBackCount", "1"}}));
}

TEST(Mp4Tags, KeepsCoversThatItCannotReplaceOrDoesNotReport) {
    // A picture one byte larger than 8 MiB is not reported, and neither is the small one behind
    // it. The count of 2 below therefore covers only the first two pictures.
    const ByteVector unreported = Join({Data(ByteVector(8 * MiB + 1), 13), Data(kJpeg, 13)});
    ByteVector file = FileWithUserData({ItemList({Box("covr", {Data(kJpeg, 13), Data(kJpeg, 13), unreported})})});
    const Extracted values = Extract(file, Mp4());
    EXPECT_EQ(values.Get(Property::CoverArtFrontCount), 2);

    // The GIF cannot take the place of the JPEG, but it does not make the save fail either: the
    // old picture stays, while page 1 becomes a PNG with type 14. The unreported pictures follow
    // unchanged.
    SetCover(values, 0, 0, u"image/gif", Raw("GIF89a"));
    SetCover(values, 0, 1, u"image/png", kPng);
    ASSERT_TRUE(SUCCEEDED(Write(file, values, Mp4())));
    EXPECT_EQ(Occurrences(file, Box("covr", {Data(kJpeg, 13), Data(kPng, 14), unreported})), 1u);
    // The access state is where a host can tell the two apart: one picture was stored and the
    // other was not.
    EXPECT_NE(values.AccessState(Property::CoverArtFrontImage[0]), values.AccessState(Property::CoverArtFrontImage[1]));
}

}  // namespace
}  // namespace KvMetaData::Testing::TagBoxes

// What the tag boxes read as, and what a save makes of them.
#include "mp4tags/TagFile.h"
#include "platform/SystemError.h"

namespace KvMetaData::Testing::TagBoxes {
namespace {

// Only a signature and one more byte, enough for telling the image type but not for decoding. The
// sizes, 9 and 5, are used in the cover tests.
const ByteVector kPng = Hex("89504E47 0D0A1A0A 00");
const ByteVector kJpeg = Hex("FFD8FFE0 00");

ByteVector NumberItem(std::string_view type, std::string_view hex, uint32_t valueType = 0) {
    return Box(type, {Data(Hex(hex), valueType)});
}

// Gives each cover as kind, index and MIME type run together, as in "front cover0image/png ", so
// one comparison checks their order too.
std::string CoverKinds(Mp4TagHandle* handle) {
    std::string kinds;
    for (const auto& cover : Mp4TagCovers(handle))
        kinds += cover.kind.name + std::to_string(cover.kind.index) + cover.mime_type + ' ';
    return kinds;
}

TEST(Mp4TagOpen, RefusesMalformedMovies) {
    // Valid by itself; only its second appearance in the same track makes the movie malformed.
    const ByteVector stts = FullBox("stts", {Words({1, 1, 1})});
    // Each row breaks one rule. A box size of 4 is less than the header it counts. A size of 1
    // announces a 64-bit size, here 2^40, so that movie box reaches far past the file and counts
    // as not found. Sync samples have to rise, so 5 after 5 is refused, and the chunk table claims
    // 0xFFFFFFFF entries but holds none.
    const std::pair<ByteVector, std::string_view> cases[] = {
        {FileType(), "moov box not found"},
        {Join({File({}), Movie({})}), "duplicate moov box"},
        {Join({File({}), Words({4}), Raw("mdat")}), "invalid box/atom header"},
        {Join({Words({1}), Raw("moov"), Words({1ull << 40}, 8)}), "moov box not found"},
        {Movie({Track(AacEntry(), {stts, stts})}), "duplicate stts data"},
        {Movie({Track(AacEntry(), {FullBox("stss", {Words({2, 5, 5})})})}), "invalid stss data"},
        {Movie({Track(AacEntry(), {FullBox("stsc", {Words({0xFFFFFFFF})})})}), "attempting to read past end of atom"},
        {Movie({Track(Box("avc1", {ByteVector(78), Box("esds")}), {})}), "esds not expected here"},
        {Movie({Track(Box("samr", {ByteVector(28)}), {})}), "invalid time scale value"},
        {FileWithUserData({Box("chpl", {Hex("01"), Words({0, 1025})})}), "invalid chapter count"},
        {FileWithUserData({Box("indx", {Words({101})})}), "invalid index map"}};
    for (const auto& [bytes, failure] : cases) {
        // A refused file still gives an object: it tests false and keeps the reason as text, while
        // the error code is fetched separately.
        const TagFile file(bytes);
        EXPECT_FALSE(file);
        EXPECT_EQ(file.error, failure);
        EXPECT_EQ(Mp4TagLastFailure(), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)) << failure;  // a writer's reason
    }
}

TEST(Mp4TagOpen, ReadsItems) {
    // Two title items give two values, but of two data boxes in one artist item the last one
    // counts. The disk item has five bytes, too few for its pair of numbers, and gives nothing, as
    // does stik with a text value.
    const TagFile file(FileWithUserData({ItemList(
        {TextItem("\251nam", "One"), TextItem("\251nam", "Two"), Box("\251ART", {Data(Raw("Ann")), Data(Raw("Bea"))}),
         NumberItem("trkn", "0000 0003 000C"), NumberItem("disk", "0000 0001 00"), NumberItem("tmpo", "0078"),
         NumberItem("gnre", "0064"), NumberItem("cpil", "FF"), NumberItem("tvsn", "00010000"), TextItem("stik", "x"),
         Freeform("DATE", "2003"), Freeform("iTunNORM", "0")})}));
    // Values of one field are joined by a bar. Genre numbers in the file start at 1, so 0x64 is
    // entry 99 of the ID3 list, and the byte FF of cpil is read as signed, which gives -1.
    EXPECT_EQ(file.Tags(), (Facts{{"title", "One|Two"},
                                  {"artist", "Bea"},
                                  {"track", "3"},
                                  {"totaltracks", "12"},
                                  {"tempo", "00120 BPM"},
                                  {"genre", "Acoustic"},
                                  {"itunescompilation", "-1"},
                                  {"season", "65536"},
                                  {"year", "2003"},
                                  {"iTunNORM", "0"}}));
    // Names are looked up without regard to case. An item can be listed among the tags and still
    // not be a user tag, as iTunNORM shows.
    EXPECT_TRUE(Mp4TagIsUserTag(file, Mp4TagFindEntry(file, "TITLE")));
    EXPECT_FALSE(Mp4TagIsUserTag(file, Mp4TagFindEntry(file, "itunnorm")));
    // Index 2 is one past the two titles; the answer is null, not an empty text.
    EXPECT_EQ(Mp4TagGetValue(file, Mp4TagFindEntry(file, "title"), 2), nullptr);
}

TEST(Mp4TagEdit, NamesHandedOutOutliveEditsOfOtherEntries) {
    TagFile file(FileWithUserData({ItemList({TextItem("\251ART", "Ann"), TextItem("\251nam", "One")})}));
    // The names are pointers into the library's own data, held here across edits on purpose.
    const char* first = Mp4TagGetChapterEntryName(file, 0, 0);
    const char* second = Mp4TagGetChapterEntryName(file, 0, 1);
    ASSERT_STREQ(first, "artist");
    // Four new entries are enough to make a growing array move its elements, which must not move
    // the names.
    for (const char* name : {"album", "composer", "genre", "year"}) file.Set(name, "x");
    EXPECT_STREQ(first, "artist");
    file.Remove("artist");
    EXPECT_STREQ(second, "title");
    // With the artist gone the title moves from index 1 to 0, yet its name is still the same
    // pointer, not an equal copy.
    EXPECT_EQ(second, Mp4TagGetChapterEntryName(file, 0, 0));
}

TEST(Mp4TagOpen, FirstSourceWinsAndFaultyBoxesAreSkipped) {
    // The title also stands in the item list and loses to it, while the comment is taken from
    // here. The field with flags 0x81 is not read.
    const ByteVector maker = Box(
        "tags",
        {MakerMeta({MakerField("title", "maker"), MakerField("comment", "maker"), MakerField("dropped", "x", 0x81)})});
    // An item begins with its length, which counts those two bytes as well: 0x12 is 2 + 4 + 2 + 2
    // and four UTF-16 units of 2. The tab, 0009, splits its text into the two keywords a and b.
    const ByteVector msmeta =
        Msmeta({Hex("000E 00000007 15C7 0001 006D 0000"), Hex("0012 00000008 15C7 0001 0061 0009 0062 0000"),
                Hex("000E 00000A0A 55C4 0000 00000007")});
    // The performer is UTF-16 behind a byte order mark, here little-endian, and reads as é. The
    // description lacks its terminator, and the first list claims 64 bytes but has 36, so both are
    // passed over. Of the two whole lists only the first is read, so "ignored" never shows up.
    const ByteVector userData =
        Box("udta",
            {Text3gpp("titl", "3gpp"), FullBox("perf", {Hex("15C7 FFFE E900 0000")}), FullBox("dscp", {Hex("15C7 41")}),
             FullBox("yrrc", {Hex("07D9")}), FullBox("meta", {Words({64}), Raw("ilst"), TextItem("\251alb", "lost")}),
             ItemList({TextItem("\251nam", "item")}), ItemList({TextItem("\251alb", "ignored")}), maker});
    EXPECT_EQ(TagFile(File({userData, msmeta})).Tags(), (Facts{{"title", "item"},
                                                               {"comment", "maker"},
                                                               {"keywords", "a|b"},
                                                               {"season", "7"},
                                                               {"artist", "é"},
                                                               {"year", "2009"}}));
    // Two such boxes in one file cancel each other: neither is read, although each is valid alone.
    EXPECT_EQ(TagFile(FileWithUserData({maker, maker})).Tags(), Facts());
    // A number of two bytes where the item above has four, and an item without a value, give no
    // tag and do not stop the file from opening.
    EXPECT_EQ(TagFile(File({Msmeta({Hex("000C 00000A0A 55C4 0000 0000"), Hex("000A 00000003 0000 0000")})})).Tags(),
              Facts());
}

TEST(Mp4TagOpen, ReadsEveryPictureBox) {
    const ByteVector items = ItemList({Box("covr", {Data(kPng, 14), Data(kJpeg, 27)})});
    // Puts the box under test beside an item list that already has two covers, so the result shows
    // which of the two sources was used.
    const auto kinds = [&](const ByteVector& child) {
        return CoverKinds(TagFile(FileWithUserData({items, Box("tags", {child})})));
    };
    // In the item list the MIME type follows the type code, not the image: the JPEG bytes under
    // code 27 give a bare "image/".
    EXPECT_EQ(kinds({}), "front cover0image/png front cover1image/ ");
    // A picture box in here replaces the covers of the item list instead of adding to them.
    EXPECT_EQ(kinds(Box("covr", {kJpeg})), "front cover0 ");
    // The index counts within one kind, so the second booklet gets 1 while the back cover before
    // them has its own 0.
    EXPECT_EQ(kinds(Box("covr", {Words({4, 3, 0, 0, 0})})), "back cover0 booklet0 booklet1 ");
    // With the kind spelled out and no type code, the MIME type is found from the first bytes of
    // the image.
    EXPECT_EQ(kinds(Box("cvrx", {Words({0, 2}), MakerPicture("booklet", kJpeg), MakerPicture("booklet", kPng)})),
              "booklet0image/jpeg booklet1image/png ");
}

TEST(Mp4TagOpen, TakesTheDurationFromTheGaplessItemWhereItApplies) {
    // The second number is the encoder delay, 0x840 or 2112 samples, and the last the length,
    // 0xAC44 or 44100 samples.
    const ByteVector gapless =
        Box("udta", {ItemList({Freeform("iTunSMPB", " 00000000 00000840 00000000 000000000000AC44")})});
    TagFile aac(File({gapless}));
    // 44100 samples at 44100 Hz are one second, which takes precedence over the five seconds of
    // the track.
    EXPECT_NEAR(Mp4TagGetChapterDuration(aac, 0), 1.0, 1e-6);
    // Nine bytes of list header stand before the first start. The delay in units of 100 ns is 2112
    // / 44100 * 10,000,000 = 478911.6, rounded to 478912.
    EXPECT_EQ(LoadBe<uint64_t>(Behind(aac.Save(), "chpl"), 9), 478912u);

    // A sample entry without a decoder description does not make use of the item, so the track's
    // five seconds hold; without any track, the movie's six do.
    EXPECT_EQ(Mp4TagGetChapterDuration(TagFile(Movie({Track(Box("mp4a", {ByteVector(28)}), {}), gapless})), 0), 5.0);
    EXPECT_EQ(Mp4TagGetChapterDuration(TagFile(Movie({gapless})), 0), 6.0);
}

// The list that holds the encoder delay bears the file's title, and follows it when it changes or goes; other writes
// leave it as it is.
TEST(Mp4TagSave, TheChapterOfTheWholeFileFollowsItsTitle) {
    const ByteVector gapless =
        Box("udta", {ItemList({Freeform("iTunSMPB", " 00000000 00000840 00000000 000000000000AC44")})});
    const auto chapterTitle = [](Bytes file) {
        const Bytes list = Behind(file, "chpl");  // the start at 9, the title's length at 17
        return std::string(AsText(Slice(list, 18, LoadBe<uint8_t>(list, 17))));
    };
    // The title is now in the file twice, as an item and as the name of the chapter.
    const ByteVector titled = TagFile(File({gapless})).Set("title", "Title Alpha").Save();
    EXPECT_EQ(chapterTitle(titled), "Title Alpha");
    EXPECT_EQ(chapterTitle(TagFile(titled).Set("genre", "Jazz").Save()), "Title Alpha");
    EXPECT_EQ(chapterTitle(TagFile(titled).Set("title", "Beta").Save()), "Beta");
    const ByteVector removed = TagFile(titled).Remove("title").Save();
    // Looks through all bytes, since a title left in the chapter list would outlive its removal.
    EXPECT_EQ(Occurrences(removed, Raw("Title Alpha")), 0u);
    // The chapter itself stays with its start: dropping it with the title would lose the delay.
    EXPECT_EQ(LoadBe<uint64_t>(Behind(removed, "chpl"), 9), 478912u);

    // A delay that the composition offsets gave is in the list alone once they are gone.
    const ByteVector offsets = FullBox("ctts", {Words({1, 1, 2112})});
    const ByteVector delayed = TagFile(File({Track(AacEntry(), {offsets})})).Set("title", "Title Alpha").Save();
    EXPECT_EQ(chapterTitle(delayed), "Title Alpha");
    EXPECT_EQ(chapterTitle(TagFile(delayed).Set("title", "Beta").Save()), "Beta");
    EXPECT_EQ(Occurrences(TagFile(delayed).Remove("title").Save(), Raw("Title Alpha")), 0u);
}

TEST(Mp4TagCovers, AreCopiedOutAndReplacedByKey) {
    TagFile file(FileWithUserData({ItemList({Box("covr", {Data(kPng, 14), Data(kJpeg, 27)})})}));
    // Both buffers are too small on purpose, so that the cut copies and the reported sizes can be
    // told apart.
    uint8_t image[4];
    char mimeType[6];
    uint32_t imageSize = 0;
    // Goes in as the capacity and comes back as the size needed.
    uint32_t mimeSize = sizeof mimeType;
    ASSERT_EQ(Mp4TagGetCover(file, "Front Cover", 0, image, sizeof image, &imageSize, mimeType, &mimeSize, file.error),
              0);
    // Four of the nine image bytes are copied. The MIME type is cut to five characters so that its
    // terminator fits, and the size reported, 10, is that of "image/png" with its terminator.
    EXPECT_EQ(std::tuple(AsText(image), imageSize, std::string(mimeType), mimeSize),
              std::tuple("\x89PNG", 9u, "image", 10u));
    // Returns 1 and a message for a kind it does not know; success is 0.
    EXPECT_EQ(Mp4TagRemoveCoverByType(file, 3, 0, file.error), 1);
    EXPECT_STREQ(file.error, "invalid cover type");

    ASSERT_EQ(Mp4TagSetCoverByType(file, kMp4FrontCover, 9, kJpeg.data(), 5, "image/JPG", file.error), 0);
    // The PNG is gone and the new image stands last, with "image/JPG" stored as code 13 whatever
    // its case. The cover that was not touched keeps its code 27.
    EXPECT_EQ(Occurrences(file.Save(), Box("covr", {Data(kJpeg, 27), Data(kJpeg, 13)})), 1u);
}

// A tag editor that stopped halfway leaves an item longer than its list. The items before it are read, and a save
// keeps it, and all that follows it, last in the one list, unless the save would give its field a second value or
// take one away.
TEST(Mp4TagSave, KeepsAnItemThatRunsPastItsListLastInTheList) {
    const ByteVector kept[] = {TextItem("\251nam", "Song"), TextItem("\251ART", "Singer")};
    const ByteVector cover = Box("covr", {Data(kJpeg, 13)});
    const auto setField = [](const char* name) { return [name](TagFile& file) { file.Set(name, "x"); }; };
    const struct {
        // Goes last into a list whose own size is right, so only the item's size field reaches too
        // far. The covers claim four bytes too many, the album has 20 of its 29 bytes, and the
        // comment claims 64 and so swallows the year behind it.
        ByteVector cut;
        // An edit of the very field that the cut item holds. Empty for the two stray bytes, which
        // are too short for a header and belong to no field.
        std::function<void(TagFile&)> refusedEdit;
    } cases[] = {
        {Join({Words({cover.size() + 4}), Slice(cover, 4)}),
         [](TagFile& file) {
             Mp4TagSetCover(file, "front cover", 0, kPng.data(), kPng.size(), "image/png", file.error);
         }},
        {Join({Box("covr", {Data(kPng, 14)}), Words({cover.size() + 4}), Slice(cover, 4)}),
         [](TagFile& file) { Mp4TagRemoveCover(file, "front cover", 0, file.error); }},
        {Hex("0000"), nullptr},
        {ToVector(Slice(TextItem("\251alb", "Album"), 0, 20)), setField("album")},
        {Join({Words({64}), Raw("\251cmt"), TextItem("\251day", "1999")}), setField("comment")},
        {Join({Words({99}), Raw("----"), FullBox("mean", {Raw("com.apple.iTunes")}), FullBox("name", {Raw("Mood")})}),
         setField("Mood")},
    };
    for (const auto& [cut, refusedEdit] : cases) {
        const ByteVector original = FileWithUserData({ItemList({kept[0], kept[1], cut})});
        TagFile file(original);
        // Nothing of the cut item is reported, neither an album nor a comment, nor the year inside
        // it.
        EXPECT_EQ(file.Tags(), (Facts{{"title", "Song"}, {"artist", "Singer"}}));
        const ByteVector saved = file.Set("artist", "New").Save();
        EXPECT_EQ(Occurrences(saved, Raw("ilst")), 1u);
        // Compares the whole metadata box: the new artist takes the place of the old one, and the
        // cut bytes follow unchanged with their wrong size.
        EXPECT_EQ(Occurrences(saved, ItemList({kept[0], TextItem("\251ART", "New"), cut})), 1u);
        EXPECT_EQ(TagFile(saved).Tags(), (Facts{{"title", "Song"}, {"artist", "New"}}));

        if (!refusedEdit) continue;
        // Starts again from the original bytes, so that the artist edit above has no part in the
        // refusal.
        TagFile refused(original);
        refusedEdit(refused);
        // The message is empty after a successful save, so any text means a refusal. The contents
        // must then be the old ones to the byte.
        EXPECT_NE(refused.TrySave(), "");
        EXPECT_TRUE(refused.Contents() == original);
    }
}

// A tag editor that grew the last item but not its list leaves the end of that item behind the list. All the items
// read, the cut one across the cut, and a save keeps it as it was, unless the save would change what it holds: give its
// field another value, or remove one, even where no other item holds the field.
TEST(Mp4TagSave, BytesBehindAListCutShortCostOnlyThemselves) {
    const ByteVector title = TextItem("\251nam", "Song");
    const ByteVector artist = TextItem("\251ART", "Singer");
    const ByteVector album = TextItem("\251alb", "Album");
    const auto set = [](const char* name) { return [name](TagFile& file) { file.Set(name, "x"); }; };
    const auto remove = [](const char* name) { return [name](TagFile& file) { file.Remove(name); }; };
    const struct {
        ByteVector last;
        // How many bytes of `last` lie behind the list. Of the album's 29 bytes, a cut of 4 splits
        // the value, and a cut of 25 leaves just the size field inside the list.
        uint32_t cut;
        Facts tags;
        // An edit that would have to rewrite the cut item. Removing the total alone counts as one,
        // because it shares its item with the track number.
        std::function<void(TagFile&)> refused;
    } cases[] = {
        {album, 4, {{"album", "Album"}}, set("album")},
        {album, uint32_t(album.size() - 4), {{"album", "Album"}}, set("album")},
        {album, 4, {{"album", "Album"}}, remove("album")},
        {Box("trkn", {Data(Hex("0000 0003 000C 0000"), 0)}),
         6,
         {{"track", "3"}, {"totaltracks", "12"}},
         remove("totaltracks")},
        {TextItem("\251nam", "Second"), 4, {{"title", "Song|Second"}}, remove("title")},
        {Freeform("Mood", "calm"), 4, {{"Mood", "calm"}}, remove("Mood")},
        // Cut inside its value box, which is therefore not whole.
        {ToVector(Slice(album, 0, 20)), 4, {}, set("album")},
    };
    for (const auto& [last, cut, lastTags, refused] : cases) {
        const ByteVector original = FileWithUserData({CutShortList({title, artist, last}, cut)});
        Facts tags = lastTags;
        // An insert leaves keys that are already there, so the row with two titles keeps its
        // "Song|Second".
        tags.insert({{"title", "Song"}, {"artist", "Singer"}});
        TagFile file(original);
        EXPECT_EQ(file.Tags(), tags);
        const ByteVector saved = file.Set("artist", "New").Save();
        EXPECT_EQ(Occurrences(saved, Raw("ilst")), 1u);
        // The list's size follows the shorter artist and stays short by the same `cut`, so the
        // last item is split at the same place as before.
        EXPECT_EQ(Occurrences(saved, CutShortList({title, TextItem("\251ART", "New"), last}, cut)), 1u);
        tags["artist"] = "New";
        EXPECT_EQ(TagFile(saved).Tags(), tags);

        TagFile refusing(original);
        refused(refusing);
        EXPECT_NE(refusing.TrySave(), "");
        EXPECT_TRUE(refusing.Contents() == original);
    }
}

// The last item of a list, or the last box of the movie, may leave its size to the end of its parent. A new value
// takes the item's place, and a box that is copied gets its size, since more may follow it now.
TEST(Mp4TagSave, ABoxOfSizeZeroRunsToTheEndOfItsParent) {
    const ByteVector title = TextItem("\251nam", "Song");
    const ByteVector album = TextItem("\251alb", "Old");
    const ByteVector extra = Box("xtra", {Raw("kept")});
    // Two boxes of size zero at once: the album ends with its list, the extra box with the movie.
    const ByteVector original =
        File({Box("udta", {ItemList({title, RunningToTheEnd(album)})}), RunningToTheEnd(extra)});
    TagFile file(original);
    EXPECT_EQ(file.Tags(), (Facts{{"title", "Song"}, {"album", "Old"}}));

    const ByteVector replaced = TagFile(original).Set("album", "New").Save();
    // The new item has an ordinary size, although the one it replaces had none.
    EXPECT_EQ(Occurrences(replaced, ItemList({title, TextItem("\251alb", "New")})), 1u);
    const ByteVector kept = file.Set("comment", "c").Save();
    // `album` is the form with its size filled in. Had the zero been copied, the comment behind it
    // would be read as a part of the album.
    EXPECT_EQ(Occurrences(kept, ItemList({title, album, TextItem("\251cmt", "c")})), 1u);
    EXPECT_EQ(Occurrences(kept, extra), 1u);
    EXPECT_EQ(TagFile(kept).Tags(), (Facts{{"title", "Song"}, {"album", "Old"}, {"comment", "c"}}));
}

// As a tag editor leaves them: the type of the item and of its data box set to zero.
TEST(Mp4TagSave, ItemsWithZeroedTypesCostOnlyThemselves) {
    // The length is given because a string made from the literal alone would end at its first zero
    // byte.
    const std::string_view zero("\0\0\0\0", 4);
    const ByteVector zeroed = Box(zero, {Box(zero, {Words({1, 0}), Raw("Singer")})});
    const ByteVector title = TextItem("\251nam", "Song");
    const ByteVector album = TextItem("\251alb", "Alb");
    // First, in the middle and last, since a reader that stops at the zeroed item would lose a
    // different part of the list each time.
    for (const ByteVector& items :
         {Join({zeroed, title, album}), Join({title, zeroed, album}), Join({title, album, zeroed})}) {
        TagFile file(FileWithUserData({ItemList({items})}));
        EXPECT_EQ(file.Tags(), (Facts{{"title", "Song"}, {"album", "Alb"}}));
        const ByteVector saved = file.Set("title", "New").Save();
        // Kept to the byte, though its "Singer" is not reported as a tag.
        EXPECT_EQ(Occurrences(saved, zeroed), 1u);
        EXPECT_EQ(TagFile(saved).Tags(), (Facts{{"title", "New"}, {"album", "Alb"}}));
    }
}

// A second list in front of it would hide the new values from readers that take the old one.
TEST(Mp4TagSave, WritesNoListBesideOneThatCannotBeRead) {
    // The list claims 64 bytes, more than its metadata box has.
    const ByteVector unreadable = FullBox("meta", {Words({64}), Raw("ilst"), TextItem("\251nam", "Old")});
    const ByteVector original = FileWithUserData({unreadable});
    TagFile file(original);
    EXPECT_EQ(file.Tags(), Facts());
    // Without an edit the save goes through and leaves the list as it is; only a new value leads
    // to the refusal below.
    const ByteVector unchanged = file.Save();
    EXPECT_EQ(Occurrences(unchanged, Raw("ilst")), 1u);
    EXPECT_EQ(Occurrences(unchanged, unreadable), 1u);

    TagFile edited(original);
    EXPECT_NE(edited.Set("title", "New").TrySave(), "");
    EXPECT_TRUE(edited.Contents() == original);
}

TEST(Mp4TagSave, WritesEachFieldInItsForm) {
    TagFile file(File({}));
    // Total and number are set apart, and total first, yet they have to end up in one item.
    file.Set("MyNote", "a").Set("title", "T").Set("genre", "rock").Set("totaltracks", "12").Set("tracknumber", "3");
    file.Set("disc", "1/2").Set("tempo", "00120 BPM").Set("season", "70000").Set("itunespodcast", "1");
    // The entry is found as "mynote" but keeps the spelling it was created with, and its second
    // value becomes an item of its own.
    Mp4TagAddValue(file, 0, Mp4TagFindChapterEntry(file, 0, "mynote"), "b", file.error);
    // Rock is 17 in the ID3 list and is stored as 18, and the season 70000 is 0x11170 in four
    // bytes. The text "1/2" is no single number, so the disc becomes a freeform item. The whole
    // box is compared, so the order of the items matters as well.
    const ByteVector expected =
        ItemList({NumberItem("trkn", "0000 0003 000C 0000"), Freeform("disc", "1/2"), NumberItem("tmpo", "0078", 21),
                  NumberItem("pcst", "01", 21), NumberItem("tvsn", "00001170", 21), NumberItem("gnre", "0012"),
                  Freeform("MyNote", "a"), Freeform("MyNote", "b"), TextItem("\251nam", "T")});
    EXPECT_EQ(Occurrences(file.Save(), expected), 1u);
    // 70000 does not fit the 16 bits of a track number; the value must come back whole, not
    // wrapped to 4464.
    EXPECT_EQ(TagFile(TagFile(File({})).Set("track", "70000").Save()).Tags(), (Facts{{"track", "70000"}}));
}

TEST(Mp4TagSave, CarriesOverWhatItDoesNotChange) {
    // The freeform value is given with its length, since it has a zero byte inside: it is read as
    // "a" but has to be saved with all three bytes.
    const ByteVector kept[] = {
        Box("\251ART", {Data(Raw("Ann")), Data(Raw("Bea"))}),
        NumberItem("stik", "02", 21),
        Freeform("blob", {"a\0b", 3}, "org.example"),
        Box("covr", {FullBox("name", {Raw("n")}), Data(kJpeg, 13)}),
        Box("xtra", {Raw("beside the list")}),
        FullBox("meta", {FullBox("hdlr", {Words({0}), Raw("mdta")}), Box("ilst", {Words({8, 1})})}),
        Box("tags", {Box("tshd")}),
        Box("uuid", {Raw("USMT")}),
        Text3gpp("titl", "stale"),
        Box("name", {Raw("other")})};
    const ByteVector meta =
        FullBox("meta", {Box("ilst", {TextItem("\251nam", "Old"), kept[0], kept[1], kept[2], kept[3]}), kept[4]});
    const ByteVector saved =
        TagFile(File({Box("udta", {kept[5], meta, kept[6], kept[8], kept[9], Text3gpp("albm", "Gone")}), kept[7]}))
            .Set("title", "New")
            .Remove("album")
            .Save();

    for (const ByteVector& box : kept) EXPECT_EQ(Occurrences(saved, box), 1u) << AsText(box);
    // The foreign metadata box stood first; the save puts the box with the tags in front of it.
    EXPECT_LT(OffsetOf(saved, Raw("New")), OffsetOf(saved, kept[5]));
    // One of each, the ones that were there: the save adds no second box of either type.
    EXPECT_EQ(Occurrences(saved, Raw("tags")) + Occurrences(saved, Raw("USMT")), 2u);
    // The old 3GPP title stays in the file but does not show, since the item list has a title. The
    // removed album is gone, though it was in a 3GPP box only.
    EXPECT_EQ(TagFile(saved).Tags(), (Facts{{"title", "New"}, {"artist", "Bea"}, {"blob", "a"}}));
    // Setting the value the file already has gives the same bytes again, so repeated saves do not
    // make the file grow.
    EXPECT_EQ(TagFile(saved).Set("title", "New").Save(), saved);
}

TEST(Mp4TagSave, Rewrites3gppBoxesOfChangedFieldsOnly) {
    // The same title in two languages; as the title is not edited, both have to survive.
    const ByteVector titles = Join({Text3gpp("titl", "Harbour"), Text3gpp("titl", "Hafen", 0x10B5)});
    const ByteVector faulty = FullBox("dscp");
    const auto album = [](std::string_view name) {
        // The byte behind the terminator is not part of the name and has to outlast a change of
        // it.
        return FullBox("albm", {Hex("15C7"), AsBytes(name), Hex("00 07")});
    };
    TagFile file(FileWithUserData({Location("a;b", 1, 2), album("Old"), faulty, titles}, "3gp6"));
    // Only the year of the date fits its box: 0x07D9 is 2009. The new latitude goes into the
    // existing location, whose name and longitude stay.
    const ByteVector saved = file.Set("album", "New").Set("year", "2009-05").Set("latitude", "-65536").Save();
    EXPECT_EQ(Occurrences(saved, Join({titles, faulty, album("New"), FullBox("yrrc", {Hex("07D9")}),
                                       Location("a;b", 1, -65536)})),
              1u);

    // The joined form of a location cannot be written; the refusal comes with the save.
    EXPECT_NE(file.Set("location_3gpp", "a;0;1;2").TrySave(), "");
    // Coordinates alone are enough for a new location box, which then has an empty name.
    EXPECT_EQ(Occurrences(TagFile(File({})).Set("longitude", "3").Set("latitude", "4").Save(), Location("", 3, 4)), 1u);
}

TEST(Mp4TagSave, TheBrandDecidesOnlyWhichBoxIsNew) {
    const ByteVector timeZone = Hex("000C 0000000B 55C4 0000 021C");
    // The title goes behind the time zone, which is copied as it was. Its length 0x10 is 10 bytes
    // of head plus three UTF-16 units with the terminator.
    const ByteVector expected = Msmeta({timeZone, Hex("0010 00000001 15C7 0001 0048 0069 0000")});
    // Both brands give the same result here, because the boxes for both kinds of tags exist
    // already and are both updated.
    for (const std::string_view brand : {"MSNV", "mp42"}) {
        const ByteVector saved = TagFile(File({Msmeta({timeZone}), Box("udta")}, brand)).Set("title", "Hi").Save();
        EXPECT_EQ(Occurrences(saved, expected), 1u);
        EXPECT_EQ(Occurrences(saved, TextItem("\251nam", "Hi")), 1u);
    }
    // The item's length has 16 bits: 10 bytes of head leave room for 32761 units and a terminator.
    // The emoji needs two units, which makes 32762, and it is dropped whole rather than split into
    // half a pair.
    const std::string fitting(32760, 'x');
    const ByteVector saved = TagFile(File({}, "MSNV")).Set("title", fitting + "😀").Save();
    // With neither box present, this brand gets only its own kind.
    EXPECT_EQ(Occurrences(saved, Raw("udta")), 0u);
    EXPECT_TRUE(TagFile(saved).Tags()["title"] == fitting);
}

TEST(Mp4TagSave, EditsTheFileTagsAndLeavesEachChapterItsOwn) {
    const ByteVector chapters = ChapterList({"Intro", "Outro"});
    TagFile file(FileWithUserData({chapters, Box("indx", {Words({2}), ByteVector(24)})}));
    // Has a negative and a fractional number, so that a loss of sign or precision would show
    // below.
    const Mp4IndexMapRecord record{-0.5, 0, 1.25, 2};
    ASSERT_EQ(Mp4TagSetIndexMap(file, 1, &record, file.error), 0);
    // Index 1 is the second chapter; index 0 answers with the tags of the whole file.
    ASSERT_EQ(Mp4TagSetChapterValue(file, 1, "artist", "Guest", 0, file.error), 0);
    const ByteVector saved = file.Set("track", "1").Set("title", "Book").Set("artist", "Ann").Save();

    TagFile reopened(saved);
    const auto valueOf = [&](uint32_t chapter, const char* name) {
        return std::string(
            Mp4TagGetChapterValue(reopened, chapter, Mp4TagFindChapterEntry(reopened, chapter, name), 0));
    };
    EXPECT_EQ(reopened.Tags(), (Facts{{"artist", "Ann"}, {"title", "Book"}, {"track", "1"}}));
    // The second chapter keeps its own artist though the file's artist was set after it. Its title
    // comes from the chapter list, and its track number follows from its place.
    EXPECT_EQ(valueOf(0, "artist") + valueOf(1, "artist") + valueOf(1, "title") + valueOf(1, "track"),
              "AnnGuestOutro2");
    // With real chapters the new title "Book" does not rename the first one, unlike in a list with
    // a single chapter for the whole file.
    EXPECT_EQ(Occurrences(saved, chapters), 1u);
    Mp4IndexMapRecord read;
    ASSERT_EQ(Mp4TagGetIndexMap(reopened, 1, &read, file.error), 0);
    EXPECT_EQ(read, record);
    // All that was read must be written back in the same form, chapter values and index map
    // included.
    EXPECT_EQ(reopened.Save(), saved);
}

TEST(Mp4TagSave, DropsTheCompositionOffsetsOfAudioTracksOnly) {
    const ByteVector offsets = FullBox("ctts", {Words({1, 1, 2112})});
    // An empty sync table, which must stay; it also shows where the offsets end up.
    const ByteVector sync = FullBox("stss", {Words({0})});
    const ByteVector video = Box("hvc1", {ByteVector(78)});
    const ByteVector saved = TagFile(File({Track(AacEntry(), {offsets}), Track(video, {offsets, sync})})).Save();
    // The sound track loses its offsets without any edit having been made. The video track keeps
    // them, moved behind the sync table, as its pictures could not be shown in the right order
    // without them.
    EXPECT_EQ(Occurrences(saved, Join({Track(AacEntry(), {}), Track(video, {sync, offsets})})), 1u);
}

}  // namespace
}  // namespace KvMetaData::Testing::TagBoxes

/*
 * Edits the tags of Matroska files built in memory and checks the bytes that result. SetTitle goes
 * through the editor's order of calls, Load, change, Commit, and TitleOf then reads the file with
 * a separate CMatroskaParser, so the result does not rest on the editor's own view of it. An edit
 * that succeeds must keep the media whole and leave a file that loads again; one that is refused
 * or fails must leave the bytes as they were.
 */
#include "matroska/TagEditor.h"

#include <gtest/gtest.h>

#include "matroska/MatroskaBuilder.h"
#include "matroska/Parser.h"

namespace KvMetaData::Matroska {
namespace {

using namespace Building;

const ByteVector kAudio = El(kTracks, {Track(1, 2, "A_AC3")});
const ByteVector kMedia = Cluster(0, {Block(1, 0, kKey, Noise(300))});
const std::string kLong(500, 'x');

ByteVector Titled(std::string_view title) {
    return El(kTags, {Tag(30, {Simple("TITLE", title)})});
}

// Takes a fresh editor for each edit, so a second call knows of the first only what stands in the
// file. False means that either Load or Commit refused.
bool SetTitle(MemoryFile& file, std::string_view title) {
    CMatroskaTagEditor editor;
    if (!editor.Load(file)) return false;
    editor.MatroskaSetTag("TITLE", 30, title);
    return editor.Commit();
}

// Counts overlapping matches too, since the search goes on one byte behind the start of each hit:
// five dashes occur twice in six.
size_t Count(Bytes bytes, Bytes piece) {
    size_t count = 0;
    for (size_t at = 0; (at = AsText(bytes).find(AsText(piece), at)) != std::string_view::npos; ++at) ++count;
    return count;
}

// The title as a reader finds it, in a file that still ends with its Segment and can be edited again.
std::string TitleOf(MemoryFile& file) {
    CMatroskaParser parser;
    if (!parser.MatroskaOpen(file) || !CMatroskaTagEditor().Load(file)) return "(unreadable)";
    // A Segment of unknown size states no end that could be compared with the length of the file.
    if (!EbmlIsUnknownSize(parser.Segment())) {
        EXPECT_EQ(EbmlElementEnd(parser.Segment()), file.bytes.size());
    }
    EXPECT_EQ(Count(file.bytes, kMedia), 1u);
    const MkvSimpleTag* title = FindGlobalSimpleTag(parser.Segment().tags, "TITLE", 30);
    return title ? title->string.value : "(none)";
}

TEST(MatroskaTagEditor, FillsEveryRestOfTheOldPlace) {
    const std::string title(200, 't');
    // The old title is longer by room bytes, so the new Tags leave a rest of 0 to 134 bytes. A
    // Void needs at least two bytes, ID and size, so a rest of one has to be filled in another
    // way. A Void with a one-byte size ends at 1 + 1 + 126 = 128 bytes, and the loop goes past
    // that border.
    for (size_t room = 0; room < 135; ++room) {
        MemoryFile file(IndexedFile({kAudio, Titled(title + std::string(room, '-')), kMedia}));
        const size_t size = file.bytes.size();
        ASSERT_TRUE(SetTitle(file, title));
        ASSERT_EQ(TitleOf(file), title) << room;
        ASSERT_EQ(file.bytes.size(), size);
        // The dashes stood only in the old title; finding five in a row would mean that its end
        // was left in the filled rest.
        ASSERT_EQ(Count(file.bytes, AsBytes("-----")), 0u);
    }
}

TEST(MatroskaTagEditor, UsesTheRoomThereIsAndGrowsTheFileOtherwise) {
    const struct {
        const char* name;
        ByteVector bytes;
        // Whether the file must be longer after kLong, 500 characters, has replaced the old title.
        bool grows;
    } cases[] = {
        {"a Void follows", IndexedFile({kAudio, Titled("old"), Void(600), kMedia}), false},
        {"the same without a SeekHead", File({kAudio, Titled("old"), Void(2), Void(600), kMedia}), false},
        {"no Tags, a Void at the end", IndexedFile({kAudio, kMedia, Void(4096)}), false},
        {"that Void is too small", IndexedFile({kAudio, kMedia, Void(100)}), true},
        {"no Tags", IndexedFile({kAudio, kMedia}), true},
        {"Tags at the end", IndexedFile({kAudio, kMedia, Titled("old")}), true},
        {"Tags before the media", IndexedFile({kAudio, Titled("old"), kMedia}), true},
        {"two Tags", IndexedFile({kAudio, Titled("first"), Void(700), kMedia, Titled("old")}), false},
        {"unknown Segment size", WithUnknownSegmentSize(IndexedFile({kAudio, Titled("old"), kMedia})), true},
        {"Tags that a killed write left behind the Segment",
         Join({IndexedFile({kAudio, Titled("old"), kMedia}), Titled(kLong)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.bytes);
        ASSERT_TRUE(SetTitle(file, kLong));
        EXPECT_EQ(TitleOf(file), kLong);
        EXPECT_EQ(file.bytes.size() > c.bytes.size(), c.grows);

        // Saving the same title again must change no byte, or a file would drift with each save.
        const ByteVector written = file.bytes;
        ASSERT_TRUE(SetTitle(file, kLong));
        EXPECT_EQ(file.bytes, written);
        ASSERT_TRUE(SetTitle(file, "new"));  // no forgotten copy of the old Tags outranks it
        EXPECT_EQ(TitleOf(file), "new");
    }
}

TEST(MatroskaTagEditor, LeavesTheFileAloneWhenItCannotKeepEverything) {
    const ByteVector sound = IndexedFile({kAudio, Titled("old"), kMedia});
    const ByteVector tagsLast = IndexedFile({kAudio, kMedia, Titled("old")});
    // The ID and size of this SeekHead take 5 bytes and its one entry kSeekSize, so the entry
    // points right behind it, to the Tracks. No byte is left for an entry that would lead to the
    // Tags.
    const auto fullSeekHead = El(kSeekHead, {Seek(kTracks, 5 + kSeekSize)});
    // The size byte FF means unknown: the Cluster runs on until an element that cannot belong to
    // it, so its own header does not tell where it ends.
    const auto openCluster = Join({Hex("1F43B675 FF E7 81 00"), Block(1, 0)});
    // Two rows start with a title of 501 characters, one more than kLong, so that lack of room
    // cannot be why they are refused. The files sound and tagsLast are accepted as they are by the
    // test above; only the damage done to them here makes the difference.
    const std::pair<const char*, ByteVector> cases[] = {
        {"WebM", File({kAudio, Titled(kLong + "!"), kMedia}, "webm")},
        {"no SeekHead", File({kAudio, Titled("old"), kMedia})},
        {"no room in the SeekHead", File({fullSeekHead, kAudio, kMedia})},
        {"SeekHead behind the media", File({kAudio, kMedia, El(kSeekHead), Void(100)})},
        {"bad SeekHead", File({El(kSeekHead, {El(0x4DBB, {El(0x53AC)})}), Void(100), kAudio, kMedia})},
        {"bad value in the Tags",
         IndexedFile({kAudio, kMedia, El(kTags, {Tag(30, {Simple("A", "a", {El(0x4484)})})})})},
        {"overrun in the Tags", IndexedFile({kAudio, kMedia, El(kTags, {Tag(30, {Hex("67C8 85 00")})})})},
        {"cut in the Tags", ToVector(Slice(tagsLast, 0, tagsLast.size() - 5))},
        {"cut in the media", ToVector(Slice(sound, 0, sound.size() - 5))},
        {"media behind the Segment", Join({sound, kMedia})},
        {"chained Segments", Join({WithUnknownSegmentSize(sound), sound})},
        {"garbage between elements", IndexedFile({kAudio, Hex("00"), kMedia})},
        {"Cluster of unknown size", IndexedFile({kAudio, openCluster})},
        {"Tags behind one", IndexedFile({kAudio, Titled(kLong + "!"), openCluster, Titled("far")})},
    };
    for (const auto& [name, bytes] : cases) {
        MemoryFile file(bytes);
        EXPECT_FALSE(SetTitle(file, kLong)) << name;
        EXPECT_EQ(file.bytes, bytes) << name;
    }
}

TEST(MatroskaTagEditor, SurvivesAFullDiskAndAFailingRead) {
    for (const auto& bytes :
         {IndexedFile({kAudio, Titled("old"), kMedia}), IndexedFile({kAudio, kMedia, Titled("old")})}) {
        MemoryFile full(bytes), failing(bytes);
        // Another 100 bytes cannot take the 500 characters of kLong, so the write breaks off and
        // whatever was already changed has to be put back.
        full.capacity = bytes.size() + 100;
        // Reading breaks off behind the first letter of the old title, inside the Tags.
        failing.readableSize = AsText(bytes).find("old") + 1;
        for (MemoryFile* file : {&full, &failing}) {
            EXPECT_FALSE(SetTitle(*file, kLong));
            EXPECT_EQ(file->bytes, bytes);
        }
    }
}

TEST(MatroskaTagEditor, ACutFileIsEditedInPlace) {
    MemoryFile file(IndexedFile({kAudio, Titled("old"), kMedia}));
    file.bytes.resize(file.bytes.size() - 5);
    ASSERT_TRUE(SetTitle(file, "new"));
    // TitleOf would fail here, as it expects the whole of kMedia, whose last 5 bytes are cut off.
    // The new title is as long as the old one, so nothing has to move.
    EXPECT_EQ(Count(file.bytes, Titled("new")), 1u);
}

TEST(MatroskaTagEditor, ChangesOnlyWhatItIsAskedTo) {
    // Has the same level 30 but is bound to the tracks 1 and 2, so its TITLE is not the global
    // one. It must come through unchanged, with its unknown elements 0x4001 and 0x4002.
    const auto tracksTag =
        El(0x7373, {El(0x63C0, {UInt(0x68CA, 30), UInt(0x63C5, 1), UInt(0x63C5, 2), UInt(0x4001, 9)}),
                    Simple("TITLE", "tracks"), Str(0x4002, "unknown")});
    // The COMMENT nested in here must outlive the removal of COMMENT, which concerns only the
    // direct children of a Tag.
    const auto mood = Simple("MOOD", "", {Str(0x447B, "de-CH"), Simple("COMMENT", "nested", {Simple("X", "deep")})});
    const auto sortWith = Simple("SORT_WITH", "s");
    // A checksum over the old contents; the expected Tags have none, since it would no longer
    // match.
    const auto crc = El(0xBF, {Hex("01020304")});
    const auto comment = Simple("COMMENT", "gone", {Simple("CHILD", "gone")});
    MemoryFile file(
        IndexedFile({kAudio, kMedia,
                     El(kTags, {crc, Tag(30, {Simple("TITLE", "A"), comment, Simple("TITLE", "B", {sortWith}), mood}),
                                Void(9), tracksTag, Tag(30, {comment}), UInt(0x4003, 1)})}));
    CMatroskaTagEditor editor;
    ASSERT_TRUE(editor.Load(file));
    // Of the two titles the last one, "B", takes the new value and keeps its child; "A" stays.
    editor.MatroskaSetTag("TITLE", 30, "C");
    // There is no Tag of level 50 yet; the new one is expected in front of those of level 30.
    editor.MatroskaSetTag("TITLE", 50, "Album");
    // Takes the COMMENT out of both Tags of level 30. The second Tag held nothing else and has to
    // vanish with it.
    EXPECT_TRUE(editor.MatroskaRemoveTag("COMMENT", 30));
    EXPECT_FALSE(editor.MatroskaRemoveTag("SORT_WITH", 30));
    ASSERT_TRUE(editor.Commit());

    const auto album = El(0x67C8, {Str(0x45A3, "TITLE"), Str(0x4487, "Album"), Str(0x447A, "und"), UInt(0x4484, 1)});
    const auto expected =
        El(kTags, {Tag(50, {album}), Tag(30, {Simple("TITLE", "A"), Simple("TITLE", "C", {sortWith}), mood}), tracksTag,
                   UInt(0x4003, 1)});
    EXPECT_EQ(Count(file.bytes, expected), 1u);
}

TEST(MatroskaTagEditor, RemovingTheLastTagLeavesNoTraceOfTheTags) {
    MemoryFile file(IndexedFile({kAudio, Titled("old"), kMedia}));
    CMatroskaTagEditor editor;
    ASSERT_TRUE(editor.Load(file));
    ASSERT_TRUE(editor.MatroskaRemoveTag("TITLE", 30));
    ASSERT_TRUE(editor.Commit());
    EXPECT_EQ(TitleOf(file), "(none)");
    // These are the ID bytes of Tags. A SeekHead entry stores the ID of its target, so a count of
    // 0 rules out a leftover entry as well.
    EXPECT_EQ(Count(file.bytes, Hex("1254C367")), 0u);
}

}  // namespace
}  // namespace KvMetaData::Matroska

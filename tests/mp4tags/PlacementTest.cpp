// Where a save puts the movie box, and that the media are found afterwards whatever went wrong.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/Text.h"
#include "mp4tags/TagFile.h"
#include "platform/File.h"

namespace KvMetaData::Testing::TagBoxes {
namespace {

namespace fs = std::filesystem;

// The tests save tags into small files and check the order of the top-level boxes, the place of
// the media and whether the movie's chunk offset still leads to them. TagFile runs the tag library
// over a stream in memory that counts and records its calls and can be told to fail, to run full
// or to transfer only a few bytes at a time. Most expected results name the box types in file
// order, where "free" marks room that is unused or given up. The last two tests work on real
// files, where a save may replace the file or has to deal with sizes beyond 32 bits.
const ByteVector kMediaBox = Box("mdat", {AsBytes(kMedia)});

// `size` is that of the whole box with its header of 8 bytes, so it must be at least 8; anything
// less would wrap around.
ByteVector Free(size_t size) {
    return Box("free", {ByteVector(size - 8)});
}

// The chunk offset must be known before the movie is built, although the movie's own size is part
// of it. A trial movie with offset 0 supplies the size, which does not depend on the offset's
// value. The final 8 is the header of the media box.
ByteVector MovieFirst(Bytes beforeMedia = {}, Pieces children = {}) {
    const size_t offset = FileType().size() + AudioMovie(0, children).size() + beforeMedia.size() + 8;
    return Join({FileType(), AudioMovie(offset, children), beforeMedia, kMediaBox});
}

// The 24 is made up of 16 bytes of file type box and 8 of media header, so with a padding of 8 the
// media start at 32.
ByteVector MovieLast(size_t padding) {
    return Join({FileType(), Free(padding), kMediaBox, AudioMovie(24 + padding)});
}

// Follows the first entry of the first chunk offset table, as a player would. Behind the type
// "stco" come 4 bytes of version and flags and 4 of count, hence the 8.
bool FindsMedia(Bytes file) {
    return HasAt(file, LoadBe<uint32_t>(Behind(Behind(file, "moov"), "stco"), 8), kMedia);
}

// Changes both the tags and the packet, so a save has to find room for a movie box and a uuid box
// together.
void Edit(TagFile& file) {
    file.Set("title", "New");
    Mp4TagSetXmp(file, AsBytes("packet").data(), 6, file.error);
}

/// Gives the library a temporary folder of its own to watch.
class Mp4Placement : public testing::Test {
protected:
    // The folder is a member and thus exists before this body runs. Files of the library that end
    // up in it can only come from the test at hand.
    Mp4Placement() { setenv("TMPDIR", m_folder.Path().c_str(), 1); }
    // The folder is deleted after this body, so the variable must not go on naming it; its parent
    // is set instead.
    ~Mp4Placement() override { setenv("TMPDIR", fs::path(m_folder.Path()).parent_path().c_str(), 1); }

    /// Empty when none was left behind.
    ByteVector TakeTemporaryFile() const {
        // Looks at the first entry only and removes it, so that the next check starts with an
        // empty folder.
        const fs::directory_iterator file(m_folder.Path());
        if (file == fs::directory_iterator()) return {};
        EXPECT_TRUE(file->path().filename().string().starts_with("asl"));
        // It may hold what only the file's owner may read.
        EXPECT_EQ(file->status().permissions(), fs::perms::owner_read | fs::perms::owner_write);
        ByteVector bytes = LoadFile(file->path());
        fs::remove(file->path());
        return bytes;
    }

    // Also holds the real files of the last tests. Its destructor runs after that of the fixture,
    // which still needs the path.
    TempFolder m_folder;
};

TEST_F(Mp4Placement, UsesFreeSpaceWhenItSuitsAndRelaysOutOtherwise) {
    TagFile probe(MovieFirst());
    Edit(probe);
    const size_t relaidSize = probe.Save().size();
    // A relaid file gets 512 bytes of free space behind its new boxes. Without these, the
    // difference from the old size is exactly what the longer movie box and the packet need.
    const size_t growth = relaidSize - 512 - MovieFirst().size();

    // `boxes` lists the top-level types after the save, and `mediaStay` says whether the media
    // keep their offset.
    struct Case {
        ByteVector file;
        bool allowRewrite;
        std::string_view boxes;
        bool mediaStay;
    };
    // Free space before the media is used if what remains is 0 or between 8 and 65536 bytes. A
    // rest of 7 cannot hold a box header and 65537 is too much, so both lead to a new layout.
    // Without permission to rewrite, the boxes go behind the media and the old ones turn into free
    // boxes. A "skip" box is kept and not used as room. Zeros behind the last box are dropped. In
    // the last case the movie box has a 64-bit size and thus a header of 16 bytes, which accounts
    // for the extra 8.
    const Case cases[] = {
        {MovieFirst(Free(growth)), true, "ftyp moov uuid mdat", true},
        {MovieFirst(Free(growth + 7)), true, "ftyp moov uuid free mdat", false},
        {MovieFirst(Free(growth + 8)), true, "ftyp moov uuid free mdat", true},
        {MovieFirst(Free(growth + 65536)), true, "ftyp moov uuid free mdat", true},
        {MovieFirst(Free(growth + 65537)), true, "ftyp moov uuid free mdat", false},
        {MovieFirst(Free(growth + 65537)), false, "ftyp free free mdat moov uuid free", true},
        {MovieFirst(Box("skip", {ByteVector(2000)})), true, "ftyp moov uuid free skip mdat", false},
        {MovieLast(2000), true, "ftyp moov uuid free mdat", true},
        {Join({MovieLast(2000), XmpBox("old"), Box("last")}), true, "ftyp moov uuid free mdat free free last", true},
        {Join({MovieLast(8), ByteVector(20)}), true, "ftyp moov uuid free mdat", false},
        {MovieFirst(XmpBox("old")), false, "ftyp free free mdat moov uuid free", true},
        {Join({MovieLast(8), XmpBox(std::string(900, 'x'))}), false, "ftyp free mdat moov uuid free", true},
        {Join({FileType(), kMediaBox, Words({1}), Raw("moov"), Words({AudioMovie(24).size() + 8}, 8),
               Slice(AudioMovie(24), 8)}),
         false, "ftyp mdat free moov uuid free", true}};
    for (const Case& given : cases) {
        SCOPED_TRACE(&given - cases);
        TagFile file(given.file);
        Edit(file);
        const ByteVector saved = file.Save(given.allowRewrite);
        EXPECT_EQ(TopLevelTypes(saved), given.boxes);
        EXPECT_EQ(OffsetOf(saved, AsBytes(kMedia)) == OffsetOf(given.file, AsBytes(kMedia)), given.mediaStay);
        EXPECT_TRUE(FindsMedia(saved));
        EXPECT_EQ(TagFile(saved).Tags(), (Facts{{"title", "New"}}));
        EXPECT_EQ(AsText(Mp4TagXmp(TagFile(saved))), "packet");

        // A second save without a change must not write a byte, which the counter shows only if it
        // starts from 0 here.
        file.stream->bytesWritten = 0;
        EXPECT_EQ(file.Save(given.allowRewrite), saved);
        EXPECT_EQ(file.stream->bytesWritten, 0u);
        // A title of 3000 characters does not fit into the usual 512 free bytes, so after most of
        // these layouts the boxes have to find a new place once more.
        EXPECT_TRUE(FindsMedia(file.Set("title", std::string(3000, 'x')).Save(given.allowRewrite)));
        EXPECT_TRUE(TakeTemporaryFile().empty());
    }
}

/// The file as it was after the first `count` writes and changes of size in `journal`, which made `before` into
/// `after`.
ByteVector AfterCalls(Bytes before, Bytes after, std::string_view journal, size_t count) {
    // Replays the journal on a copy. An entry such as w16+8 stands for 8 bytes written at 16, and
    // z500 for a file size set to 500. The journal gives only places and lengths, so the bytes
    // themselves are taken from `after`.
    ByteVector file = ToVector(before);
    std::istringstream calls{std::string(journal)};
    for (std::string call; count > 0 && calls >> call;) {
        // Entries with an s change nothing and do not count towards `count`.
        if (call[0] == 's') continue;
        --count;
        const uint64_t at = std::stoull(call.substr(1));
        if (call[0] == 'z') {
            file.resize(at);
            continue;
        }
        const uint64_t length = std::stoull(call.substr(call.find('+') + 1));
        // A write beyond the end extends the file, as it does on a real stream.
        if (file.size() < at + length) file.resize(at + length);
        std::copy_n(after.begin() + at, length, file.begin() + at);
    }
    return file;
}

// A save that moves no media is made in the file itself. Cut short after any of its calls, it leaves one movie box,
// which holds the old tags or the new: new boxes that outgrow their room wait behind the end, hidden in a free box,
// until one call makes them current.
TEST_F(Mp4Placement, ASaveInPlaceCutShortLeavesTheOldTagsOrTheNew) {
    // The cases cover new boxes behind an old movie box that is last, in its place when enough
    // free space follows, and behind the media when the movie came first. The last case goes
    // behind the media even though 4000 free bytes lie in front of them.
    const std::tuple<ByteVector, std::string, std::string_view> cases[] = {
        {MovieLast(8), std::string(3000, 'x'), "ftyp free mdat free moov free"},
        {Join({MovieLast(8), Free(8000)}), std::string(3000, 'x'), "ftyp free mdat moov free"},
        {MovieFirst(), std::string(3000, 'x'), "ftyp free mdat moov free"},
        {MovieFirst(Free(4000)), "New", "ftyp free free mdat moov free"},
    };
    for (const auto& [before, title, boxes] : cases) {
        SCOPED_TRACE(TopLevelTypes(before));
        TagFile file(before);
        const ByteVector after = file.Set("title", title).Save(false);
        EXPECT_EQ(TopLevelTypes(after), boxes);
        EXPECT_EQ(OffsetOf(after, AsBytes(kMedia)), OffsetOf(before, AsBytes(kMedia)));
        const std::string journal = file.stream->journal;
        // Counts the same two letters that AfterCalls counts down, so the loop below runs from the
        // untouched file to the finished one.
        const size_t calls = std::ranges::count(journal, 'w') + std::ranges::count(journal, 'z');
        for (size_t count = 0; count <= calls; ++count) {
            SCOPED_TRACE(count);
            const ByteVector cut = AfterCalls(before, after, journal, count);
            const std::string types = TopLevelTypes(cut);
            EXPECT_EQ(Occurrences(AsBytes(types), AsBytes("moov")), 1u) << types;
            EXPECT_TRUE(FindsMedia(cut));
            // The files start without tags, so an empty result is the old state. A mixture, or a
            // title cut short, matches neither side.
            const Facts tags = TagFile(cut).Tags();
            EXPECT_TRUE(tags.empty() || tags == (Facts{{"title", title}})) << tags.size();
        }
        // Replaying every call has to give the saved file exactly; otherwise the states examined
        // above would not be those of a real interruption.
        EXPECT_EQ(AfterCalls(before, after, journal, calls), after);
    }
}

// The last box of a file may leave its size to the end of the file. Whatever goes behind it, or moves it, states it.
// A packet emptied takes its box with it, wherever the movie box goes.
TEST_F(Mp4Placement, AnEmptiedPacketLeavesNoBox) {
    for (const bool allowRewrite : {true, false}) {
        // The packet lies once between movie and media and once at the very end, where its box can
        // be cut off rather than turned into free space.
        for (const ByteVector& file : {MovieFirst(XmpBox("old")), Join({MovieLast(8), XmpBox("old")})}) {
            TagFile tags(file);
            // A null pointer with length 0 empties the packet; the setter returns 0 on success.
            ASSERT_EQ(Mp4TagSetXmp(tags, nullptr, 0, tags.error), 0);
            const ByteVector saved = tags.Save(allowRewrite);
            EXPECT_EQ(TopLevelTypes(saved).find("uuid"), std::string::npos) << TopLevelTypes(saved);
            EXPECT_TRUE(Mp4TagXmp(TagFile(saved)).empty());
            EXPECT_TRUE(FindsMedia(saved));
        }
    }
}

TEST_F(Mp4Placement, GivesTheBoxThatRunsToTheEndItsSizeWhenItIsNoLongerLast) {
    ByteVector mediaLast = MovieFirst();
    // The media box is the last one, so its size field starts kMediaBox.size() bytes before the
    // end. A size of 0 there means that the box runs to the end of the file.
    std::ranges::fill(std::span(mediaLast).subspan(mediaLast.size() - kMediaBox.size(), 4), 0);
    const std::tuple<ByteVector, bool, std::string_view> cases[] = {
        {mediaLast, false, "ftyp free mdat moov uuid free"},
        {mediaLast, true, "ftyp moov uuid free mdat"},
        {Join({FileType(), kMediaBox, RunningToTheEnd(AudioMovie(24))}), false, "ftyp mdat free moov uuid free"},
    };
    for (const auto& [bytes, allowRewrite, boxes] : cases) {
        SCOPED_TRACE(boxes);
        TagFile file(bytes);
        ASSERT_TRUE(file) << file.error;
        Edit(file);
        const ByteVector saved = file.Save(allowRewrite);
        EXPECT_EQ(TopLevelTypes(saved), boxes);
        // If a size were still 0, every box behind it would count as its content: the list of
        // types would stop early and the new title would not be found.
        EXPECT_TRUE(FindsMedia(saved));
        EXPECT_EQ(TagFile(saved).Tags(), (Facts{{"title", "New"}}));
    }
}

TEST_F(Mp4Placement, RefusesWhatItCannotKeep) {
    const std::string_view stale = "file holds offsets that cannot be remapped";
    // A box of offsets to auxiliary data, which count from the start of the file just as chunk
    // offsets do.
    const auto auxiliary = [](uint32_t offset) { return Track(AacEntry(), {FullBox("saio", {Words({1, offset})})}); };
    // The first two end in something that is not a whole box: loose bytes, and a media box missing
    // its last byte. The third has no file type box for the movie to follow. Offset 20 lies inside
    // the movie box, which starts at 16, and so belongs to no media. The next ones carry offsets
    // that are not remapped: in a compressed movie, for auxiliary data, for item locations. That
    // holds without a rewrite too, since offset 100 points into the movie box that is about to
    // move.
    const std::tuple<ByteVector, bool, std::string_view> cases[] = {
        {Join({File({}), Raw("TAG trailing")}), true, "unknown data after the last box"},
        {ToVector(Slice(MovieFirst(), 0, MovieFirst().size() - 1)), false, "unknown data after the last box"},
        {Join({kMediaBox, AudioMovie(8)}), true, "could not figure moov insertion point, giving up"},
        {Join({FileType(), AudioMovie(20), kMediaBox}), true, "could not remap stco entry"},
        {File({Box("cmov")}), true, stale},
        {File({auxiliary(24)}), true, stale},
        {MovieFirst({}, {auxiliary(100)}), false, stale},
        {Join({File({}), FullBox("meta", {Box("iloc")})}), true, stale},
        {MovieFirst({}, {Box("mvex")}), false, "a fragmented file needs a full rewrite"}};
    for (const auto& [bytes, allowRewrite, failure] : cases) {
        TagFile file(bytes);
        EXPECT_EQ(file.Set("title", "New").TrySave(allowRewrite), failure);
        // A refusal must come before the first change: the bytes are as they were and no temporary
        // file remains.
        EXPECT_EQ(file.Contents(), bytes);
        EXPECT_TRUE(TakeTemporaryFile().empty());
    }
}

TEST_F(Mp4Placement, LeavesOffsetsIntoOtherFilesAlone) {
    const ByteVector references = Box("dinf", {FullBox("dref", {Words({1}), FullBox("url ", {Raw("other.mp4")})})});
    // The track's data reference names another file, so offset 24 is a place in that file.
    // Adjusting it when boxes move here would break it.
    const ByteVector external = Track(AacEntry(), {FullBox("stco", {Words({1, 24})})}, references);
    const ByteVector saved = TagFile(File({external})).Save();
    EXPECT_EQ(Occurrences(saved, external), 1u);
    EXPECT_TRUE(FindsMedia(saved));
}

TEST_F(Mp4Placement, MovesFragmentsAsOnePiece) {
    // The flag 1 in each box says that an offset is present: a base in the fragment header and a
    // distance in the run. The media lie at their sum.
    const auto fragment = [](uint64_t base, uint64_t distance) {
        return Box(
            "moof",
            {Box("traf", {Box("tfhd", {Words({1, 1}), Words({base}, 8)}), Box("trun", {Words({1, 0, distance})})})});
    };
    const ByteVector head = Join({FileType(), Movie({Track(AacEntry(), {}), Box("mvex")})});
    // The distance from the start of a fragment to its media: the fragment itself plus the 8 bytes
    // of the media box header.
    const size_t toData = fragment(0, 0).size() + 8;
    // The second fragment's distance from the index box: 8 for that empty box, then the first
    // fragment with its media, 3000 free bytes and the old packet.
    const size_t second = 8 + toData + kMedia.size() + 3000 + XmpBox("old").size();
    // The second fragment counts from the start of the file.
    const auto fragments = [&](size_t start, Bytes packet) {
        // Builds everything from the index box on as it should look when it begins at `start`. In
        // the original, `start` equals head.size(), which makes the second base 0. After a move by
        // d bytes that base is d and its distance is unchanged, so the sum still leads to the
        // media. The 0x15 gives three fields of 2 bytes each per table entry, which are the 6
        // empty bytes.
        return Join({Box("sidx"), fragment(start + 8, toData), kMediaBox, Free(3000), packet,
                     fragment(start - head.size(), head.size() + second + toData), kMediaBox,
                     Box("mfra", {FullBox("tfra", {Words({1, 0x15, 2, 0, start + 8}), ByteVector(6),
                                                   Words({9, start + second}), ByteVector(6)})})});
    };
    TagFile file(Join({head, fragments(head.size(), XmpBox("old"))}));
    Edit(file);
    const ByteVector saved = file.Save();
    const size_t start = OffsetOf(saved, Box("sidx"));
    EXPECT_GT(start, head.size());
    // The old packet becomes a free box of the same size instead of being cut out, since the
    // distances between the fragments must not change.
    EXPECT_EQ(ToVector(Slice(saved, start)), fragments(start, Box("free", {Slice(XmpBox("old"), 8)})));
}

TEST_F(Mp4Placement, AFailingStreamNeverCostsTheOnlyCopy) {
    const std::pair<ByteVector, bool> cases[] = {{MovieFirst(), true},
                                                 {MovieLast(2000), true},
                                                 {MovieLast(70000), true},
                                                 {MovieFirst(), false},
                                                 {MovieLast(8), false}};
    for (const auto& [bytes, allowRewrite] : cases) {
        TagFile intact(bytes);
        Edit(intact);
        // Calls made up to here belong to opening and editing. The loop below starts behind them,
        // so that a failure always hits the save.
        const size_t callsOfOpen = intact.stream->calls;
        const ByteVector expected = intact.Save(allowRewrite);

        // Breaks each single call of the save in turn, each time on a fresh file. Whichever fails,
        // the save must report it, restore the old bytes and remove its temporary file.
        for (size_t call = callsOfOpen + 1; call <= intact.stream->calls; ++call) {
            TagFile file(bytes);
            Edit(file);
            file.stream->failingCall = call;
            EXPECT_NE(file.TrySave(allowRewrite), "") << call;
            EXPECT_TRUE(TakeTemporaryFile().empty()) << call;
            EXPECT_EQ(file.Contents(), bytes) << call;
        }

        TagFile file(bytes);
        Edit(file);
        // Transfers of at most 7 bytes force the library to continue partial reads and writes, and
        // the capacity is one byte short of the new size. A file that does not grow would fit, so
        // failure is expected only for one that does.
        file.stream->longestTransfer = 7;
        file.stream->capacity = expected.size() - 1;
        if (expected.size() > bytes.size()) {
            EXPECT_EQ(file.TrySave(allowRewrite), "write error");
            EXPECT_EQ(file.Contents(), bytes);
        }
        file.stream->capacity = UINT64_MAX;
        // The same handle saves again once there is room: a failed save must not have spoiled what
        // it holds in memory.
        EXPECT_EQ(file.Save(allowRewrite), expected);
    }
}

// A stream that fails for good halfway through the copy back cannot be given its old bytes again: then, and only
// then, the new content stays whole in the temporary folder, and the failure says where.
TEST_F(Mp4Placement, KeepsTheNewContentWhenTheOldCannotBePutBack) {
    TagFile intact(MovieFirst());
    Edit(intact);
    const size_t callsOfOpen = intact.stream->calls;
    const ByteVector expected = intact.Save();

    size_t keptCopies = 0;
    for (size_t call = callsOfOpen + 1; call <= intact.stream->calls; ++call) {
        TagFile file(MovieFirst());
        Edit(file);
        file.stream->failingCall = call;
        // Unlike in the test above, the calls after the failing one fail too, so the library has
        // no way to write the old bytes back.
        file.stream->keepsFailing = true;
        const std::string failure = file.TrySave();
        const ByteVector kept = TakeTemporaryFile();
        // No copy was kept, so the failure came before the file was touched, and the special code
        // must not be reported.
        if (kept.empty()) {
            EXPECT_EQ(file.Contents(), MovieFirst()) << call;
            EXPECT_NE(Mp4TagLastFailure(), KV_E_KEPT_COPY) << call;
            continue;
        }
        ++keptCopies;
        EXPECT_EQ(kept, expected) << call;
        // A copy may be kept only if the file itself no longer has its old content.
        EXPECT_NE(file.Contents(), MovieFirst()) << call;
        EXPECT_EQ(Mp4TagLastFailure(), KV_E_KEPT_COPY) << call;
        EXPECT_TRUE(failure.starts_with("new content kept as " + m_folder.Path() + "/asl-")) << failure;
    }
    // Without this, the test would also pass if no failure ever hit the copy back.
    EXPECT_GT(keptCopies, 0u);
}

// Opened by its path, a film is rewritten beside itself and renamed over the old one, and the handle goes on with the
// new file.
TEST_F(Mp4Placement, RewritesAFileOpenedByPathBesideIt) {
    TagFile probe(MovieFirst());
    Edit(probe);
    const ByteVector expected = probe.Save();
    const std::string path = m_folder.Put("film.m4a", MovieFirst());
    // Group read goes beyond the owner-only mode of a temporary file, so the check below fails
    // unless the new file takes over the mode of the old one.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, mode);

    Mp4TagHandle* handle = nullptr;
    char error[kMp4TagErrorSize];
    ASSERT_EQ(Mp4TagOpenFileA(&handle, path.c_str(), kMp4TagReadWrite, error), 0) << error;
    Mp4TagSetChapterValue(handle, 0, "title", "New", 0, error);
    Mp4TagSetXmp(handle, AsBytes("packet").data(), 6, error);
    EXPECT_EQ(Mp4TagSave(handle, 0, 1, error), 0) << error;
    EXPECT_EQ(LoadFile(path), expected);
    EXPECT_EQ(fs::status(path).permissions(), mode);
    // The film is the only entry left: nothing written beside it remained after the renaming.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()), 1);

    // After the renaming the path leads to another file than the one first opened. A handle still
    // tied to the old file would save into something that the path no longer reaches, and reading
    // by path would give "New".
    Mp4TagSetChapterValue(handle, 0, "title", "Newer", 0, error);
    EXPECT_EQ(Mp4TagSave(handle, 0, 1, error), 0) << error;
    Mp4TagClose(handle);
    ASSERT_EQ(Mp4TagOpenFileA(&handle, path.c_str(), kMp4TagRead, error), 0) << error;
    EXPECT_STREQ(Mp4TagGetValue(handle, Mp4TagFindEntry(handle, "title"), 0), "Newer");
    Mp4TagClose(handle);
}

TEST_F(Mp4Placement, AppendsToALargeFileWithoutMovingItsMedia) {
    // At 5 GiB, offsets no longer fit into 32 bits, which is why the table is a co64 with entries
    // of 8 bytes.
    constexpr uint64_t kEnd = 5ull << 30;
    const ByteVector table = FullBox("co64", {Words({1}), Words({kEnd - kMedia.size()}, 8)});
    const ByteVector front = Join({FileType(), Movie({Track(AacEntry(), {table})})});
    // A size of 1 says that the real size follows the type in 8 bytes. It reaches from the end of
    // `front` to kEnd.
    const std::string path =
        m_folder.Put("sparse.m4a", Join({front, Words({1}), Raw("mdat"), Words({kEnd - front.size()}, 8)}));
    CFile disk;
    ASSERT_EQ(disk.Open(FromUtf8(path), CFile::Mode::Update), S_OK);
    // Only the last few bytes of the media are written; the gap before them reads as zeros and
    // need not take up disk space.
    ASSERT_EQ(disk.WriteAt(kEnd - kMedia.size(), AsBytes(kMedia)), S_OK);
    disk.Close();

    Mp4TagHandle* handle = nullptr;
    char error[kMp4TagErrorSize];
    // A mode that is neither of the two constants is refused with 1 and a message.
    EXPECT_EQ(Mp4TagOpenFileA(&handle, path.c_str(), 2, error), 1);
    EXPECT_STREQ(error, "invalid parameters");
    ASSERT_EQ(Mp4TagOpenFileA(&handle, path.c_str(), kMp4TagReadWrite, error), 0);
    Mp4TagSetChapterValue(handle, 0, "title", "New", 0, error);
    EXPECT_EQ(Mp4TagSave(handle, 0, 1, error), 0);
    Mp4TagClose(handle);

    // Starts at the first byte of the media and takes in whatever the save appended, without
    // reading the gigabytes in front.
    ByteVector tail(fs::file_size(path) - kEnd + kMedia.size());
    size_t read = 0;
    ASSERT_EQ(disk.Open(FromUtf8(path), CFile::Mode::Read), S_OK);
    ASSERT_EQ(disk.ReadAt(kEnd - kMedia.size(), tail, read), S_OK);
    EXPECT_TRUE(StartsWith(tail, kMedia));
    // The table was copied into the appended movie box with its offset as it was, which is right
    // only because the media did not move.
    EXPECT_EQ(Occurrences(tail, table), 1u);
    ASSERT_EQ(Mp4TagOpenFile(&handle, FromUtf8(path).c_str(), kMp4TagRead, error), 0) << error;
    EXPECT_STREQ(Mp4TagGetValue(handle, 0, 0), "New");
    Mp4TagClose(handle);

    // Behind media data of this size that run to the end of the file, a new movie box would need a size they lack.
    const std::string unsized = m_folder.Put("unsized.m4a", Join({front, Words({0}), Raw("mdat")}));
    ASSERT_EQ(disk.Open(FromUtf8(unsized), CFile::Mode::Update), S_OK);
    ASSERT_EQ(disk.WriteAt(kEnd - kMedia.size(), AsBytes(kMedia)), S_OK);
    disk.Close();
    ASSERT_EQ(Mp4TagOpenFileA(&handle, unsized.c_str(), kMp4TagReadWrite, error), 0) << error;
    Mp4TagSetChapterValue(handle, 0, "title", "New", 0, error);
    EXPECT_EQ(Mp4TagSave(handle, 0, 0, error), 1);
    EXPECT_STREQ(error, "a box that runs to the end is too large to state its size");
    Mp4TagClose(handle);
    // The refused save has appended nothing: the file still ends where its media end.
    EXPECT_EQ(fs::file_size(unsized), kEnd);
}

}  // namespace
}  // namespace KvMetaData::Testing::TagBoxes

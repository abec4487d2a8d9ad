#include "lib/StagedStream.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "platform/SystemError.h"
#include "support/Builders.h"
#include "support/Harness.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

/// Sends the temporary files of a test to a folder of its own.
class StagedStream : public testing::Test {
protected:
    void SetUp() override { setenv("TMPDIR", temporaries.Path().c_str(), 1); }
    void TearDown() override { setenv("TMPDIR", usual.c_str(), 1); }

    std::vector<ByteVector> Kept() const {
        std::vector<ByteVector> kept;
        for (const auto& entry : fs::directory_iterator(temporaries.Path())) {
            if (entry.is_regular_file()) kept.push_back(LoadFile(entry.path()));
        }
        return kept;
    }

    const std::string usual = fs::temp_directory_path();
    const TempFolder temporaries;
};

TEST_F(StagedStream, ReadsTheNewContentAndChangesNothingBeforeItIsApplied) {
    const auto below = MakeRef<TestStream>(Raw("0123456789"));
    const auto staged = MakeRef<CStagedStream>(*below);
    CStream stream(staged.Get());
    ASSERT_TRUE(stream.WriteAt(2, Raw("ab")));
    ASSERT_TRUE(stream.ReplaceRange(5, 2, Raw("wxyz")));  // moves "789"
    ASSERT_TRUE(stream.WriteAt(14, Raw("far")));          // past the end, which fills with zeros
    EXPECT_EQ(stream.ReadAt(0, 20), Join({Raw("01ab4wxyz789"), ByteVector(2), Raw("far")}));
    EXPECT_EQ(stream.GetSize(), 17);
    ASSERT_TRUE(stream.SetSize(11));
    EXPECT_EQ(stream.ReadAt(0, 20), Raw("01ab4wxyz78"));
    EXPECT_TRUE(below->IsAsItWas());

    EXPECT_EQ(staged->Apply(), S_OK);
    EXPECT_EQ(below->Contents(), Raw("01ab4wxyz78"));
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(stream.ReadAt(0, 4), Raw("01ab"));  // and it goes on over the new content
}

// A change that moves no old byte is made in place, on a file of any size; one that moves old bytes, or changes more
// of them than can be taken back, is written whole. The stream below is no file, so it is written over.
TEST_F(StagedStream, MakesInPlaceWhatMovesNoOldByte) {
    struct Case {
        const char* label;
        std::function<bool(CStream&)> change;
        uint64_t written;
    };
    const ByteVector old(20 * KiB, 0x55);
    const uint64_t size = old.size();
    const uint64_t half = CStagedStream::kLargestInPlace / 2 + 1;
    const Case cases[] = {
        {"one range", [](CStream& s) { return s.WriteAt(100, Raw("abc")); }, 3},
        {"the same bytes again", [&](CStream& s) { return s.WriteAt(100, Bytes(old).subspan(100, 50)); }, 0},
        {"a range written twice", [](CStream& s) { return s.WriteAt(100, Raw("abc")) && s.WriteAt(101, Raw("x")); }, 3},
        {"ranges far apart", [&](CStream& s) { return s.WriteAt(0, Raw("a")) && s.WriteAt(size - 1, Raw("b")); }, 2},
        {"ranges close together", [](CStream& s) { return s.WriteAt(0, Raw("a")) && s.WriteAt(99, Raw("b")); }, 100},
        {"growth alone", [&](CStream& s) { return s.WriteAt(size, Raw("tail")); }, 4},
        {"a cut", [](CStream& s) { return s.SetSize(5000); }, 0},
        {"growth and another range", [&](CStream& s) { return s.WriteAt(0, Raw("a")) && s.WriteAt(size, Raw("t")); },
         2},
        {"a cut and another range", [](CStream& s) { return s.WriteAt(0, Raw("a")) && s.SetSize(5000); }, 1},
        {"an end that grows", [&](CStream& s) { return s.WriteAt(size - 1, Raw("xy")); }, size + 1},
        {"an end that shrinks", [](CStream& s) { return s.WriteAt(4999, Raw("x")) && s.SetSize(5000); }, 5000},
        {"an end found from the start that grows",
         [&](CStream& s) {
             s.SetEndFoundFromStart();
             return s.WriteAt(size - 1, Raw("xy"));
         },
         2},
        {"an end found from the start that shrinks",
         [](CStream& s) {
             s.SetEndFoundFromStart();
             return s.WriteAt(4999, Raw("x")) && s.SetSize(5000);
         },
         1},
        {"old bytes moved", [](CStream& s) { return s.ReplaceRange(10, 1, Raw("abc")); }, size + 2},
        {"too much to take back",
         [&](CStream& s) { return s.WriteAt(0, ByteVector(half)) && s.WriteAt(half + 8 * KiB, ByteVector(half)); },
         2 * half + 8 * KiB},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const auto below = MakeRef<TestStream>(old);
        const auto staged = MakeRef<CStagedStream>(*below);
        CStream stream(staged.Get());
        ASSERT_TRUE(test.change(stream));
        const ByteVector expected = stream.ReadAt(0, UINT32_MAX);
        ASSERT_EQ(staged->Apply(), S_OK);
        EXPECT_EQ(below->bytesWritten, test.written);
        EXPECT_TRUE(below->Contents() == expected);
        EXPECT_TRUE(Kept().empty());
    }
}

// What a change appends is on the disk before an old byte changes; then each old range changes in one call, in the
// order of the writes, also where ranges close together are written in one call; and the change is synced.
TEST_F(StagedStream, AppendsAndSyncsFirstAndThenChangesOldBytesInTheOrderOfTheWrites) {
    struct Case {
        const char* label;
        std::function<bool(CStream&)> change;
        const char* calls;
    };
    const ByteVector old(20 * KiB, 0x55);
    const Case cases[] = {
        {"an appended tail, then its index",
         [](CStream& s) {
             return s.WriteAt(20480, Raw("tail")) && s.WriteAt(4, Raw("i")) && s.WriteAt(9000, Raw("x"));
         },
         "w20480+4 s w4+1 w9000+1 s "},
        {"the later change first in the file",
         [](CStream& s) { return s.WriteAt(15000, Raw("b")) && s.WriteAt(20, Raw("a")); }, "w15000+1 w20+1 s "},
        {"close changes joined", [](CStream& s) { return s.WriteAt(0, Raw("a")) && s.WriteAt(50, Raw("b")); },
         "w0+51 s "},
        {"no joining over a later change",
         [](CStream& s) {
             return s.WriteAt(100, Raw("1")) && s.WriteAt(0, Raw("2")) && s.WriteAt(9000, Raw("3")) &&
                    s.WriteAt(50, Raw("4"));
         },
         "w100+1 w0+1 w9000+1 w50+1 s "},
        {"a cut among the changes",
         [](CStream& s) { return s.WriteAt(9000, Raw("a")) && s.SetSize(20000) && s.WriteAt(0, Raw("b")); },
         "w9000+1 z20000 w0+1 s "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const auto below = MakeRef<TestStream>(old);
        const auto staged = MakeRef<CStagedStream>(*below);
        CStream stream(staged.Get());
        ASSERT_TRUE(test.change(stream));
        const ByteVector expected = stream.ReadAt(0, UINT32_MAX);
        ASSERT_EQ(staged->Apply(), S_OK);
        EXPECT_EQ(below->journal, test.calls);
        EXPECT_TRUE(below->Contents() == expected);
    }
}

// A change in place that fails at any call of the stream below takes back all that it made: the old ranges it changed
// and the bytes it appended.
TEST_F(StagedStream, AChangeInPlaceThatFailsAtAnyCallLeavesTheOldBytes) {
    const ByteVector old = Noise(20 * KiB);
    for (size_t call = 1;; ++call) {
        SCOPED_TRACE(call);
        const auto below = MakeRef<TestStream>(old);
        const auto staged = MakeRef<CStagedStream>(*below);
        CStream stream(staged.Get());
        ASSERT_TRUE(stream.WriteAt(20480, Raw("tail")) && stream.WriteAt(4, Raw("ab")) &&
                    stream.WriteAt(9000, Raw("cd")));
        below->failingCall = below->calls + call;
        if (SUCCEEDED(staged->Apply())) break;
        EXPECT_TRUE(staged->Undo());
        EXPECT_TRUE(below->IsAsItWas());
    }
}

/// Bytes in memory whose first write finds the copies kept in the temporary folder and puts a folder of the same name
/// in the place of each, so that they cannot be removed as files.
class HoldsTheCopies final : public CMemoryStream {
public:
    HoldsTheCopies(ByteVector bytes, std::string folder)
        : CMemoryStream(std::move(bytes)), m_folder(std::move(folder)) {}

    std::vector<ByteVector> copies;

protected:
    HRESULT WriteAt(uint64_t position, Bytes bytes) override {
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            if (!entry.is_regular_file()) continue;
            copies.push_back(LoadFile(entry.path()));
            fs::remove(entry.path());
            fs::create_directory(entry.path());
        }
        return CMemoryStream::WriteAt(position, bytes);
    }

private:
    std::string m_folder;
};

// The old content of a write over the stream is kept only as long as it is needed, and where it could be lost: not
// for a tag that the library builds in memory; and a copy that cannot go once the write went well is told.
TEST_F(StagedStream, KeepsTheOldContentOfAWriteOverOnlyWhereItIsNeeded) {
    const ByteVector old = Raw("old content, which a longer head moves");
    const auto change = [](IStream& below) {
        const auto staged = MakeRef<CStagedStream>(below);
        CStream stream(staged.Get());
        EXPECT_TRUE(stream.ReplaceRange(0, 3, Raw("a longer head")));
        return staged->Apply();
    };
    const ByteVector expected = Join({Raw("a longer head"), Bytes(old).subspan(3)});

    const auto scratch = MakeRef<CScratchStream>(old);
    EXPECT_EQ(change(*scratch), S_OK);
    EXPECT_EQ(scratch->Contents(), expected);
    EXPECT_TRUE(fs::is_empty(temporaries.Path()));

    const auto holding = MakeRef<HoldsTheCopies>(old, temporaries.Path());
    EXPECT_EQ(change(*holding), KV_S_KEPT_OLD_COPY);
    EXPECT_EQ(holding->Contents(), expected);
    ASSERT_EQ(holding->copies.size(), 1u);
    EXPECT_EQ(holding->copies.front(), old);
    EXPECT_TRUE(fs::directory_iterator(temporaries.Path())->path().filename().string().starts_with("asl-"));
}

// Written over, the old content is first kept in the temporary folder; where the new one cannot be written and the old
// one cannot go back either, that copy stays, and the result says so.
TEST_F(StagedStream, AFailedWriteOverTheFileLeavesItAsItWasOrKeepsItsOldContent) {
    const ByteVector old = Noise(3 * MiB);
    for (const bool keepsFailing : {false, true}) {
        for (size_t call = 1;; ++call) {
            SCOPED_TRACE(std::to_string(call) + (keepsFailing ? ", and all after it" : ""));
            const auto below = MakeRef<TestStream>(old, u"/music/song.mp3");
            const auto staged = MakeRef<CStagedStream>(*below);
            CStream stream(staged.Get());
            ASSERT_TRUE(stream.ReplaceRange(0, 10, Raw("a new head that moves all")));
            const ByteVector expected = stream.ReadAt(0, UINT32_MAX);
            below->failingCall = below->calls + call;
            below->keepsFailing = keepsFailing;
            const HRESULT result = staged->Apply();
            if (below->calls < below->failingCall) break;
            if (SUCCEEDED(result)) {  // the call that failed came once the file was whole
                EXPECT_TRUE(below->Contents() == expected);
                continue;
            }
            const std::vector<ByteVector> kept = Kept();
            if (result == KV_E_KEPT_OLD_COPY) {
                EXPECT_TRUE(keepsFailing);
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_TRUE(kept.front() == old);
                EXPECT_TRUE(fs::directory_iterator(temporaries.Path())
                                ->path()
                                .filename()
                                .string()
                                .starts_with("asl-song.mp3-"));
                fs::remove_all(temporaries.Path());
                fs::create_directory(temporaries.Path());
            } else {
                EXPECT_TRUE(below->IsAsItWas());
                EXPECT_TRUE(kept.empty());
            }
            staged->Undo();
        }
    }
}

/// Memory that cannot grow beyond what it holds, and throws there as a vector does that cannot get more.
class FullMemoryStream final : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;

private:
    HRESULT WriteAt(uint64_t position, Bytes bytes) override {
        if (!Fits(position, bytes.size(), Contents().size())) throw std::bad_alloc();
        return CMemoryStream::WriteAt(position, bytes);
    }
};

TEST_F(StagedStream, AWriteOverTheFileThatRunsOutOfMemoryHalfwayPutsTheOldContentBack) {
    // The first blocks of the new content are written over the old before the last one finds no memory to grow into.
    const ByteVector old = Noise(3 * MiB);
    const auto below = MakeRef<FullMemoryStream>(old);
    const auto staged = MakeRef<CStagedStream>(*below);
    CStream stream(staged.Get());
    ASSERT_TRUE(stream.ReplaceRange(0, 10, Raw("a new head that moves all")));
    EXPECT_EQ(staged->Apply(), E_OUTOFMEMORY);
    EXPECT_TRUE(below->Contents() == old);
    EXPECT_TRUE(Kept().empty());
}

TEST_F(StagedStream, AFileWrittenWholeTakesItsNameOrIsWrittenOverWithAllItsNames) {
    const TempFolder folder;
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a second name" : "with one name");
        const std::string path = folder.Put("song", Raw("old content"));
        const std::string second = folder.Path() + "/second";
        fs::remove(second);
        if (linked) fs::create_hard_link(path, second);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        struct stat before {};
        stat(path.c_str(), &before);

        Ref<IStream> file;
        ASSERT_EQ(OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, file.Put()), S_OK);
        const auto staged = MakeRef<CStagedStream>(*file);
        CStream stream(staged.Get());
        ASSERT_TRUE(stream.ReplaceRange(0, 3, Raw("the new")));
        ASSERT_EQ(staged->Apply(), S_OK);
        EXPECT_FALSE(staged->Undo());  // a whole new file cannot be taken back

        struct stat after {};
        stat(path.c_str(), &after);
        EXPECT_EQ(LoadFile(path), Raw("the new content"));
        EXPECT_EQ(after.st_ino == before.st_ino, linked);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (linked) {
            EXPECT_EQ(LoadFile(second), Raw("the new content"));
        }
        EXPECT_TRUE(Kept().empty());
        // The stream goes on with the file that has the name.
        ASSERT_TRUE(stream.WriteAt(0, Raw("THE")));
        ASSERT_EQ(staged->Apply(), S_OK);
        EXPECT_EQ(LoadFile(path), Raw("THE new content"));
    }
}

TEST_F(StagedStream, UndoTakesBackWhatAnEarlierCommitMadeInPlace) {
    const auto below = MakeRef<TestStream>(Raw("0123456789"));
    const auto staged = MakeRef<CStagedStream>(*below);
    CStream stream(staged.Get());
    ASSERT_TRUE(stream.WriteAt(2, Raw("ab")));
    ASSERT_EQ(staged->Commit(0), S_OK);
    EXPECT_EQ(below->Contents(), Raw("01ab456789"));
    ASSERT_TRUE(stream.WriteAt(10, Raw("more")));
    EXPECT_TRUE(staged->Undo());
    EXPECT_TRUE(below->IsAsItWas());
    EXPECT_FALSE(staged->HasChanged());
}

TEST_F(StagedStream, HoldsMuchNewContentOutsideMemoryAndSaysWhyWhenItCannot) {
    const auto below = MakeRef<TestStream>(Raw("0123456789"));
    const auto staged = MakeRef<CStagedStream>(*below);
    CStream stream(staged.Get());
    const ByteVector large = Noise(CStagedStream::kHeldInMemory + 5);
    ASSERT_TRUE(stream.WriteAt(3, large));
    EXPECT_EQ(stream.ReadAt(3, large.size()), large);
    ASSERT_EQ(staged->Apply(), S_OK);
    EXPECT_EQ(below->Contents(), Join({Raw("012"), large}));

    const auto refused = MakeRef<TestStream>(Raw("0123456789"));
    refused->failingCall = 1;
    const auto unread = MakeRef<CStagedStream>(*refused);
    EXPECT_FALSE(CStream(unread.Get()).WriteAt(0, Raw("x")));
    EXPECT_NE(unread->ReasonFor(E_FAIL), E_FAIL);
}

// A write of a file that another program has moved over the name since it was read changes nothing at all.
TEST_F(StagedStream, ChangesNoFileThatAnotherProgramPutInPlace) {
    const TempFolder folder;
    for (const char* change : {"in place", "whole"}) {
        SCOPED_TRACE(change);
        const std::string path = folder.Put("song", Raw("old content"));
        Ref<IStream> file;
        ASSERT_EQ(OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, file.Put()), S_OK);
        const auto staged = MakeRef<CStagedStream>(*file);
        CStream stream(staged.Get());
        ASSERT_TRUE(change == std::string("whole") ? stream.ReplaceRange(0, 3, Raw("a new"))
                                                   : stream.WriteAt(0, Raw("OLD")));
        fs::rename(folder.Put("theirs", Raw("theirs")), path);
        EXPECT_EQ(staged->Apply(), HRESULT_FROM_WIN32(ERROR_FILE_REPLACED));
        EXPECT_EQ(LoadFile(path), Raw("theirs"));
        EXPECT_TRUE(Kept().empty());
    }
}

// A file with a second name that is rewritten whole is written over, and the temporary folder holds one copy, of its
// old content, only while that lasts.
TEST_F(StagedStream, AHardLinkedFileRewrittenWholeIsStagedOnce) {
    const TempFolder folder;
    const std::string path = folder.Put("film", Raw("old content"));
    fs::create_hard_link(path, folder.Path() + "/second");
    Ref<IStream> file;
    ASSERT_EQ(OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, file.Put()), S_OK);
    const auto staged = MakeRef<CStagedStream>(*file);
    const auto rewrite = [&](const CFile& old, const CFile& target) {
        EXPECT_EQ(Kept(), std::vector<ByteVector>{Raw("old content")});
        ByteVector bytes(11);
        HRESULT result = old.ReadWholeAt(0, bytes);
        if (SUCCEEDED(result)) result = target.WriteAt(0, Raw("a new head, "));
        if (SUCCEEDED(result)) result = target.WriteAt(12, bytes);
        return result;
    };
    ASSERT_EQ(staged->WriteOverWhole(rewrite), S_OK);
    EXPECT_EQ(LoadFile(path), Raw("a new head, old content"));
    EXPECT_EQ(LoadFile(folder.Path() + "/second"), Raw("a new head, old content"));
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(CStream(staged.Get()).ReadAt(0, 100), Raw("a new head, old content"));

    // A failure puts the old content back, and no copy stays.
    EXPECT_EQ(staged->WriteOverWhole([](const CFile&, const CFile& target) {
        EXPECT_EQ(target.WriteAt(0, Raw("half")), S_OK);
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    }),
              HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_EQ(LoadFile(path), Raw("a new head, old content"));
    EXPECT_TRUE(Kept().empty());
}

}  // namespace
}  // namespace KvMetaData::Testing

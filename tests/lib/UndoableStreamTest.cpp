/*
 * Checks that changes made through an undoable stream reach the stream below at once and can be
 * taken back from there. A CStream on top makes the changes, and the TestStream below tells
 * whether its bytes are the first ones again. Limits are covered too: more old bytes than are
 * kept, old bytes that cannot be read, and a file replaced whole.
 */
#include "lib/UndoableStream.h"
#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "support/Builders.h"
#include "support/Harness.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing {
namespace {

// Order matters where writes overlap. Byte 3 goes from "3" to "b" and then to "c", so taking back
// the older write first would leave "b" there. The second write also grows the stream from 10
// bytes to 18, before it is cut to 4 and grown to 40.
TEST(UndoableStream, TakesBackWritesCutsAndGrowthNewestFirst) {
    const auto below = MakeRef<TestStream>(Raw("0123456789"));
    const auto undoable = MakeRef<CUndoableStream>(*below);
    CStream stream(undoable.Get());
    ASSERT_TRUE(stream.WriteAt(2, Raw("ab")));
    ASSERT_TRUE(stream.WriteAt(3, Raw("cdefghij-beyond")));  // over the first write, and past the end
    ASSERT_TRUE(stream.SetSize(4));
    ASSERT_TRUE(stream.SetSize(40));
    ASSERT_TRUE(stream.WriteAt(30, Raw("far")));
    EXPECT_TRUE(undoable->HasChanged());

    EXPECT_TRUE(undoable->Undo());
    EXPECT_TRUE(below->IsAsItWas());
    EXPECT_FALSE(undoable->HasChanged());
    ASSERT_TRUE(stream.WriteAt(0, Raw("x")));  // starts afresh
    EXPECT_TRUE(undoable->Undo());
    EXPECT_TRUE(below->IsAsItWas());
}

TEST(UndoableStream, ReadsAndMovesPassThrough) {
    const auto below = MakeRef<TestStream>(Raw("0123456789"));
    const auto undoable = MakeRef<CUndoableStream>(*below);
    CStream stream(undoable.Get());
    // Three bytes give way to six, so "56789" moves up by three. Undo has to restore the moved
    // bytes as well as the replaced ones.
    ASSERT_TRUE(stream.ReplaceRange(2, 3, Raw("abcdef")));
    EXPECT_EQ(below->Contents(), Raw("01abcdef56789"));
    EXPECT_EQ(stream.ReadAt(1, 3), Raw("1ab"));
    EXPECT_TRUE(undoable->Undo());
    EXPECT_TRUE(below->IsAsItWas());
}

TEST(UndoableStream, CannotTakeBackMoreThanItKeeps) {
    const ByteVector bytes = Noise(CUndoableStream::kKeptLimit + 1);
    const auto below = MakeRef<TestStream>(bytes);
    const auto undoable = MakeRef<CUndoableStream>(*below);
    CStream stream(undoable.Get());
    ASSERT_TRUE(stream.WriteAt(0, Raw("small")));
    // This write replaces one byte more than kKeptLimit. It still succeeds, but Undo then refuses
    // as a whole: the zeros stay, and the small write before it is not restored either.
    ASSERT_TRUE(stream.WriteAt(0, ByteVector(bytes.size())));
    EXPECT_FALSE(undoable->Undo());
    EXPECT_EQ(below->Contents(), ByteVector(bytes.size()));
}

TEST(UndoableStream, AWriteWhoseOldBytesCannotBeReadIsRefused) {
    const auto below = MakeRef<TestStream>(Raw("0123456789"));
    const auto undoable = MakeRef<CUndoableStream>(*below);
    CStream stream(undoable.Get());
    // The position is set before the calls are counted, so that this seek is not one of the three
    // below.
    ASSERT_TRUE(stream.SeekTo(2));
    below->failingCall = below->calls + 3;  // the size, the seek to what it replaces, and its reading
    EXPECT_FALSE(stream.WriteAll(Raw("ab")));
    EXPECT_TRUE(below->IsAsItWas());
}

// A file that a new one replaced whole has no first size to go back to: the new one keeps all of itself.
TEST(UndoableStream, LeavesAFileThatTookTheNameWhole) {
    const TempFolder folder;
    const std::string path = folder.Put("film", Raw("old"));
    Ref<IStream> file;
    ASSERT_EQ(OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, file.Put()), S_OK);
    const auto undoable = MakeRef<CUndoableStream>(*file);
    // An ordinary change comes first, so that there is something to undo when the replacement
    // takes the name.
    ASSERT_TRUE(CStream(undoable.Get()).WriteAt(0, Raw("o")));

    const auto replacement = undoable->BeginReplacement();
    ASSERT_NE(replacement, nullptr);
    ASSERT_EQ(replacement->File().WriteAt(0, Raw("the new film")), S_OK);
    ASSERT_EQ(undoable->EndReplacement(*replacement), S_OK);
    EXPECT_FALSE(undoable->Undo());
    EXPECT_EQ(LoadFile(path), Raw("the new film"));
}

}  // namespace
}  // namespace KvMetaData::Testing

// The writers of the XMP Toolkit's paths, with its own calls on files failing one at a time, a disk that others fill,
// and what it says on standard error.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "images/Factories.h"
#include "images/xmp/EmbeddedXmp.h"
#include "module/FailingDisk.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"
#include "support/FullDisk.h"
#include "support/Harness.h"

using KvMetaData::Testing::disk, KvMetaData::Testing::DiskCall;

namespace {
thread_local bool renameFailed = false;
thread_local bool linksFail = false;
/// Runs once, before the toolkit's next write to a file.
thread_local std::function<void()> beforeWrite;
}  // namespace

// The toolkit reaches the disk through these, which our own code does not call; they count on the same disk as the
// calls that FailuresTest.cpp wraps. Standard input, output and error are not the disk. The program exports them, so
// that they stand in for the C library's in the toolkit too.
#define KV_SEEN_BY_LIBRARIES __attribute__((visibility("default")))

extern "C" {

KV_SEEN_BY_LIBRARIES ssize_t write(int file, const void* buffer, size_t size) {
    struct stat facts {};
    const bool toDisk = file > STDERR_FILENO && fstat(file, &facts) == 0 && S_ISREG(facts.st_mode);
    if (toDisk && beforeWrite) std::exchange(beforeWrite, {})();
    return toDisk && disk.Fails(DiskCall::Write) ? -1 : ssize_t(syscall(SYS_write, file, buffer, size));
}

KV_SEEN_BY_LIBRARIES int ftruncate64(int file, off64_t size) noexcept {
    return disk.Fails(DiskCall::Resize) ? -1 : int(syscall(SYS_ftruncate, file, size));
}

KV_SEEN_BY_LIBRARIES int link(const char* from, const char* to) noexcept {
    if (!linksFail) return int(syscall(SYS_link, from, to));
    errno = EIO;
    return -1;
}

KV_SEEN_BY_LIBRARIES int rename(const char* from, const char* to) noexcept {
    if (!disk.Fails()) return int(syscall(SYS_rename, from, to));
    renameFailed = true;
    return -1;
}
}

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

const HRESULT kIoError = ResultOfErrno(EIO);
const HRESULT kRefusedChange = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);

// Whichever call fails, ours or the toolkit's, the write passes on what the disk said, the toolkit adds nothing to
// standard error, and the file is as it was: the toolkit writes a movie box that comes last over itself, moves one
// that comes first to the end, and turns old tags into padding, all in a copy that takes the file's place only once it
// is complete. A side-car is read and replaced alike.
TEST(ToolkitFailures, EachFailingCallIsToldAndTakenBack) {
    const struct {
        const char* data;
        const char* name;
        const char16_t* mimeType;
        FactoryCreator factory = CreateMetaDataFactoryXMPFiles;
        const char* sideCar = nullptr;  // the file that is written, beside the media
    } cases[] = {
        {"images/clip.mov", "a.mov", u"video/quicktime"},
        {"images/fast.mov", "a.mov", u"video/quicktime"},
        {"images/three.gif", "a.gif", u"image/gif"},
        {"images/clip.flv", "a.flv", u"video/x-flv"},
        {"images/clip.wmv", "a.wmv", u"video/x-ms-wmv"},
        {"images/tiny.bmp", "a.bmp", u"image/bmp", CreateMetaDataFactoryXMPSideCar, "images/packet.xmp"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.data);
        const TempFolder folder;
        const ByteVector media = DataFile(row.data);
        const ByteVector original = DataFile(row.sideCar ? row.sideCar : row.data);
        const auto restore = [&] {
            const std::string path = folder.Put(row.name, media);
            return row.sideCar ? folder.Put("a.xmp", original) : path;
        };
        const std::string written = restore();
        const std::string path = folder.Path() + '/' + row.name;
        const How how{.factory = row.factory, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        values.Set(Property::Title, std::u16string(20000, u'T'));

        for (size_t call = 1;; ++call) {
            restore();
            values.Container().ResetAccessFlags();
            testing::internal::CaptureStderr();
            disk = {.failingCall = call};
            renameFailed = false;
            const HRESULT result = WriteByPath(path, values, how);
            const bool reached = std::exchange(disk, {}).calls >= call;
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "call " << call;
            if (!reached) {
                EXPECT_EQ(result, S_OK);
                EXPECT_TRUE(Holds(ExtractFile(path, how), {{"Title", std::string(20000, 'T')}}));
                break;
            }
            // A call that fails once the new file has the name, such as the sync of its folder, costs nothing.
            if (SUCCEEDED(result)) {
                EXPECT_TRUE(Holds(ExtractFile(path, how), {{"Title", std::string(20000, 'T')}})) << "call " << call;
                continue;
            }
            // The toolkit tidies up after a rename of its own that failed, and the system's error then tells of that
            // tidying; the refusal is still told, if not its cause.
            EXPECT_TRUE(result == kIoError || (renameFailed && result == kRefusedChange)) << "call " << call;
            EXPECT_TRUE(LoadFile(written) == original) << "call " << call;
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()),
                      row.sideCar ? 2 : 1);
        }
    }
}

// The toolkit works on a copy, so a file system that gives no further names to a file does not keep a file that has
// other names from being written; it is written over in place and keeps them all.
TEST(ToolkitFailures, AFileKeepsItsOtherNamesWhenTheDiskGivesNoMore) {
    const struct {
        const char* data;
        const char* name;
        const char16_t* mimeType;
    } cases[] = {
        {"images/three.gif", "a.gif", u"image/gif"},
        {"images/clip.flv", "a.flv", u"video/x-flv"},
        {"images/clip.mov", "a.mov", u"video/quicktime"},
        {"images/clip.wmv", "a.wmv", u"video/x-ms-wmv"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.data);
        const TempFolder folder;
        const ByteVector original = DataFile(row.data);
        const std::string path = folder.Put(row.name, original);
        const std::string other = folder.Path() + "/other";
        fs::create_hard_link(path, other);
        const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        values.Set(Property::Title, u"New");

        linksFail = true;
        const HRESULT result = WriteByPath(path, values, how);
        linksFail = false;
        EXPECT_EQ(result, S_OK);
        EXPECT_TRUE(Holds(ExtractFile(other, how), {{"Title", "New"}}));
        EXPECT_TRUE(IsSameFile(path, other));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
    }
}

/// A file of the tests' data, the name that it is written under, and its type.
struct Sample {
    const char* data;
    const char* name;
    const char16_t* mimeType;
};

// A file with other names takes the toolkit's copy in place, and grows first. A failing call leaves it as it was,
// or, when only the last flush failed, with all of the new content: never longer and half written.
TEST(ToolkitFailures, AFileWrittenOverInPlaceGetsItsOldSizeBack) {
    const Sample cases[] = {
        {"images/three.gif", "a.gif", u"image/gif"},
        {"images/clip.flv", "a.flv", u"video/x-flv"},
        {"images/clip.wmv", "a.wmv", u"video/x-ms-wmv"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.data);
        const TempFolder folder;
        const ByteVector original = DataFile(row.data);
        const std::string path = folder.Put(row.name, original);
        const std::string other = folder.Path() + "/other";
        const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        values.Set(Property::Title, std::u16string(20000, u'T'));
        const auto write = [&](size_t failingCall) {
            folder.Put(row.name, original);
            fs::remove(other);
            fs::create_hard_link(path, other);
            values.Container().ResetAccessFlags();
            disk = {.failingCall = failingCall};
            const HRESULT result = WriteByPath(path, values, how);
            return std::pair(result, std::exchange(disk, {}).calls >= failingCall);
        };
        ASSERT_EQ(write(0).first, S_OK);
        ASSERT_GT(LoadFile(path).size(), original.size());

        for (size_t call = 1;; ++call) {
            const auto [result, reached] = write(call);
            if (!reached) break;
            if (FAILED(result) && LoadFile(path) != original) {
                EXPECT_TRUE(Holds(ExtractFile(path, how), {{"Title", std::string(20000, 'T')}})) << "call " << call;
            }
            EXPECT_TRUE(IsSameFile(path, other));
        }
    }
}

// Another program that fills the disk while the toolkit is at work takes none of the room that the write needs.
TEST(ToolkitFailures, TheRoomToGrowIsHeldUntilTheToolkitIsDone) {
    const Sample cases[] = {
        {"images/clip.mov", "a.mov", u"video/quicktime"},
        {"images/fast.mov", "a.mov", u"video/quicktime"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.data);
        const TempFolder folder;
        const std::string path = folder.Put(row.name, DataFile(row.data));
        const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        values.Set(Property::Title, std::u16string(20000, u'T'));

        const auto disk = WriteOnFullDisk(folder, row.name, 1 * MiB, [&] {
            beforeWrite = [&] { FillDisk(folder.Path(), 0); };
            return WriteByPath(path, values, how);
        });
        if (!disk) continue;  // no file system of its own could be mounted
        EXPECT_FALSE(disk->failed);
        EXPECT_FALSE(disk->stray);
        const TempFolder copy;
        EXPECT_TRUE(Holds(ExtractFile(copy.Put(row.name, disk->file), how), {{"Title", std::string(20000, 'T')}}));
    }
}

// The toolkit tells of a value that does not read as its type, such as a date that is none, on standard error.
TEST(ToolkitFailures, ValuesThatDoNotReadAreNotToldOnStandardError) {
    const std::string_view packet =
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
        R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:CreateDate="2004x09")"
        R"( xmp:Rating="many"/></rdf:RDF></x:xmpmeta>)";
    const Properties values = Properties::Create();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExtractEmbeddedXmp(AsBytes(packet), values, XmpMimeType::Image), S_OK);
    values.Set(Property::Title, u"New");
    ByteVector rebuilt = ToVector(AsBytes(packet));
    EXPECT_EQ(BuildEmbeddedXmp(rebuilt, values, XmpMimeType::Image), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// What the toolkit says on standard error is kept back on its own thread alone.
TEST(ToolkitFailures, OtherThreadsStillReachStandardError) {
    const TempFolder folder;
    const std::string path = folder.Put("a.mov", DataFile("images/clip.mov"));
    const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = u"video/quicktime"};
    const Extracted values = ExtractFile(path, how);
    values.Set(Property::Title, u"New");

    bool reached = false;
    beforeWrite = [&] {
        reached = true;
        std::thread([] { std::cerr << "from the host" << std::endl; }).join();
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteByPath(path, values, how), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "from the host\n");
    EXPECT_TRUE(reached);
}

}  // namespace
}  // namespace KvMetaData::Testing

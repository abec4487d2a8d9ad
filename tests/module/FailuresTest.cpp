// Streams and disks that fail, fall short or fill up, under every writer and reader.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "audio/id3/Id3v1Tag.h"
#include "lib/Extractor.h"
#include "module/FailingDisk.h"
#include "module/Writers.h"
#include "platform/SystemError.h"
#include "support/FullDisk.h"

namespace KvMetaData::Testing {
thread_local Disk disk;
}  // namespace KvMetaData::Testing

using KvMetaData::Testing::disk, KvMetaData::Testing::DiskCall;

// The linker sends our own calls on files through the functions below; ToolkitFailuresTest.cpp takes those of the
// XMP Toolkit.
extern "C" {

decltype(pread) __real_pread;
decltype(pwrite) __real_pwrite;
int __real_ftruncate(int, off_t);
int __real_posix_fallocate(int, off_t, off_t);
int __real_fallocate(int, int, off_t, off_t);
int __real_statx(int, const char*, int, unsigned, struct statx*);
int __real_fsync(int);

ssize_t __wrap_pread(int file, void* buffer, size_t size, off_t position) {
    disk.BeforeRead((fcntl(file, F_GETFL) & O_ACCMODE) != O_RDONLY);
    return disk.Fails(DiskCall::Read) ? -1 : __real_pread(file, buffer, std::min(size, disk.longestTransfer), position);
}

ssize_t __wrap_pwrite(int file, const void* buffer, size_t size, off_t position) {
    return disk.Fails(DiskCall::Write) ? -1
                                       : __real_pwrite(file, buffer, std::min(size, disk.longestTransfer), position);
}

int __wrap_ftruncate(int file, off_t size) {
    return disk.Fails(DiskCall::Resize) ? -1 : __real_ftruncate(file, size);
}

int __wrap_posix_fallocate(int file, off_t position, off_t size) {
    return disk.Fails(DiskCall::Resize) ? EIO : __real_posix_fallocate(file, position, size);
}

int __wrap_fallocate(int file, int mode, off_t position, off_t size) {
    return disk.Fails(DiskCall::Resize) ? -1 : __real_fallocate(file, mode, position, size);
}

int __wrap_statx(int file, const char* path, int flags, unsigned mask, struct statx* facts) {
    return disk.Fails() ? -1 : __real_statx(file, path, flags, mask, facts);
}

int __wrap_fsync(int file) {
    return disk.Fails() ? -1 : __real_fsync(file);
}
}

namespace KvMetaData::Testing {
namespace {

constexpr ULONG kShortTransfer = 7;
/// What a failing call of the disk gives, which a write that it ends passes on.
constexpr HRESULT kDiskAnswer = HRESULT_FROM_WIN32(ERROR_IO_DEVICE);

/// One change of a value, and the files before and after it when nothing goes wrong.
struct Edit {
    Description values;
    Files before;
    Files after;
};

size_t LargestSize(const Files& files) {
    size_t size = 0;
    for (const auto& [name, bytes] : files) size = std::max(size, bytes.size());
    return size;
}

class Failures : public testing::TestWithParam<Writer> {
protected:
    // Whatever the writers keep there while they work must be gone when they are done.
    void SetUp() override { setenv("TMPDIR", temporaries.Path().c_str(), 1); }
    void TearDown() override { setenv("TMPDIR", usualTemporaries.c_str(), 1); }

    Edit MakeEdit(const std::u16string& text, size_t coverSize) const {
        Edit edit{specimen.Read(), FilesIn(specimen.Folder())};
        edit.values.Set(writer.text, text);
        edit.values.Set(Property::CoverArtFrontCount, 1);
        edit.values.Set(Property::CoverArtFrontMimeType[0], u"image/png");
        edit.values.Set(Property::CoverArtFrontImage[0], Join({DataFile("tags/cover.png"), Noise(coverSize)}));
        EXPECT_TRUE(SUCCEEDED(specimen.RunWriter(edit.values)));
        edit.after = FilesIn(specimen.Folder());
        EXPECT_TRUE(edit.after != edit.before);
        return edit;
    }

    void Restore(const Edit& edit) const {
        for (const auto& [name, bytes] : edit.before) specimen.Folder().Put(name, bytes);
    }

    HRESULT RunOn(TestStream& stream, const Edit& edit) const {
        return Write(stream, edit.values, {.factory = writer.factory});
    }

    static const ByteVector& OnlyFile(const Files& files) { return files.begin()->second; }

    const Writer& writer = GetParam();
    const std::string usualTemporaries = std::filesystem::temp_directory_path();
    const TempFolder temporaries;
    const Specimen specimen{writer};
    const Edit growing = MakeEdit(kLongText, 70 * KiB);  // beyond one page or block of any format
    const Edit shrinking = MakeEdit(u"Short", 0);
};

// Whichever call fails, the write says so and the file is as it was: what a writer changed before is put back.
TEST_P(Failures, NoFailingCallGoesUnreported) {
    for (const Edit* edit : {&growing, &shrinking}) {
        const char* kind = edit == &growing ? "growing" : "shrinking";
        for (size_t call = 1;; ++call) {
            Restore(*edit);
            disk = {.failingCall = call};
            const HRESULT result = specimen.RunWriter(edit->values);
            const bool reached = std::exchange(disk, {}).calls >= call;
            // A call that fails once the new file has the name, such as the sync of its folder, costs nothing.
            const bool wasWhole = SUCCEEDED(result) && FilesIn(specimen.Folder()) == edit->after;
            EXPECT_TRUE(reached ? FAILED(result) || wasWhole : SUCCEEDED(result)) << kind << ", call " << call;
            if (reached && !wasWhole) {
                EXPECT_TRUE(FilesIn(specimen.Folder()) == edit->before) << kind << ", call " << call;
                EXPECT_NE(result, E_FAIL) << kind << ", call " << call << ": no reason";
            }
            EXPECT_EQ(FilesIn(specimen.Folder()).size(), edit->before.size());
            EXPECT_TRUE(FilesIn(temporaries).empty()) << kind << ", call " << call;
            if (!reached) break;
        }
        for (size_t call = 1; writer.WritesToStream(); ++call) {
            const auto stream = MakeRef<TestStream>(OnlyFile(edit->before));
            stream->failingCall = call;
            const HRESULT result = RunOn(*stream, *edit);
            const bool reached = stream->calls >= call;
            // The host's position, which the write gives back last, may be refused once the stream is written.
            const bool wasWhole = SUCCEEDED(result) && stream->Contents() == OnlyFile(edit->after);
            EXPECT_TRUE(reached ? FAILED(result) || wasWhole : SUCCEEDED(result))
                << kind << ", call " << call << " on the stream";
            EXPECT_TRUE(FilesIn(temporaries).empty()) << kind << ", call " << call << " on the stream";
            if (!reached) break;
            EXPECT_TRUE(stream->IsAsItWas() || wasWhole) << kind << ", call " << call << " on the stream";
        }
    }
}

TEST_P(Failures, ShortTransfersGiveTheSameFile) {
    for (const Edit& edit : {growing, shrinking}) {
        Restore(edit);
        disk = {.longestTransfer = kShortTransfer};
        EXPECT_TRUE(SUCCEEDED(specimen.RunWriter(edit.values)));
        disk = {};
        EXPECT_TRUE(FilesIn(specimen.Folder()) == edit.after);
        if (!writer.WritesToStream()) continue;

        const auto stream = MakeRef<TestStream>(OnlyFile(edit.before));
        stream->longestTransfer = kShortTransfer;
        EXPECT_TRUE(SUCCEEDED(RunOn(*stream, edit)));
        EXPECT_TRUE(stream->Contents() == OnlyFile(edit.after));
    }
}

TEST_P(Failures, AFullDiskLeavesTheFileAsItWas) {
    const size_t present = LargestSize(growing.before);
    const size_t needed = LargestSize(growing.after);
    ASSERT_GT(needed, present);
    for (const size_t room : {present, present + 1, (present + needed) / 2, needed - 1}) {
        SCOPED_TRACE(room);
        Restore(growing);
        EXPECT_TRUE(FAILED(WithRoomFor(room, [&] { return specimen.RunWriter(growing.values); })));
        EXPECT_TRUE(FilesIn(specimen.Folder()) == growing.before);
        if (!writer.WritesToStream()) continue;

        const auto stream = MakeRef<TestStream>(OnlyFile(growing.before));
        stream->capacity = room;
        EXPECT_TRUE(FAILED(RunOn(*stream, growing)));
        EXPECT_TRUE(stream->Contents() == OnlyFile(growing.before));
    }
    EXPECT_TRUE(FilesIn(temporaries).empty());
}

// With all writers at work, as a host writes, none that has nothing to store hides the failure of one that has, and
// no value is reported as stored.
TEST_P(Failures, AFullDiskFailsTheWholeWrite) {
    const size_t present = LargestSize(growing.before);
    for (const size_t room : {present, (present + LargestSize(growing.after)) / 2}) {
        SCOPED_TRACE(room);
        Restore(growing);
        growing.values.Container().ResetAccessFlags();
        EXPECT_TRUE(FAILED(WithRoomFor(room, [&] { return specimen.Save(growing.values); })));
        EXPECT_TRUE(FilesIn(specimen.Folder()) == growing.before);
        EXPECT_NE(growing.values.AccessState(writer.text), kAccessHandled);
    }
}

// A disk that goes bad refuses every read or every write from some call on, but mostly still lets a file be cut. The
// write passes on the disk's answer, and leaves nothing appended: the file is as it was where the writes that put
// it back got through, or where none of the write's own did. A file with a second name is written over in place.
TEST_P(Failures, ADiskThatKeepsFailingLeavesTheOldSize) {
    struct Case {
        DiskCall failing;
        bool linked;
    };
    const TempFolder elsewhere;
    const std::string link = elsewhere.Path() + "/link";
    for (const auto& [failing, linked] :
         {Case{DiskCall::Read, false}, {DiskCall::Write, false}, {DiskCall::Write, true}}) {
        for (size_t call = 1;; ++call) {
            SCOPED_TRACE((failing == DiskCall::Read ? "reads" : "writes") + std::string(" failing from ") +
                         std::to_string(call) + (linked ? ", linked" : ""));
            Restore(growing);
            std::filesystem::remove(link);
            if (linked) std::filesystem::create_hard_link(specimen.Path(), link);
            disk = {.failingCall = call, .keepsFailing = true, .countedOnly = failing};
            const HRESULT result = specimen.RunWriter(growing.values);
            if (std::exchange(disk, {}).calls < call) break;
            // A writer that rewrites the file through a copy may say instead where it kept the new content, and a
            // file written over whole where its old content stays kept.
            EXPECT_TRUE(result == kDiskAnswer || result == KV_E_KEPT_COPY || result == KV_E_KEPT_OLD_COPY)
                << std::hex << result;
            if (result == KV_E_KEPT_OLD_COPY) {
                const Files kept = FilesIn(temporaries);
                EXPECT_TRUE(std::ranges::any_of(
                    kept, [&](const auto& copy) { return copy.second == OnlyFile(growing.before); }));
                for (const auto& [name, bytes] : kept) std::filesystem::remove(temporaries.Path() + "/" + name);
                continue;
            }
            const Files now = FilesIn(specimen.Folder());
            if (failing == DiskCall::Read || call == 1) {
                EXPECT_TRUE(now == growing.before);
                continue;
            }
            for (const auto& [name, bytes] : growing.before) {
                const auto file = now.find(name);
                ASSERT_NE(file, now.end()) << name;
                EXPECT_EQ(file->second.size(), bytes.size()) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, Failures, testing::ValuesIn(AllWriters()), testing::PrintToStringParamName());

// ID3v1, APE and ID3v2 share an MP3 file: when one of them cannot finish, what the others changed goes back too.
TEST(SharedFile, AWriteOfAllItsTagsIsWholeOrNone) {
    const ByteVector mp3 = DataFile("tags/tone.mp3");
    const Extracted values = Extract(mp3);
    values.Set(Property::Title, kLongText);
    values.Set(Property::Composer, u"Somebody else");
    ByteVector written = mp3;
    ASSERT_EQ(Write(written, values), S_OK);

    for (size_t call = 1;; ++call) {
        const auto stream = MakeRef<TestStream>(mp3);
        stream->failingCall = call;
        values.Container().ResetAccessFlags();
        const HRESULT result = Write(*stream, values);
        if (stream->calls < call) break;
        // A call may fail in a writer of other formats, which then has no say.
        EXPECT_TRUE(FAILED(result) ? stream->IsAsItWas() : stream->Contents() == written) << "call " << call;
        EXPECT_EQ(values.AccessState(Property::Title) == kAccessHandled, SUCCEEDED(result)) << "call " << call;
    }
    const auto full = MakeRef<TestStream>(mp3);
    full->capacity = mp3.size() + Id3::kId3v1Size;  // room for a new ID3v1 tag, but not for the new ID3v2 tag
    // The writers only say that they failed; the handler passes on why, so that a host can tell its user.
    EXPECT_EQ(Write(*full, values), STG_E_MEDIUMFULL);
    EXPECT_TRUE(full->IsAsItWas());
}

/// Fails a run of its reads and size queries, which are counted together from 1.
class FailingSource final : public CBytesStream {
public:
    FailingSource(Bytes bytes, std::u16string name, size_t first, size_t last)
        : CBytesStream(bytes), m_name(std::move(name)), m_first(first), m_last(last) {}

    bool HasFailed() const { return m_calls >= m_first; }
    bool HasFailedARead() const { return m_failedRead; }

private:
    HRESULT ReadAt(uint64_t position, MutableBytes buffer, size_t& read) override {
        if (!Fails()) return CBytesStream::ReadAt(position, buffer, read);
        m_failedRead = true;
        return E_ABORT;
    }
    HRESULT Measure(STATSTG& status) override { return Fails() ? E_ABORT : CBytesStream::Measure(status); }
    std::u16string_view Name() const override { return m_name; }
    bool Fails() { return ++m_calls >= m_first && m_calls <= m_last; }

    std::u16string m_name;
    size_t m_first;
    size_t m_last;
    size_t m_calls = 0;
    bool m_failedRead = false;
};

TEST(Reading, ShortReadsGiveTheSameProperties) {
    for (const std::string& name : SampleNames()) {
        for (const char16_t* mode : {Option::OptimalExtraction, Option::ThoroughExtraction}) {
            const How how{.name = FileNameToText(DataPath(name)), .options = {mode}};
            const auto stream = MakeRef<TestStream>(DataFile(name), how.name);
            stream->longestTransfer = kShortTransfer;
            EXPECT_TRUE(AreSame(AllFacts(Extract(*stream, how)), AllFacts(Extract(stream->Contents(), how))))
                << name << ", " << ToUtf8(mode);
        }
    }
}

// A refused read is told with the stream's answer, also when a factory made do without the bytes.
TEST(Reading, OutlivesAStreamThatFailsOnceOrForGood) {
    const auto handler = MakeRef<CMetaDataExtractor>();
    for (const std::string& name : SampleNames()) {
        const ByteVector bytes = DataFile(name);
        bool reached = true;
        for (size_t call = 1; reached; ++call) {
            for (const size_t last : {call, SIZE_MAX}) {
                const auto stream = MakeRef<FailingSource>(bytes, FileNameToText(name), call, last);
                const HRESULT result = handler->Extract(nullptr, stream.Get(), &Description::Create().MetaData());
                EXPECT_TRUE(SUCCEEDED(result) || result == E_ABORT) << name << ", call " << call;
                EXPECT_TRUE(FAILED(result) || !stream->HasFailedARead()) << name << ", call " << call;
                reached = stream->HasFailed();
            }
        }
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

/*
 * Exercises file streams, file-name conversion, calendar conversion and a small XML parser against
 * temporary files and literal inputs. Stream tests open through one shared helper and compare what
 * they read with bytes held in memory, which are changed in step with the writes. Some tests alter
 * the file behind an open stream or lower the process's file-size limit, so the order of opening,
 * disturbing and checking matters. The remaining tests are tables of inputs with the exact results
 * expected.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "lib/Stream.h"
#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "platform/MemoryStream.h"
#include "platform/SystemError.h"
#include "platform/Time.h"
#include "platform/xml/TinyXml.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

// A failed opening is recorded by the expectation but does not end the test: the caller still gets
// a stream object, and its own checks run on.
CStream Open(const std::string& path, FileAccess access) {
    Ref<IStream> stream;
    EXPECT_EQ(OpenFileStream(FileNameToText(path), access, stream.Put()), S_OK);
    return CStream(stream.Get());
}

TEST(FileStream, ServesAnyRangeAndNeverAStaleOne) {
    const TempFolder folder;
    ByteVector bytes = Noise(200000);
    // The byte E9 followed by a space is no valid UTF-8, so the name reaches the stream only if
    // its conversion to text loses nothing; reading the name back checks the other direction.
    const std::string path = folder.Put("caf\xE9 #1", bytes);
    CStream stream = Open(path, FileAccess::ReadWrite);
    EXPECT_EQ(TextToFileName(stream.GetName()), path);
    // The positions go forward, a little back (100000 to 99000), to the last 10 bytes and beyond
    // the end. At 199990 a read of 100 must give 10 bytes, and at 300000 none.
    for (const uint64_t position : {5, 16380, 100000, 99000, 199990, 0, 300000}) {
        for (const uint64_t size : {1, 100, 16384, 70000}) {
            ASSERT_TRUE(Equal(stream.ReadAt(position, size), Slice(bytes, position, size)));
            ASSERT_TRUE(stream.SeekTo(position) && Equal(stream.ReadBufferUpTo(size), Slice(bytes, position, size)));
            // Beyond the end there is no byte in the vector to increment, so only the reads are
            // tested there.
            if (position >= bytes.size()) continue;
            // The expected byte changes first and is then written. The next, longer read at the
            // same position therefore fails if the stream still serves the bytes it had before the
            // write.
            ASSERT_TRUE(stream.WriteAt(position, Bytes(&++bytes[position], 1)));
        }
    }
    // Position plus size would pass the largest signed 64-bit number. That must count as a read
    // beyond the end, not as an error that sticks to the stream.
    EXPECT_TRUE(stream.ReadAt(INT64_MAX - 1, 10).empty() && !stream.HasFailed());

    // Reading first gives the stream old bytes it could hold on to. The file then shrinks from
    // 200,000 bytes to 5 behind its back, and both size and contents must be the new ones.
    stream.ReadAt(0, 10);
    folder.Put("caf\xE9 #1", Raw("other"));
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(stream.ReadAt(0, 10), Raw("other"));
}

// A stream of somebody else's may claim more than it was asked for.
class BoastfulStream final : public CBytesStream {
public:
    using CBytesStream::CBytesStream;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        // The bytes delivered are right; only the count is inflated afterwards. A request for 4
        // bytes reports 104.
        const HRESULT result = CBytesStream::Read(buffer, size, read);
        *read = size + 100;
        return result;
    }
};

TEST(ReadFully, CountsNoMoreThanTheBufferHolds) {
    const ByteVector bytes = Noise(10);
    const auto stream = MakeRef<BoastfulStream>(bytes);
    std::array<uint8_t, 4> buffer{};
    size_t read = 0;
    EXPECT_EQ(ReadFully(*stream, buffer, read), S_OK);
    // Adding up the reported counts unchecked would give more than the 4 bytes that the buffer
    // has.
    EXPECT_EQ(read, buffer.size());
}

TEST(FileStream, WithoutRoomTheFileKeepsItsSize) {
    const TempFolder folder;
    CStream stream = Open(folder.Put("f", Noise(100)), FileAccess::ReadWrite);
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again.
    const rlimit tight{1000, usual.rlim_max};
    // By default SIGXFSZ ends the process. Once it is ignored, the write beyond the limit fails
    // with an error that the stream can report.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tight);
    // One byte of 100 gives way to 5000, so the file would need 5,099 bytes where 1,000 are
    // allowed.
    const bool replaced = stream.ReplaceRange(0, 1, Noise(5000));
    // Limit and handler are restored before the expectations, so that neither affects what the
    // test program writes from here on.
    setrlimit(RLIMIT_FSIZE, &usual);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(replaced);
    EXPECT_EQ(stream.LastResult(), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    // Asking for 9000 bytes shows that nothing was left behind the original 100. The comparison
    // relies on Noise giving the same bytes for the same size.
    EXPECT_EQ(stream.ReadAt(0, 9000), Noise(100));
}

TEST(FileStream, RefusesWhatIsNoFileAndASecondWriter) {
    const TempFolder folder;
    const std::string path = folder.Put("f", {});
    mkfifo((path + ".pipe").c_str(), 0600);
    // Has to stay open to the end of the test, since the sharing violation in the table comes from
    // it.
    const CStream writer = Open(path, FileAccess::ReadWrite);
    const std::pair<std::string, DWORD> cases[] = {
        {path, ERROR_SHARING_VIOLATION},       {path + ".none", ERROR_FILE_NOT_FOUND},
        {path + ".pipe", ERROR_ACCESS_DENIED}, {folder.Path(), ERROR_ACCESS_DENIED},
        {"C:\\f", ERROR_PATH_NOT_FOUND},       {path + '\0', ERROR_PATH_NOT_FOUND},
    };
    // The name with a zero byte at its end would, if passed on as a C string, be cut to the
    // existing file's name; it must be refused as a path instead.
    for (const auto& [name, error] : cases) {
        Ref<IStream> stream;
        EXPECT_EQ(OpenFileStream(FileNameToText(name), FileAccess::ReadWrite, stream.Put()), HRESULT_FROM_WIN32(error))
            << name;
    }
    // A reader may open the file beside the writer, as the helper expects S_OK, but writing
    // through it fails.
    EXPECT_FALSE(Open(path, FileAccess::Read).WriteAll(Raw("x")));
}

// What another program does to a file while a host holds it open: only a file that still has its name is the file.
TEST(FileStream, KnowsWhetherItsFileStillHasItsName) {
    const TempFolder folder;
    const std::string path = folder.Put("f", Raw("old"));
    const std::u16string name = FileNameToText(path);
    const CStream stream = Open(path, FileAccess::Read);
    EXPECT_EQ(CheckStreamOfFile(*stream.Get(), name), S_OK);
    // Leads out of the folder and back in by its own name, so the text differs while the file is
    // the same. Comparing names alone would not pass.
    const std::string roundabout = folder.Path() + "/../" + std::filesystem::path(folder.Path()).filename().string();
    EXPECT_EQ(CheckStreamOfFile(*stream.Get(), FileNameToText(roundabout + "/f")), S_OK);
    // A path that the disk cannot follow says nothing of the file: the answer is the disk's.
    EXPECT_EQ(CheckStreamOfFile(*stream.Get(), FileNameToText(folder.Path() + "/" + std::string(300, 'n'))),
              HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));

    // The name now leads to another file, while the stream still has the old one open. The answer
    // is S_FALSE, a success code, so callers must compare with S_OK and not merely test for
    // failure.
    std::filesystem::rename(folder.Put("new", Raw("new")), path);
    EXPECT_EQ(CheckStreamOfFile(*stream.Get(), name), S_FALSE);
    std::filesystem::remove(path);
    EXPECT_EQ(CheckStreamOfFile(*stream.Get(), name), S_FALSE);
    // Equal contents do not help a stream that belongs to no file.
    EXPECT_EQ(CheckStreamOfFile(*MakeRef<CMemoryStream>(ToVector(Raw("old"))), name), S_FALSE);
}

TEST(FileName, FormsAndExtensions) {
    // One letter and a colon make a drive only at the end or before a separator, a longer word
    // before the colon reads as a URL scheme, and a leading "./" keeps such a name a plain path.
    EXPECT_EQ(FormOfPath(u"C:"), PathForm::Drive);
    EXPECT_EQ(FormOfPath(u"C:x"), PathForm::Posix);
    EXPECT_EQ(FormOfPath(u"Live:1.mp3"), PathForm::Url);
    EXPECT_EQ(FormOfPath(u"./Live:1.mp3"), PathForm::Posix);
    // A backslash is an ordinary character in a Posix path, so it belongs to the extension. In a
    // drive path it separates, and the last part "c" has no extension.
    EXPECT_EQ(ExtensionOf(u"/a.b\\c"), u".b\\c");
    EXPECT_EQ(ExtensionOf(u"C:\\a.b\\c"), u"");
    // Undoing the escape blindly would turn DC2F into the byte 2F, a slash, and so add a folder
    // level to the name.
    EXPECT_EQ(TextToFileName(u"\xDC2F").find('/'), std::string::npos);
}

TEST(FileName, AnyBytesMakeATextThatGivesThemBack) {
    const struct {
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"/music/a b.mp3", u"/music/a b.mp3"},
        {"/m\xC3\xBCsik/\xE2\x82\xAC.mp3", u"/m\u00FCsik/\u20AC.mp3"},
        {"/\xF0\x9F\x8E\xB5x", u"/\U0001F3B5x"},
        {"/caf\xE9/x\xFF", u"/caf\xDCE9/x\xDCFF"},  // Latin-1 bytes that are no UTF-8
        {"a\xC3", u"a\xDCC3"},                      // cut short in a sequence
    };
    // A byte that is not part of valid UTF-8 becomes the lone surrogate DC00 plus its value, as E9
    // becomes DCE9. No valid UTF-8 decodes to these, which keeps the way back unambiguous.
    for (const auto& row : cases) {
        EXPECT_EQ(FileNameToText(row.bytes), row.text) << row.bytes;
        EXPECT_EQ(TextToFileName(row.text), row.bytes) << row.bytes;
    }
}

TEST(Time, CalendarRoundTripAndLimits) {
    const CalendarTime leapDay{2024, 2, 29, 23, 59, 58, 7};
    EXPECT_EQ(FileTimeToSystemTime(*SystemTimeToFileTime(leapDay)), leapDay);
    // With only the year given, the other fields must default to midnight on 1 January.
    EXPECT_EQ(SystemTimeToFileTime({1970}), UnixTimeToFileTime(0));
    EXPECT_FALSE(SystemTimeToFileTime({2023, 2, 29}));
    // FILETIME counts from the start of 1601, so an earlier year has no value.
    EXPECT_FALSE(SystemTimeToFileTime({1600}));
    // 2^63 ticks of 100 ns are about 29,227 years, which added to 1601 gives 30828. One tick more
    // sets the top bit and is refused.
    EXPECT_EQ(FileTimeToSystemTime(FILETIME::FromTicks(INT64_MAX))->year, 30828);
    EXPECT_FALSE(FileTimeToSystemTime(FILETIME::FromTicks(1ull << 63)));
}

TEST(TinyXml, ParsesButRefusesDeepNesting) {
    // The "/>" inside the quotes must not end the tag, and the element inside the comment must not
    // become a child; otherwise the second child would not be the one with the text.
    const TinyXmlDocument document = ParseTinyXml("<a x='&lt;/>'><!-- <c> --><b/><b>text</b></a>");
    ASSERT_TRUE(document.wellFormed);
    EXPECT_EQ(*document.top.FindChild("a")->FindAttribute("x"), "</>");
    EXPECT_EQ(document.top.FindChild("a")->children.at(1).text, "text");

    // The second and third forms hide something that looks like an end in a quoted value and in a
    // comment. A depth count fooled by it would let the nesting through.
    for (const char* level : {"<a>", "<a x='/>'>", "<a><!-- </a> -->"}) {
        std::string deep;
        for (int i = 0; i < 50000; ++i) deep += level;
        EXPECT_TRUE(ParseTinyXml(deep).top.children.empty());
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

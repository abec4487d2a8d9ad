// The sample host as a user runs it: its messages, exit status and output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "KvMetaData/Host.h"
#include "support/Builders.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string errors;
};

/// How the disk under kvmeta fails. With a file size limit, a write that grows a file fails as on a full disk.
struct FailingDisk {
    std::optional<rlim_t> fileSize;
    int writesFailFrom = 0;  // counted from 1; every write to a file from this one on fails
    int readsFailFrom = 0;   // likewise for reads
    std::string looksFail;   // "statx": the facts of a file through its descriptor; "stat": by its name
};

/// Runs kvmeta in the folder.
Outcome RunKvmeta(const TempFolder& folder, std::vector<std::string> arguments, const FailingDisk& disk = {}) {
    const std::string out = folder.Path() + "/.out";
    const std::string errors = folder.Path() + "/.errors";
    arguments.insert(arguments.begin(), KVMETA_PATH);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.Path().c_str()) != 0) _exit(127);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        if (disk.fileSize) {
            const rlimit limit{*disk.fileSize, *disk.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
        }
        if (disk.writesFailFrom > 0 || disk.readsFailFrom > 0 || !disk.looksFail.empty()) {
            setenv("LD_PRELOAD", KV_FAILING_WRITES, 1);
            setenv("KV_LOOKS_FAIL", disk.looksFail.c_str(), 1);
            setenv("KV_READS_FAIL_FROM", std::to_string(disk.readsFailFrom).c_str(), 1);
            // In a build with AddressSanitizer, its library then is no longer the first that is loaded.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            setenv("KV_WRITES_FAIL_FROM", std::to_string(disk.writesFailFrom).c_str(), 1);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto text = [](const std::string& path) {
        const ByteVector bytes = LoadFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(errors)};
}

TEST(Kvmeta, SaysWhyAFileCannotBeRead) {
    const TempFolder folder;
    folder.Put("empty.mp3", {});
    const std::string tooLong(300, 'n');
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"empty.mp3", "kvmeta: cannot read empty.mp3: the file is empty\n"},
        {tooLong, "kvmeta: cannot open " + tooLong + ": file name too long\n"},
        {"missing.mp3", "kvmeta: cannot open missing.mp3: no such file\n"},
    };
    for (const auto& [name, message] : cases) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"show", name}, {"set", name, "Title=New"}}) {
            const Outcome outcome = RunKvmeta(folder, command);
            EXPECT_EQ(outcome.status, 1) << command[0] << ' ' << name;
            EXPECT_EQ(outcome.errors, message) << command[0];
            EXPECT_EQ(outcome.out, "") << command[0] << ' ' << name;
        }
    }
}

TEST(Kvmeta, JsonKeepsTheBytesOfAName) {
    const TempFolder folder;
    // A stray byte, a character of two bytes, and one of four whose second unit looks like a stray byte's.
    const std::string name = "a\xFF\xC3\xA9\xF0\x9F\x92\x80\".wav";
    folder.Put(name, DataFile("audio/tone.wav"));
    const Outcome outcome = RunKvmeta(folder, {"show", "--json", name});
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(outcome.out.starts_with("{\"file\":\"a\\udcff\xC3\xA9\xF0\x9F\x92\x80\\\".wav\",")) << outcome.out;
    EXPECT_EQ(ToUtf8(FromUtf8(outcome.out)), outcome.out);  // valid UTF-8
}

/// Each value in the kind that it is stored with, in both forms, and tag texts that need escapes or are not ASCII.
TEST(Kvmeta, ShowsEachKindOfValue) {
    const TempFolder folder;
    folder.Put("photo.jpg", DataFile("exif/photo.jpg"));
    folder.Put("clip.wmv", DataFile("asf/clip.wmv"));
    folder.Put("tone.wav", DataFile("audio/tone.wav"));
    ASSERT_EQ(RunKvmeta(folder, {"set", "tone.wav", "Title=a\"\\\x01\t\xC3\xA9\n", "Creator=\xC3\x9Cn"}).status, 0);
    const struct {
        std::string file;
        std::vector<std::string> json;
        std::vector<std::string> listing;
    } cases[] = {
        {"photo.jpg",
         {R"("TAVO.MetaData.CameraManufacturer":"Acme",)", R"("TAVO.MetaData.Exif.ColorSpace":65535,)",
          R"("TAVO.MetaData.Exif.DateTimeOriginal":"2020-01-02T03:04:05Z",)", R"("TAVO.MetaData.ExposureTime":0.004,)",
          R"("TAVO.MetaData.Exif.ThumbnailFile":{"bytes":159},)", R"("TAVO.MetaData.FlashUsed":true,)",
          R"("TAVO.MetaData.Resolution":[24,16],)", R"("TAVO.MetaData.StreamNumber":0,)"},
         {"\n  Exif.DateTimeOriginal         2020-01-02T03:04:05Z\n", "\n  Exif.ThumbnailFile            (159 bytes)\n",
          "\n  FlashUsed                     true\n", "\n  TAVO.UserData.Rating          4\n",
          "\n  Stream 0\n    ColorDepth                  24\n", "\n    Resolution                  24 x 16\n"}},
        {"clip.wmv",
         {R"("TAVO.MetaData.ProtectedContent":false,)", R"("TAVO.MetaData.AspectRatio":1.7777777777777777,)"},
         {"\n  ProtectedContent              false\n", "\n  Stream 1\n    BitRate                     24000\n"}},
        {"tone.wav",
         {R"("TAVO.MetaData.Title":"a\"\\\u0001\u0009)"
          "\xC3\xA9"
          R"(\n",)",
          "\"TAVO.MetaData.Creator\":\"\xC3\x9Cn\",", R"("TAVO.MetaData.Duration":0,)"},
         {"\n  Title                         a\"\\\\u0001\\u0009\xC3\xA9\\n\n",
          "\n  Creator                       \xC3\x9Cn\n"}},
    };
    for (const auto& [file, json, listing] : cases) {
        const Outcome jsonOutcome = RunKvmeta(folder, {"show", "--json", file});
        ASSERT_EQ(jsonOutcome.status, 0) << jsonOutcome.errors;
        EXPECT_EQ(std::ranges::count(jsonOutcome.out, '\n'), 1) << file;
        for (const std::string& part : json) EXPECT_NE(jsonOutcome.out.find(part), std::string::npos) << part;
        const Outcome listingOutcome = RunKvmeta(folder, {"show", file});
        ASSERT_EQ(listingOutcome.status, 0) << listingOutcome.errors;
        EXPECT_TRUE(listingOutcome.out.starts_with(file + '\n')) << listingOutcome.out;
        for (const std::string& part : listing) EXPECT_NE(listingOutcome.out.find(part), std::string::npos) << part;
    }
}

// An option takes "on" when no value follows its name, and the value that follows "=".
TEST(Kvmeta, GivesAnOptionTheValueAfterItsName) {
    const struct {
        std::string option;
        bool unsynchronised;
    } cases[] = {{"MDWrtOpt.DisableID3v2Unsync", false},
                 {"MDWrtOpt.DisableID3v2Unsync=on", false},
                 {"MDWrtOpt.DisableID3v2Unsync=off", true}};
    for (const auto& [option, unsynchronised] : cases) {
        const TempFolder folder;
        const std::string path = folder.Put("tone.mp3", DataFile("elementary/vbr.mp3"));
        folder.Put("cover.jpg", DataFile("exif/thumb.jpg"));  // a new ID3v2.3 tag with it needs unsynchronisation
        const Outcome outcome =
            RunKvmeta(folder, {"set", "--option", option, "tone.mp3", "CoverArtFrontImage.0=@cover.jpg",
                               "CoverArtFrontMimeType.0=image/jpeg", "CoverArtFrontCount=1"});
        ASSERT_EQ(outcome.status, 0) << option << ": " << outcome.errors;
        const ByteVector file = LoadFile(path);
        ASSERT_TRUE(file.size() > 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3' && file[3] == 3) << option;
        EXPECT_EQ((file[5] & 0x80) != 0, unsynchronised) << option;
    }
}

TEST(Kvmeta, NamesTheWritersOfAFileThatNoneChanged) {
    const TempFolder folder;
    folder.Put("tiny.bmp", DataFile("images/tiny.bmp"));
    const Outcome outcome = RunKvmeta(folder, {"set", "tiny.bmp", "Title=New"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors, "kvmeta: no writer stored anything in tiny.bmp (BITMAP_WIN)\n");
}

TEST(Kvmeta, NamesTheWriterOfAFileThatCouldNotBeWritten) {
    const TempFolder folder;
    const std::string path = folder.Put("tone.wav", DataFile("audio/tone.wav"));
    const Outcome outcome =
        RunKvmeta(folder, {"set", "tone.wav", "Title=" + std::string(20000, 'T')}, {.fileSize = LoadFile(path).size()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.starts_with("kvmeta: ") && outcome.errors.find("tone.wav") != std::string::npos &&
                outcome.errors.find("WAVE") != std::string::npos && std::ranges::count(outcome.errors, '\n') == 1)
        << outcome.errors;
    EXPECT_EQ(LoadFile(path), DataFile("audio/tone.wav"));
}

// The attributes fit in the room given and are stored; the packet that the second writer adds would not fit.
TEST(Kvmeta, NamesWhatWasStoredBeforeAWriterRefused) {
    const TempFolder folder;
    const std::string path = folder.Put("tone.wma", DataFile("asf/tone.wma"));
    const Outcome outcome = RunKvmeta(folder, {"set", "tone.wma", "Title=New", "TAVO.UserData.Rating=3"},
                                      {.fileSize = LoadFile(path).size() + 5000});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.starts_with("kvmeta: cannot write tone.wma: ") &&
                outcome.errors.ends_with("; stored all the same: TAVO.MetaData.Title\n"))
        << outcome.errors;
    const Outcome shown = RunKvmeta(folder, {"show", "--json", "tone.wma"});
    EXPECT_NE(shown.out.find(R"("TAVO.MetaData.Title":"New")"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("TAVO.UserData.Rating"), std::string::npos) << shown.out;
}

// The disk refuses the new file. Every reader shows the title of the old ID3v2 tag, so the new one is not stored,
// whatever its writer said.
TEST(Kvmeta, NamesAsStoredOnlyWhatReadsBack) {
    const TempFolder folder;
    const std::string path = folder.Put("tone.mp3", DataFile("tags/tone.mp3"));
    const Outcome outcome =
        RunKvmeta(folder, {"set", "tone.mp3", "Title=" + std::string(20000, 'T')}, {.writesFailFrom = 1});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.errors.starts_with("kvmeta: cannot write tone.mp3: ") &&
                outcome.errors.find("input/output error") != std::string::npos &&
                outcome.errors.find("stored all the same") == std::string::npos)
        << outcome.errors;
    EXPECT_EQ(LoadFile(path).size(), DataFile("tags/tone.mp3").size());
    const Outcome shown = RunKvmeta(folder, {"show", "--json", "tone.mp3"});
    EXPECT_EQ(shown.out.find(R"("TAVO.MetaData.Title":"TTT)"), std::string::npos) << shown.out;
}

// A refused read is told with the disk's answer, by show and by set, at whichever read it comes.
TEST(Kvmeta, SaysThatTheDiskRefusedARead) {
    const TempFolder folder;
    folder.Put("tone.mp3", DataFile("tags/tone.mp3"));
    for (const int read : {1, 2, 3}) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"show", "tone.mp3"}, {"set", "tone.mp3", "Title=New"}}) {
            SCOPED_TRACE(command[0] + ", reads failing from " + std::to_string(read));
            const Outcome outcome = RunKvmeta(folder, command, {.readsFailFrom = read});
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.errors, "kvmeta: cannot read tone.mp3: input/output error\n");
        }
    }
    EXPECT_EQ(LoadFile(folder.Path() + "/tone.mp3"), DataFile("tags/tone.mp3"));
}

// A disk that will not tell the facts of the file is no sign that another program replaced it: its answer is told.
TEST(Kvmeta, SaysThatTheDiskWouldNotTellOfTheFile) {
    const struct {
        std::vector<std::string> command;
        std::string looksFail;
        std::string errors;
    } cases[] = {
        {{"show", "tone.mp3"}, "statx", "kvmeta: cannot read tone.mp3: input/output error\n"},
        {{"set", "tone.mp3", "Title=New"},
         "stat",
         "kvmeta: cannot write tone.mp3: the disk would not tell whether it still holds the file that was read: "
         "input/output error\n"},
    };
    const TempFolder folder;
    folder.Put("tone.mp3", DataFile("tags/tone.mp3"));
    for (const auto& [command, looksFail, errors] : cases) {
        const Outcome outcome = RunKvmeta(folder, command, {.looksFail = looksFail});
        EXPECT_EQ(outcome.status, 1) << looksFail;
        EXPECT_EQ(outcome.errors, errors);
        EXPECT_EQ(outcome.out, "") << looksFail;
    }
    EXPECT_EQ(LoadFile(folder.Path() + "/tone.mp3"), DataFile("tags/tone.mp3"));
}

// The ASF writer stores the title by path before a writer after it fails to read: the file holds what it was given,
// and when it cannot be read back, that it may.
TEST(Kvmeta, AFailedWriteNeverHidesWhatItStored) {
    bool toldMayHave = false;
    for (int read = 1; read <= 30; ++read) {
        SCOPED_TRACE("reads failing from " + std::to_string(read));
        const TempFolder folder;
        folder.Put("tone.wma", DataFile("asf/tone.wma"));
        const Outcome outcome = RunKvmeta(folder, {"set", "tone.wma", "Title=New"}, {.readsFailFrom = read});
        const Outcome shown = RunKvmeta(folder, {"show", "--json", "tone.wma"});
        const bool stored = shown.out.find(R"("TAVO.MetaData.Title":"New")") != std::string::npos;
        if (outcome.status == 0 || !stored) continue;
        EXPECT_TRUE(outcome.errors.find("; stored all the same: TAVO.MetaData.Title\n") != std::string::npos ||
                    outcome.errors.find("; the values given may have been stored, as it cannot be read back\n") !=
                        std::string::npos)
            << outcome.errors;
        toldMayHave |= outcome.errors.find("may have been stored") != std::string::npos;
    }
    EXPECT_TRUE(toldMayHave);
}

/// A GIF whose XMP packet leaves an element open.
ByteVector GifWithOpenElement() {
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
        "<?xpacket end='w'?>";
    ByteVector trailer{1};  // the toolkit's "magic trailer": 256 bytes counting down, then the end of the blocks
    for (int value = 255; value >= 0; --value) trailer.push_back(uint8_t(value));
    trailer.push_back(0);
    return Join({Raw("GIF89a"), Hex("0100 0100 80 00 00 000000 FFFFFF"), Hex("21FF0B"), Raw("XMP DataXMP"), Raw(packet),
                 trailer, Hex("2C 0000 0000 0100 0100 00 02 02 4401 00 3B")});
}

// A file that is refused for what it holds says so: damaged or cut short, a packet that does not parse, or nothing
// that a reader knew.
TEST(Kvmeta, SaysWhyItRefusesAFile) {
    const ByteVector film = DataFile("asf/clip.wmv");
    const struct {
        std::string name;
        ByteVector bytes;
        std::string reason;
    } cases[] = {
        {"header.wmv", ToVector(Slice(film, 0, LoadLe<uint64_t>(film, 16))),  // the header object alone
         "cannot write header.wmv: the writer of ASF files refused: the file is damaged or cut short"},
        {"open.gif", GifWithOpenElement(),
         "cannot write open.gif: the writer of GIF files refused: its XMP packet does not parse, as where it holds a "
         "property twice"},
        {"noise.mp3", ByteVector(4096, 0x55),
         "no writer stored anything in noise.mp3: no reader knew what it holds, as when it is damaged or cut short"},
        {"cut.gif", ToVector(Raw("GIF")),  // taken by its name
         "cannot write cut.gif: the writer of image/gif files refused: no reader knew what it holds, as when it is "
         "damaged or cut short"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        const TempFolder folder;
        const std::string path = folder.Put(name, bytes);
        const Outcome outcome = RunKvmeta(folder, {"set", name, "Comment=New"});
        EXPECT_EQ(outcome.status, 1) << name;
        EXPECT_EQ(outcome.errors, "kvmeta: " + reason + "\n");
        EXPECT_EQ(LoadFile(path), bytes) << name;
    }
}

// A write that finds all that it can store already stored succeeds, and names what no writer takes; a format that is
// only read is refused with that reason.
TEST(Kvmeta, SaysWhatAWriteDidAndDidNotStore) {
    const struct {
        const char* data;
        const char* name;
        std::vector<std::string> values;
        int status;  // of each of two writes alike
        std::string errors;
    } cases[] = {
        {"images/clip.mov",
         "a.mov",
         {"Comment=C", "ProductionYear=2020"},
         0,
         "kvmeta: a.mov: TAVO.MetaData.ProductionYear was not stored\n"},
        {"matroska/clip.webm",
         "a.webm",
         {"Title=T"},
         1,
         "kvmeta: cannot write a.webm: the writer of MATROSKA files refused: files of its kind are only read\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempFolder folder;
        folder.Put(row.name, DataFile(row.data));
        std::vector<std::string> arguments{"set", row.name};
        arguments.insert(arguments.end(), row.values.begin(), row.values.end());
        for (const char* write : {"first", "again"}) {
            const Outcome outcome = RunKvmeta(folder, arguments);
            EXPECT_EQ(outcome.status, row.status) << write;
            EXPECT_EQ(outcome.errors, row.errors) << write;
        }
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

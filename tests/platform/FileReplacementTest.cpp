#include "platform/FileReplacement.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

#include "base/ByteWriter.h"
#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "platform/SystemError.h"
#include "support/Harness.h"

namespace {

/// The exchange of names, counted from 1, that the disk refuses; 0: none.
size_t failingExchange = 0;
size_t exchanges = 0;
/// What another program does just before the first exchange.
std::function<void()> beforeExchange;
/// Whether the process dies as it removes a name, as when its user stops it then.
bool killedAtUnlink = false;

}  // namespace

extern "C" {

int __real_renameat2(int, const char*, int, const char*, unsigned);
int __real_unlink(const char*);

int __wrap_renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if ((flags & RENAME_EXCHANGE) && beforeExchange) std::exchange(beforeExchange, {})();
    if ((flags & RENAME_EXCHANGE) && ++exchanges == failingExchange) {
        errno = EIO;
        return -1;
    }
    return __real_renameat2(fromFolder, from, toFolder, to, flags);
}

int __wrap_unlink(const char* path) {
    if (killedAtUnlink) raise(SIGKILL);
    return __real_unlink(path);
}
}

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> NamesIn(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

ino_t InodeOf(const std::string& path) {
    struct stat facts {};
    stat(path.c_str(), &facts);
    return facts.st_ino;
}

HRESULT Replace(const std::string& path, const ByteVector& content) {
    return WriteFileAtomically(FileNameToText(path), content);
}

TEST(FileReplacement, EveryNameSeesTheNewFileWithTheOldMode) {
    const TempFolder folder;
    const std::string single = folder.Put("single", Noise(3000));
    const std::string linked = folder.Put("linked", Noise(3000));
    const std::string other = folder.Path() + "/other";
    fs::create_hard_link(linked, other);
    fs::permissions(single, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    fs::permissions(linked, fs::perms::owner_read | fs::perms::owner_write);
    const ino_t linkedInode = InodeOf(linked);

    for (const size_t size : {5000, 10}) {
        const ByteVector content = Noise(size, uint8_t(size));
        ASSERT_EQ(Replace(single, content), S_OK);
        ASSERT_EQ(Replace(linked, content), S_OK);
        EXPECT_TRUE(LoadFile(single) == content);
        EXPECT_TRUE(LoadFile(other) == content);
        EXPECT_EQ(InodeOf(linked), linkedInode);
        EXPECT_EQ(fs::status(single).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        EXPECT_EQ(fs::status(other).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_EQ(Replace(folder.Path() + "/new", Raw("new")), S_OK);
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"linked", "new", "other", "single"}));
}

/// An access list that gives user 4321 reading beside the owner's reading and writing, as the system stores it.
ByteVector AccessList() {
    constexpr uint16_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOthers = 0x20;
    constexpr uint16_t kRead = 4, kWrite = 2;
    ByteWriter list;
    list.U32Le(2);  // the layout's version
    for (const auto& [tag, permissions, id] : {std::tuple{kOwner, kRead | kWrite, ~0u},
                                               {kUser, kRead, 4321u},
                                               {kGroup, kRead, ~0u},
                                               {kMask, kRead, ~0u},
                                               {kOthers, 0, ~0u}}) {
        list.U16Le(tag);
        list.U16Le(uint16_t(permissions));
        list.U32Le(id);
    }
    return list.Take();
}

std::optional<ByteVector> AttributeOf(const std::string& path, const char* name) {
    ByteVector value(4096);
    const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(size_t(size));
    return value;
}

// Desktop ratings and tags, and who else may read the file, are the file's own as much as its mode: every way of
// putting a new file in its place keeps them.
TEST(FileReplacement, TheNewFileKeepsTheExtendedAttributes) {
    const TempFolder folder;
    const std::string path = folder.Put("file", Raw("old"));
    ASSERT_EQ(setxattr(path.c_str(), "user.rating", "5", 1, 0), 0);
    const ByteVector list = AccessList();
    ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
    const auto fromFolder = [&] {
        const std::string made = folder.Put("made", Raw("new"));
        return PutInPlace(made, path);
    };
    const auto byAnotherProgram = [&] {
        const KeptPermissions kept(path);
        fs::rename(folder.Put("made", Raw("new")), path);
        return S_OK;
    };
    const std::function<HRESULT()> ways[] = {[&] { return Replace(path, Raw("new")); }, fromFolder, byAnotherProgram};

    for (const auto& replace : ways) {
        SCOPED_TRACE(&replace - ways);
        const ino_t before = InodeOf(path);
        ASSERT_EQ(replace(), S_OK);
        EXPECT_NE(InodeOf(path), before);
        EXPECT_EQ(LoadFile(path), Raw("new"));
        EXPECT_EQ(AttributeOf(path, "user.rating"), Raw("5"));
        EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), list);
        folder.Put("file", Raw("old"));  // in place, with what it has
    }
}

TEST(FileReplacement, AFailedOrKilledWriteLeavesTheOldFileAndNothingElse) {
    const TempFolder folder;
    const ByteVector old = Noise(3000);
    const std::string path = folder.Put("file", old);
    const auto halfAnd = [&](auto end) {
        return ReplaceFile(FileNameToText(path), [&](const CFile& file) {
            const HRESULT written = file.WriteAt(0, Noise(100000));
            return SUCCEEDED(written) ? end() : written;
        });
    };

    EXPECT_EQ(halfAnd([] { return E_FAIL; }), E_FAIL);
    const pid_t child = fork();
    if (child == 0) _exit(halfAnd([] { return raise(SIGKILL) == 0 ? S_OK : E_FAIL; }));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(LoadFile(path) == old);
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"file"});
}

/// A copy of the file with all its extended attributes, as a careful copy by hand makes it.
void CopyWithAttributes(const std::string& from, const std::string& to) {
    fs::copy_file(from, to);
    const auto facts = FileFacts::Of(from);
    ASSERT_TRUE(facts);
    std::string names(4096, '\0');
    names.resize(size_t(std::max<ssize_t>(listxattr(from.c_str(), names.data(), names.size()), 0)));
    for (size_t begin = 0; begin < names.size(); begin = names.find('\0', begin) + 1) {
        const std::string name = names.c_str() + begin;
        if (const auto value = AttributeOf(from, name.c_str())) {
            ASSERT_EQ(setxattr(to.c_str(), name.c_str(), value->data(), value->size(), 0), 0);
        }
    }
}

// What a killed write left goes with the next write, and only that: a file or folder that another program gave such a
// name, or a copy of a leftover, stays, as does the folder of a writer that is still at work.
TEST(FileReplacement, TheNextWriteRemovesWhatAKilledOneLeft) {
    const TempFolder folder;
    const std::string path = folder.Put("file", Raw("old"));
    const pid_t child = fork();
    if (child == 0) {
        const PrivateFolder work(path);
        fs::copy_file(path, work.Path() + "/file._00_");
        killedAtUnlink = true;  // of the old file, once the new one has the name
        _exit(Replace(path, Raw("new")) == S_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = NamesIn(folder);
    ASSERT_EQ(left.size(), 3u);  // the old file and the folder beside the new one
    const std::string old = folder.Path() + '/' + (left[0].ends_with(".tmp") ? left[0] : left[1]);
    EXPECT_EQ(LoadFile(old), Raw("old"));
    EXPECT_EQ(LoadFile(path), Raw("new"));
    CopyWithAttributes(old, folder.Path() + "/.kv1.tmp");
    folder.Put(".kv2.tmp", Noise(100));
    folder.Put(".kv3.work/theirs", Noise(100));
    folder.Put(".kv4.mp3", Noise(100));
    folder.Put(".kvnotes.tmp", Noise(100));
    const std::vector<std::string> others{".kv1.tmp", ".kv2.tmp", ".kv3.work", ".kv4.mp3", ".kvnotes.tmp"};

    ASSERT_EQ(Replace(path, Raw("newer")), S_OK);
    left = others;
    left.push_back("file");
    EXPECT_EQ(NamesIn(folder), left);
    {
        const PrivateFolder work(path);
        ASSERT_FALSE(work.Path().empty());
        const std::string shown = work.Link(path, "file");
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(InodeOf(shown), InodeOf(path));
        EXPECT_TRUE(IsSameFile(shown, path));

        const PrivateFolder another(path);  // in use by another, the first one stays
        EXPECT_TRUE(fs::exists(work.Path()));
        fs::copy_file(path, another.Path() + "/made");
        ASSERT_EQ(PutInPlace(another.Path() + "/made", path), S_OK);
    }
    EXPECT_EQ(NamesIn(folder), left);
    EXPECT_EQ(LoadFile(path), Raw("newer"));
}

fs::perms PermissionsOf(const std::string& path) {
    return fs::status(path).permissions();
}

// A copy may hold what only the file's owner may read. So whatever the process's mask lets through, every copy and
// work folder is its owner's alone until it takes the place of a file and gets that file's mode.
TEST(FileReplacement, CopiesAreTheOwnersAlone) {
    const TempFolder folder;
    const std::string usualTemporaries = fs::temp_directory_path();
    setenv("TMPDIR", folder.Path().c_str(), 1);
    const mode_t usualMask = umask(0);
    constexpr fs::perms kOwnersFile = fs::perms::owner_read | fs::perms::owner_write;

    CFile copy;
    std::string kept;
    ASSERT_EQ(copy.OpenTemporary("copy"), S_OK);
    ASSERT_EQ(KeepAsTemporary(copy, "kept-", kept), S_OK);
    EXPECT_EQ(PermissionsOf(kept), kOwnersFile);
    ASSERT_EQ(copy.CreateTemporary("named", kept), S_OK);
    EXPECT_EQ(PermissionsOf(kept), kOwnersFile);

    const std::string path = folder.Put("file", Raw("old"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    CReplacementFile replacement(path);
    fs::permissions(path, fs::perms::all);  // before the copy is made
    ASSERT_EQ(replacement.Create(), S_OK);
    ASSERT_EQ(replacement.File().LinkAs(folder.Path() + "/seen"), S_OK);
    EXPECT_EQ(PermissionsOf(folder.Path() + "/seen"), fs::perms::owner_read | fs::perms::group_read);
    ASSERT_EQ(WriteFileAtomically(FileNameToText(folder.Path() + "/new"), Raw("new")), S_OK);
    // A file that is new has the mode of any new file.
    EXPECT_EQ(PermissionsOf(folder.Path() + "/new"), kOwnersFile | fs::perms::group_read | fs::perms::group_write |
                                                         fs::perms::others_read | fs::perms::others_write);

    const PrivateFolder work(path);
    EXPECT_EQ(PermissionsOf(work.Path()), fs::perms::owner_all);
    umask(usualMask);
    setenv("TMPDIR", usualTemporaries.c_str(), 1);
}

// A stream's file that has one name gets its new content by a rename: the stream goes on with the new file, which
// keeps the old one's mode and stays locked against a second writer. A file with a second name cannot be replaced so.
TEST(FileReplacement, AStreamGoesOnWithTheFileThatTookTheName) {
    const TempFolder folder;
    const std::string path = folder.Put("film", Raw("old content"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(setxattr(path.c_str(), "user.rating", "5", 1, 0), 0);
    Ref<IStream> stream;
    ASSERT_EQ(OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, stream.Put()), S_OK);
    IReplaceableStream* replaceable = ReplaceableStreamOf(*stream);
    ASSERT_NE(replaceable, nullptr);

    const auto replacement = replaceable->BeginReplacement();
    ASSERT_NE(replacement, nullptr);
    ASSERT_EQ(replacement->File().WriteAt(0, Raw("new")), S_OK);
    EXPECT_EQ(LoadFile(path), Raw("old content"));
    ASSERT_EQ(replaceable->EndReplacement(*replacement), S_OK);
    EXPECT_EQ(LoadFile(path), Raw("new"));
    EXPECT_EQ(PermissionsOf(path), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(AttributeOf(path, "user.rating"), Raw("5"));
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"film"});

    ByteVector read(10);
    size_t count = 0;
    ASSERT_TRUE(SUCCEEDED(stream->Seek(0, STREAM_SEEK_SET, nullptr)));
    ASSERT_TRUE(SUCCEEDED(ReadFully(*stream, read, count)));
    EXPECT_EQ(ToVector(Slice(read, 0, count)), Raw("new"));
    CFile second;
    EXPECT_EQ(second.Open(FileNameToText(path), CFile::Mode::Update), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));

    fs::create_hard_link(path, folder.Path() + "/link");
    EXPECT_EQ(replaceable->BeginReplacement(), nullptr);
}

// A file that another program moves over the name while a write is under way is that program's: the write is refused
// for it, and the other file keeps the name, whether the new one was to take the name or be written over the file.
TEST(FileReplacement, AFilePutInPlaceMeanwhileKeepsTheName) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "with a second name" : "with one name");
        const TempFolder folder;
        const std::string path = folder.Put("file", Raw("ours"));
        if (linked) fs::create_hard_link(path, folder.Path() + "/second");
        const HRESULT result = ReplaceFile(FileNameToText(path), [&](const CFile& file) {
            fs::rename(folder.Put("theirs", Raw("theirs")), path);
            return file.WriteAt(0, Raw("new"));
        });
        EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILE_REPLACED));
        EXPECT_EQ(LoadFile(path), Raw("theirs"));
        const std::vector<std::string> names =
            linked ? std::vector<std::string>{"file", "second"} : std::vector<std::string>{"file"};
        EXPECT_EQ(NamesIn(folder), names);
        if (linked) {
            EXPECT_EQ(LoadFile(folder.Path() + "/second"), Raw("ours"));
        }
    }
    // At the exchange itself: the file made beside the old one gives the name back to what came out of it.
    const TempFolder folder;
    const std::string path = folder.Put("file", Raw("ours"));
    CReplacementFile replacement(path, FileIdentity::At(path));
    ASSERT_EQ(replacement.Create(), S_OK);
    ASSERT_EQ(replacement.File().WriteAt(0, Raw("new")), S_OK);
    fs::rename(folder.Put("theirs", Raw("theirs")), path);
    EXPECT_EQ(replacement.TakePlace(), HRESULT_FROM_WIN32(ERROR_FILE_REPLACED));
    EXPECT_EQ(LoadFile(path), Raw("theirs"));
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"file"});
}

// Where the exchange that puts the new file in place finds another program's file, and the disk then refuses to
// exchange the names back, the other file stays whole under the name that the new one had, is told with the reason,
// and no later write takes it for a leftover of its own; whether the new file was made beside the old one or in a
// folder of ours.
TEST(FileReplacement, AFileThatCouldNotGetItsNameBackIsToldAndStays) {
    const TempFolder folder;
    const std::string path = folder.Path() + "/file";
    const auto fromBeside = [&] {
        CReplacementFile replacement(path, FileIdentity::At(path));
        EXPECT_EQ(replacement.Create(), S_OK);
        EXPECT_EQ(replacement.File().WriteAt(0, Raw("new")), S_OK);
        return replacement.TakePlace();
    };
    const auto fromFolder = [&] {
        const PrivateFolder work(path);
        const auto read = FileIdentity::At(path);
        const std::string made = work.Path() + "/made";
        fs::copy_file(path, made);
        return PutInPlace(made, path, read);
    };
    const std::function<HRESULT()> ways[] = {fromBeside, fromFolder};
    for (const auto& write : ways) {
        SCOPED_TRACE(&write - ways);
        fs::remove_all(folder.Path());
        fs::create_directory(folder.Path());
        folder.Put("file", Raw("ours"));
        exchanges = 0;
        failingExchange = 2;
        beforeExchange = [&] { fs::rename(folder.Put("theirs", Raw("theirs")), path); };
        EXPECT_EQ(write(), HRESULT_FROM_WIN32(ERROR_FILE_REPLACED));
        failingExchange = 0;

        const std::vector<KeptFile> told = KeptCopiesOf(path);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().reason, HRESULT_FROM_WIN32(ERROR_FILE_REPLACED));
        EXPECT_EQ(LoadFile(told.front().path), Raw("theirs"));
        ASSERT_EQ(Replace(path, Raw("next")), S_OK);
        EXPECT_EQ(LoadFile(told.front().path), Raw("theirs"));
        EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{fs::path(told.front().path).filename(), "file"}));
    }
}

// A copy that a write left is found by the file that it is of, under whatever name the file has now, and not for
// another file that has the old name since.
TEST(FileReplacement, AKeptCopyIsToldForItsOwnFile) {
    const TempFolder folder;
    const TempFolder temporaries;
    const std::string usualTemporaries = fs::temp_directory_path();
    setenv("TMPDIR", temporaries.Path().c_str(), 1);
    const std::string path = folder.Put("song.mp3", Raw("old"));
    CFile file;
    ASSERT_EQ(file.Open(FileNameToText(path), CFile::Mode::Read), S_OK);
    {
        CKeptCopy copy;
        ASSERT_EQ(copy.Make([&](uint64_t at, MutableBytes part) { return file.ReadWholeAt(at, part); }, 3,
                            FileIdentity::Of(file), "song.mp3"),
                  S_OK);
        copy.Keep(HRESULT_FROM_WIN32(ERROR_IO_DEVICE));
    }
    const std::vector<KeptFile> kept = KeptCopiesOf(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(LoadFile(kept.front().path), Raw("old"));
    EXPECT_TRUE(fs::path(kept.front().path).filename().string().starts_with("asl-song.mp3-"));
    EXPECT_EQ(kept.front().reason, HRESULT_FROM_WIN32(ERROR_IO_DEVICE));

    fs::rename(path, folder.Path() + "/renamed.mp3");
    folder.Put("song.mp3", Raw("another"));
    EXPECT_TRUE(KeptCopiesOf(path).empty());
    const std::vector<KeptFile> found = KeptCopiesOf(folder.Path() + "/renamed.mp3");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().path, kept.front().path);
    setenv("TMPDIR", usualTemporaries.c_str(), 1);
}

// A new file takes the name by a rename only when it has all that made the old one that file; one that it lacks
// leaves it to be written over the old one.
TEST(FileReplacement, ARenameWaitsForAllTheFacts) {
    const TempFolder folder;
    const std::string path = folder.Put("file", Raw("old"));
    ASSERT_EQ(setxattr(path.c_str(), "user.rating", "5", 1, 0), 0);
    const auto facts = FileFacts::Of(path);
    ASSERT_TRUE(facts);
    CFile made;
    ASSERT_EQ(made.OpenUnnamed(folder.Path()), S_OK);
    EXPECT_FALSE(facts->AreAllOn(made.Descriptor()));
    facts->GiveTo(made.Descriptor());
    EXPECT_TRUE(facts->AreAllOn(made.Descriptor()));
    ASSERT_EQ(fsetxattr(made.Descriptor(), "user.rating", "4", 1, 0), 0);
    EXPECT_FALSE(facts->AreAllOn(made.Descriptor()));
}

}  // namespace
}  // namespace KvMetaData::Testing

#include "foundation/Paths.h"

#include <filesystem>

#include "foundation/Files.h"
#include "foundation/ModuleVersion.h"
#include "foundation/PathLinks.h"
#include "foundation/ReparsePoint.h"
#include "platform/SystemError.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using Texts = std::vector<std::u16string>;

TEST(Paths, AreTakenApart) {
    const Texts cases[] = {
        // path, parent, name, stem, extension, directory part, root
        {u"C:\\media\\a.tar.gz", u"C:\\media", u"a.tar.gz", u"a.tar", u"gz", u"C:\\media", u"C:\\"},
        {u"C:\\media\\", u"C:", u"media\\", u"media\\", u"", u"C:\\", u"C:\\"},
        {u"\\\\server\\share", u"\\\\server", u"share", u"share", u"", u"\\\\server", u"\\\\server\\share\\"},
        {u".hidden", u"", u".hidden", u"", u"hidden", u".hidden", u""},
        {u"\\", u"", u"", u"", u"", u"\\", u""},
        {u"/m/a\\b.mp3", u"/m", u"a\\b.mp3", u"a\\b", u"mp3", u"/m", u""},
    };
    for (const Texts& row : cases) {
        const std::u16string& path = row[0];
        EXPECT_EQ((Texts{path, GetParentPath(path), GetFileName(path), GetFileNameWithoutExtension(path),
                         GetFileExtension(path, false), GetDirectoryPart(path), GetPathRoot(path)}),
                  row);
    }
}

TEST(Paths, AreJoinedAndCanonicalisedWithoutCuttingOrFoldingPosixNames) {
    EXPECT_EQ(CanonicalizePath(u"C:/Ä/./B/../c\\"), u"c:\\ä\\c");
    EXPECT_EQ(CanonicalizePath(u"/Data//a\\b/../X/"), u"/Data/X");
    EXPECT_EQ(ComparePathsIgnoringCase(u"C:\\Ä", u"c:\\ä"), 0);
    EXPECT_EQ(ComparePathsIgnoringCase(u"/A", u"/a"), -1);
    std::u16string path = u"C:\\" + std::u16string(300, u'a');
    AppendPath(path, u"b");
    EXPECT_EQ(path.size(), 305u);
    EXPECT_EQ(MakeAbsolutePath(u"x"), FileNameToText((std::filesystem::current_path() / "x").native()));
    EXPECT_EQ(MakeValidFileName(u"a:b*c."), u"abc");
    EXPECT_EQ(MakeValidFileName(u"..."), u"Unnamed");
    EXPECT_EQ(ReplaceInvalidPathCharacters(u"a<\tb"), u"a__b");
}

TEST(Files, TreesAreCreatedListedAndDeleted) {
    const TempFolder folder;
    const std::u16string top = FileNameToText(folder.Path());
    folder.Put("data/keep", {});
    folder.Put("Data/a.txt", {});
    ASSERT_EQ(CreateDirectoryTree(top + u"/Data/x/y/"), S_OK);
    EXPECT_EQ(CreateDirectoryTree(top + u"/Data/a.txt/z"), E_FAIL);
    std::filesystem::create_directory_symlink("../data", folder.Path() + "/Data/link");

    Texts names;
    EnumerateDirectory(top + u"/Data", {.recursive = true}, names);
    EXPECT_EQ(names, (Texts{u"a.txt", u"link", u"x", u"y"}));

    EXPECT_EQ(DeletePathPermanently(top + u"/Data"), S_OK);
    EXPECT_FALSE(FileExists(top + u"/Data"));
    EXPECT_TRUE(FileExists(top + u"/data/keep"));
    EXPECT_TRUE(FAILED(DeletePathPermanently(top + u"/Data")));
    EXPECT_EQ(DeletePathPermanently(u"/x"), E_INVALIDARG);
    EXPECT_TRUE(IsSystemFolder(u"/usr"));
}

TEST(Files, TheIteratorWalksWhatMatches) {
    const TempFolder folder;
    for (const char* name : {"a.MP3", "b.ogg", "c.mp3"}) folder.Put(name, {});
    CWin32FindDataIterator iterator;
    bool has = false;
    EXPECT_EQ(iterator.Next(&has), 1u);
    EXPECT_EQ(iterator.First(FileNameToText(folder.Path() + "/*.wav")), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(iterator.First(FileNameToText(folder.Path() + "/*.mp?")), 0u);
    Texts names;
    for (const FolderEntry* entry = nullptr; iterator.Next(&has) == 0 && iterator.GetFindData(&entry);)
        names.push_back(entry->name);
    EXPECT_EQ(names, (Texts{u"a.MP3", u"c.mp3"}));
    EXPECT_FALSE(has);
}

struct FakeVolumes : CVolumes {
    std::u16string QueryDosDevice(std::u16string_view drive) const override {
        return drive == u"S:" ? u"\\??\\C:\\link" : u"";
    }

    DWORD ReadReparseData(std::u16string_view path, ByteVector& data) const override {
        if (!links.contains(std::u16string(path))) return ERROR_PATH_NOT_FOUND;
        data = links.at(std::u16string(path));
        return 0;
    }

    DWORD WriteReparseData(std::u16string_view path, Bytes data) override {
        links[std::u16string(path)] = ToVector(data);
        return 0;
    }

    std::map<std::u16string, ByteVector> links;
};

TEST(ReparsePoints, AreBuiltAndReadWithinTheirBounds) {
    FakeVolumes volumes;
    ASSERT_EQ(CreateReparsePoint(u"C:\\m", u"\\\\server\\share\\dir", kReparseMountPoint, nullptr, 0, volumes), 0u);
    ReparseTarget target;
    ASSERT_EQ(GetReparsePointTarget(u"C:\\m", target, volumes), 0u);
    EXPECT_EQ(target.substituteName, u"\\??\\UNC\\server\\share\\dir");
    EXPECT_EQ(target.printName, u"UNC\\server\\share\\dir");

    volumes.links[u"C:\\m"].resize(30);
    EXPECT_EQ(GetReparsePointTarget(u"C:\\m", target, volumes), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(CReparseDataBuffer("ab", 7, nullptr, 0).Error(), ERROR_REPARSE_TAG_INVALID);
    EXPECT_EQ(CreateReparsePoint(u"C:\\m", u"D:\\", kReparseMountPoint, nullptr, 0), ERROR_NOT_SUPPORTED);
}

TEST(ReparsePoints, PathsAreResolvedThroughThemButNotForEver) {
    FakeVolumes volumes;
    CreateReparsePoint(u"C:\\link", u"mount", kReparseSymbolicLink, nullptr, kRelativeLink, volumes);
    CreateReparsePoint(u"C:\\mount", u"D:\\data", kReparseMountPoint, nullptr, 0, volumes);
    CreateReparsePoint(u"C:\\loop", u"loop", kReparseSymbolicLink, nullptr, kRelativeLink, volumes);
    constexpr uint32_t kAll = 0x1F00;

    std::u16string path = u"S:\\a\\b";
    uint32_t kinds = 0;
    EXPECT_EQ(ResolvePathLinks(path, &kinds, kAll, volumes), S_OK);
    EXPECT_EQ(path, u"D:\\data\\a\\b");
    EXPECT_EQ(kinds, kLinkSubstitutedDrive | kLinkRelative | kLinkMountPoint);

    path = u"C:\\loop";
    EXPECT_EQ(ResolvePathLinks(path, nullptr, kAll, volumes), kLinkErrorTooDeep);
    EXPECT_EQ(path, u"C:\\loop");
}

TEST(ModuleVersion, ComesFromTheRealNameAndGatesLoading) {
    const TempFolder folder;
    std::filesystem::create_symlink(folder.Put("libx.so.1.2.3", {}), folder.Path() + "/libx.so");
    const std::u16string path = FileNameToText(folder.Path() + "/libx.so");
    EXPECT_EQ(GetFileProductVersion(path), (ModuleVersion{1, 2, 3}));
    bool wrongVersion = true;
    LoadLibraryInVersionRange(path, {1, 3}, {2}, &wrongVersion);
    EXPECT_TRUE(wrongVersion);
    LoadLibraryInVersionRange(path, {1}, {2}, &wrongVersion);
    EXPECT_FALSE(wrongVersion);
    EXPECT_EQ(GetModuleVersion(LoadModule(u"libz.so.1")).major, 1);
}

}  // namespace
}  // namespace KvMetaData::Testing

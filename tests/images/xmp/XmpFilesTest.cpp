#include <filesystem>

#include "images/Factories.h"
#include "images/xmp/Packets.h"
#include "support/FullDisk.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;

ptrdiff_t FileCount(const TempFolder& folder) {
    return std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator());
}

TEST(XmpFiles, WritesAndReadsBackThroughALink) {
    const struct {
        const char* data;
        const char* name;
        const char16_t* mimeType;
    } cases[] = {
        {"tiny.png", "a.png", u"image/png"},      {"three.gif", "a.gif", u"image/gif"},
        {"clip.avi", "a.avi", u"video/avi"},      {"clip.mov", "a.mov", u"video/quicktime"},
        {"clip.wmv", "a.wmv", u"video/x-ms-wmv"}, {"clip.wmv", "a.dvr-ms", u"video/x-ms-dvr"},
        {"clip.flv", "a.flv", u"video/x-flv"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempFolder folder;
        const ByteVector original = DataFile(std::string("images/") + row.data);
        const std::string path = folder.Put(row.name, original);
        const std::string link = folder.Path() + "/link";
        fs::create_symlink(path, link);
        fs::permissions(path, kPrivate);
        const How writing{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const How reading{.mimeType = row.mimeType};
        const Extracted values = ExtractFile(link, reading);
        const auto write = [&] {
            values.Container().ResetAccessFlags();
            return WriteByPath(link, values, writing);
        };

        values.Set(Property::HeadwordList, std::u16string(9000, u'x'));
        EXPECT_EQ(WithRoomFor(original.size() + 100, write), E_FAIL);
        EXPECT_TRUE(LoadFile(path) == original);

        for (const std::string& keywords : {std::string(9000, 'x'), std::string("sea;boat")}) {
            values.Set(Property::HeadwordList, FromUtf8(keywords));
            ASSERT_EQ(write(), S_OK);
            EXPECT_TRUE(Holds(ExtractFile(link, reading), {{"HeadwordList", keywords}}));
        }
        const ByteVector written = LoadFile(path);
        EXPECT_EQ(write(), S_FALSE);  // nothing to change
        EXPECT_TRUE(LoadFile(path) == written);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::status(path).permissions(), kPrivate);
        EXPECT_EQ(FileCount(folder), 2);
    }
}

TEST(XmpFiles, ReadsTheInfoListOfAnAviAndNothingWhereThereIsNoXmp) {
    const auto read = [](const char* name, const char16_t* mimeType) {
        return ExtractFile(DataPath(name), {.factory = CreateMetaDataFactoryXMPFiles, .mimeType = mimeType});
    };
    EXPECT_TRUE(Holds(read("images/clip.avi", u"video/x-msvideo"), {{"Title", "Native"}, {"Creator", "Ann"}}));
    const Extracted movie = read("images/clip.mov", u"video/quicktime");
    EXPECT_EQ(movie.result, S_OK);
    EXPECT_EQ(FactsOf(movie).size(), 1u);
    EXPECT_EQ(read("images/tiny.png", u"image/png").result, E_FAIL);
}

TEST(XmpFiles, GivesAFileWithoutXmpNoneForValuesThatItsOwnTagsTook) {
    const TempFolder folder;
    const ByteVector original = DataFile("images/clip.wmv");
    const std::string path = folder.Put("a.wmv", original);
    const Extracted values = ExtractFile(path, {});
    ASSERT_TRUE(Holds(values, {{"Title", "Native"}, {"Creator", "Ann"}}));
    EXPECT_EQ(WriteByPath(path, values, {}), S_OK);
    EXPECT_TRUE(LoadFile(path) == original);
}

TEST(XmpFiles, LeavesAFileAloneThatItCannotWrite) {
    ByteVector hugeAsfObject = DataFile("images/clip.wmv");
    hugeAsfObject[49] = 0x7F;  // in the size of the file properties
    const ByteVector deep = DeepPacket();
    const ByteVector deepBox =
        ByteWriter().U32Be(24 + deep.size()).Text("uuid").Put(Hex("BE7ACFCB97A942E89C71999491E3AFAC")).Put(deep).Take();
    const ByteVector badPngChunk =
        ByteWriter().U32Be(24).Text("iTXtXML:com.adobe.xmp").Zeros(5).Text("<a").Zeros(4).Take();
    const struct {
        ByteVector bytes;
        const char16_t* mimeType;
    } cases[] = {
        {DataFile("images/clip.flv"), u"video/avi"},
        {hugeAsfObject, u"video/x-ms-wmv"},
        {Join({DataFile("images/clip.mov"), deepBox}), u"video/quicktime"},
        {Join({DataFile("images/tiny.png"), badPngChunk}), u"image/png"},
    };
    for (const auto& row : cases) {
        const TempFolder folder;
        const std::string path = folder.Put("file", row.bytes);
        const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        values.Set(Property::Title, u"New");
        EXPECT_EQ(WriteByPath(path, values, how), E_FAIL);
        EXPECT_EQ(WriteByPath("rtsp://host" + path, values, how), E_FAIL);
        EXPECT_TRUE(LoadFile(path) == row.bytes);
    }
}

const How kSideCar{.factory = CreateMetaDataFactoryXMPSideCar, .mimeType = u"image/bmp"};
const How kNewSideCar{
    .factory = CreateMetaDataFactoryXMPSideCar, .mimeType = u"image/bmp", .options = {Option::CreateXMPSideCar}};

TEST(XmpSideCar, ReadsAndWritesTheFileThatBelongsToTheMedia) {
    const struct {
        std::vector<std::string> files;  // the media file first; each has its own name as title
        std::string read;
        std::string written;
    } cases[] = {
        {{"a.bmp"}, kAbsent, "a.xmp"},
        {{"a.bmp", "a.xmp", "a.bmp.xmp", "ab.pcx"}, "a.xmp", "a.xmp"},
        {{"a.bmp", "a.bmp.xmp"}, "a.bmp.xmp", "a.bmp.xmp"},
        {{"a.bmp", "a.XMP"}, "a.XMP", "a.XMP"},
        {{"a.bmp", "a.xmp", "A.pcx"}, kAbsent, "a.bmp.xmp"},
        {{"a.bmp", "a.xmp", "a"}, kAbsent, "a.bmp.xmp"},
        {{"*.bmp", "*.xmp", "b.pcx"}, "*.xmp", "*.xmp"},
        {{"v1.0/a"}, kAbsent, "v1.0/a.xmp"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const TempFolder folder;
        for (const std::string& name : row.files) folder.Put(name, Packet("dc:title='" + name + "'"));
        const std::string media = folder.Path() + '/' + row.files[0];
        const Extracted values = ExtractFile(media, kSideCar);
        EXPECT_TRUE(Holds(values, {{"Title", row.read}}));

        values.Set(Property::Title, u"New");
        EXPECT_EQ(WriteByPath(media, values, kSideCar), row.read == kAbsent ? S_FALSE : S_OK);
        values.Container().ResetAccessFlags();
        EXPECT_EQ(WriteByPath(media, values, kNewSideCar), row.read == kAbsent ? S_OK : S_FALSE);  // else unchanged
        EXPECT_TRUE(Mentions(LoadFile(folder.Path() + '/' + row.written), ">New<"));
    }
}

TEST(XmpSideCar, IsReplacedWhollyOrNotAtAll) {
    const TempFolder folder;
    const std::string media = folder.Put("a.bmp", Raw("x"));
    const ByteVector old = Packet("dc:title='Old'");
    const std::string sideCar = folder.Put("a.xmp", old);
    fs::permissions(sideCar, kPrivate);
    const Extracted values = ExtractFile(media, kSideCar);
    values.Set(Property::Title, u"New");
    const auto write = [&] {
        values.Container().ResetAccessFlags();
        return WriteByPath(media, values, kNewSideCar);
    };

    EXPECT_EQ(WithRoomFor(old.size(), write), E_FAIL);
    Ref<IStream> otherWriter;
    ASSERT_EQ(OpenFileStream(FromUtf8(sideCar), FileAccess::ReadWrite, otherWriter.Put()), S_OK);
    EXPECT_EQ(write(), E_FAIL);
    otherWriter.Reset();
    EXPECT_TRUE(LoadFile(sideCar) == old);
    EXPECT_EQ(write(), S_OK);
    EXPECT_EQ(fs::status(sideCar).permissions(), kPrivate);
    EXPECT_EQ(FileCount(folder), 2);

    fs::resize_file(sideCar, 5 * MiB);
    EXPECT_EQ(ExtractFile(media, kSideCar).result, E_FAIL);
    EXPECT_EQ(write(), E_FAIL);
    EXPECT_EQ(fs::file_size(sideCar), 5 * MiB);
}

TEST(XmpSideCar, ServesNeitherItselfNorFormatsWithTheirOwnXmp) {
    const TempFolder folder;
    const std::string sideCar = folder.Put("a.xmp", Packet("dc:title='A'"));
    EXPECT_EQ(ExtractFile(sideCar, kSideCar).result, E_FAIL);
    const How jpeg{.factory = CreateMetaDataFactoryXMPSideCar, .mimeType = u"image/jpg"};
    EXPECT_EQ(ExtractFile(folder.Put("a.jpg", Raw("x")), jpeg).result, E_FAIL);
    EXPECT_EQ(Extract(Raw("x"), kSideCar).result, E_FAIL);
}

}  // namespace
}  // namespace KvMetaData::Testing

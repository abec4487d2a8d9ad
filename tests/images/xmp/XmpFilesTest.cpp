/*
 * Checks two ways of storing XMP: inside a media file through CreateMetaDataFactoryXMPFiles, and
 * in a side-car file beside it through CreateMetaDataFactoryXMPSideCar. A test typically puts a
 * file into a temporary folder, extracts its values, changes them and writes them back by path,
 * then compares the result code, the bytes on disk and what a fresh extraction reads. Failure
 * matters as much as success here: after a refused write or a full disk, the file must still hold
 * its old bytes. The extracted values are reused for several writes in one test, so the order of
 * the steps counts, and the access flags are reset between such writes.
 */
#include <filesystem>

#include "foundation/Zlib.h"
#include "images/Factories.h"
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/Packets.h"
#include "platform/FileName.h"
#include "platform/FileStream.h"
#include "platform/SystemError.h"
#include "support/FullDisk.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

namespace fs = std::filesystem;

// Read and write for the owner alone, a mode that a replacement file made with the usual defaults
// would not have. A write that puts a new file in place of the old one must carry it over.
constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
constexpr HRESULT kDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);

// Counts the entries directly in the folder, links and subfolders included, so a temporary file
// left by a write shows as one too many.
ptrdiff_t FileCount(const TempFolder& folder) {
    return std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator());
}

// Writes go through a symbolic link: the file behind it must change while the link stays a link. A
// writer that renamed a new file onto the path it was given would replace the link instead.
TEST(XmpFiles, WritesAndReadsBackThroughALink) {
    const struct {
        const char* data;
        const char* name;
        const char16_t* mimeType;
    } cases[] = {
        {"tiny.png", "a.png", u"image/png"},         {"three.gif", "a.gif", u"image/gif"},
        {"clip.mov", "a.mov", u"video/quicktime"},   {"clip.wmv", "a.wmv", u"video/x-ms-wmv"},
        {"clip.wmv", "a.dvr-ms", u"video/x-ms-dvr"}, {"clip.flv", "a.flv", u"video/x-flv"},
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
        // Clears what an earlier write may have left in the flags of the shared container, so that
        // each write starts alike.
        const auto write = [&] {
            values.Container().ResetAccessFlags();
            return WriteByPath(link, values, writing);
        };

        // 9000 characters cannot fit into the 100 bytes allowed beyond the original size, so this
        // write has to fail and leave the target as it was.
        values.Set(Property::HeadwordList, std::u16string(9000, u'x'));
        EXPECT_EQ(WithRoomFor(original.size() + 100, write), kDiskFull);
        EXPECT_TRUE(LoadFile(path) == original);

        // The long value makes the file grow; the short one then has to replace a much larger
        // packet, with nothing of the old value read back.
        for (const std::string& keywords : {std::string(9000, 'x'), std::string("sea;boat")}) {
            values.Set(Property::HeadwordList, FromUtf8(keywords));
            ASSERT_EQ(write(), S_OK);
            EXPECT_TRUE(Holds(ExtractFile(link, reading), {{"HeadwordList", keywords}}));
        }
        // The values still hold what the last write stored, so another write must answer S_FALSE
        // and leave every byte alone.
        const ByteVector written = LoadFile(path);
        EXPECT_EQ(write(), S_FALSE);  // nothing to change
        EXPECT_TRUE(LoadFile(path) == written);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::status(path).permissions(), kPrivate);
        // The file and the link to it; a third entry would be a leftover.
        EXPECT_EQ(FileCount(folder), 2);
    }
}

// The toolkit may need twice the packet and more, when it reconciles the format's own tags with it.
TEST(XmpFiles, APacketWithoutRoomLeavesTheFileAsItWas) {
    const struct {
        const char* data;
        const char16_t* mimeType;
    } cases[] = {
        {"clip.mov", u"video/quicktime"},
        {"three.gif", u"image/gif"},
        {"clip.flv", u"video/x-flv"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.data);
        const TempFolder folder;
        const ByteVector original = DataFile(std::string("images/") + row.data);
        const std::string path = folder.Put("a", original);
        const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        // Long enough that the growth measured below far exceeds 16 KiB; otherwise the unsigned
        // subtraction in the list of rooms would wrap around.
        values.Set(Property::Title, std::u16string(100000, u'T'));
        const auto write = [&] {
            values.Container().ResetAccessFlags();
            return WriteByPath(path, values, how);
        };

        // A first write without a limit measures how much the file grows, and the rooms below
        // derive from that. With a growth of 102,400 bytes they would be 51,200, 86,016 and
        // 409,600: two that are too small and one that is ample for the growth itself.
        ASSERT_EQ(write(), S_OK);
        const size_t written = LoadFile(path).size();
        const size_t growth = written - original.size();
        // With room for the growth but not for a second file, a file that the toolkit copies whole fails too.
        for (const size_t room : {growth / 2, growth - 16 * KiB, 4 * growth}) {
            SCOPED_TRACE(room);
            // Puts the original back, since the measuring write or the previous round may have
            // changed the file.
            folder.Put("a", original);
            if (room < growth) {
                // WithRoomFor is given the size of the whole file, original included, whereas
                // WriteOnFullDisk below is given the room alone.
                EXPECT_EQ(WithRoomFor(original.size() + room, write), kDiskFull);
                EXPECT_TRUE(LoadFile(path) == original);
                EXPECT_EQ(FileCount(folder), 1);
            }

            const auto disk = WriteOnFullDisk(folder, "a", room, write);
            if (!disk) continue;
            // Below the growth the write has to fail. With four times the growth either outcome is
            // accepted, as it depends on whether the whole file is copied.
            if (room < growth) {
                EXPECT_TRUE(disk->failed);
            }
            // Either all of the title went in, or nothing did and the disk was said to be full.
            if (disk->failed) {
                EXPECT_TRUE(disk->full && disk->file == original);
            } else {
                EXPECT_EQ(disk->file.size(), written);
            }
            EXPECT_FALSE(disk->stray);
        }
    }
}

// The toolkit rewrites a GIF beside itself. It is shown the file under a second name, which it only reads, so that the
// disk needs the room of the new file and not that of a copy besides.
TEST(XmpFiles, AFileThatTheToolkitRewritesNeedsTheRoomOfOneNewFile) {
    ByteVector gif = DataFile("images/three.gif");
    // Made large by a comment behind the colour table, which the toolkit copies with the image.
    const uint8_t flags = gif[10];
    // A GIF starts with a signature of 6 bytes and a screen descriptor of 7. If the top bit of the
    // flags is set, a colour table follows with 2^(n+1) entries of 3 bytes, n being the low three
    // bits. Flags of 0x91 give n = 1, so 3 << 2 = 12 bytes of table and an offset of 25.
    const size_t header = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
    // A comment extension: its two introducing bytes, then blocks that each start with their
    // length. 4096 blocks of 1 + 255 bytes add 1 MiB, which dwarfs the packet to be written.
    ByteVector comment{0x21, 0xFE};
    for (int block = 0; block < 4096; ++block) {
        comment.push_back(255);
        comment.insert(comment.end(), 255, 'c');
    }
    // A block of length zero ends the comment; without it the image data behind would be read as
    // further blocks.
    comment.push_back(0);
    gif.insert(gif.begin() + ptrdiff_t(header), comment.begin(), comment.end());

    const TempFolder folder;
    const std::string path = folder.Put("a.gif", gif);
    const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = u"image/gif"};
    const Extracted values = ExtractFile(path, how);
    values.Set(Property::Title, u"Sea");
    // One and a half times the file leaves room for one new file with its packet, but not for a
    // second copy of the GIF.
    const auto disk = WriteOnFullDisk(folder, "a.gif", gif.size() * 3 / 2, [&] {
        // In a process of its own, whose temporary folder is on the same full disk.
        const std::string temporaries = folder.Path() + "/tmp";
        // The temporary folder lies on the limited disk too, so a copy made there uses up the same
        // room as one beside the file.
        fs::create_directory(temporaries);
        setenv("TMPDIR", temporaries.c_str(), 1);
        const HRESULT result = WriteByPath(path, values, how);
        // Removed within the run, so that the folder made for the test does not stay on the disk
        // that is examined afterwards.
        fs::remove_all(temporaries);
        return result;
    });
    if (!disk) return;  // where no file system of its own can be mounted
    EXPECT_FALSE(disk->failed);
    EXPECT_FALSE(disk->stray);
    EXPECT_TRUE(Holds(ExtractFile(folder.Put("b.gif", disk->file), how), {{"Title", "Sea"}}));
}

TEST(XmpFiles, ReadsNothingWhereThereIsNoXmp) {
    const auto read = [](const char* name, const char16_t* mimeType) {
        return ExtractFile(DataPath(name), {.factory = CreateMetaDataFactoryXMPFiles, .mimeType = mimeType});
    };
    EXPECT_EQ(read("images/clip.avi", u"video/avi").result, E_FAIL);  // the AVI factory reads its tags
    const Extracted movie = read("images/clip.mov", u"video/quicktime");
    EXPECT_EQ(movie.result, S_OK);
    // Unlike the other two, the movie is read with success, but yields a single fact.
    EXPECT_EQ(FactsOf(movie).size(), 1u);
    EXPECT_EQ(read("images/tiny.png", u"image/png").result, E_FAIL);
}

// The values go back exactly as they were extracted. Title and creator are already in the file's
// own tags, so no packet may be added for them: the result is S_OK, yet the bytes stay the same.
TEST(XmpFiles, GivesAFileWithoutXmpNoneForValuesThatItsOwnTagsTook) {
    const TempFolder folder;
    const ByteVector original = DataFile("images/clip.wmv");
    const std::string path = folder.Put("a.wmv", original);
    const Extracted values = ExtractFile(path, {});
    ASSERT_TRUE(Holds(values, {{"Title", "Native"}, {"Creator", "Ann"}}));
    EXPECT_EQ(WriteByPath(path, values, {}), S_OK);
    EXPECT_TRUE(LoadFile(path) == original);
}

// QuickTime's user data and a PNG's text chunks are read, never written, and win over the XMP packet on reading. A
// write that changes a value they hold is refused whole; one that leaves them as they are stores the rest.
TEST(XmpFiles, RefusesToChangeWhatTheFilesOwnTagsHold) {
    // The PNG signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, CRC 4. A
    // chunk inserted at 33 therefore comes directly behind IHDR.
    constexpr size_t kEndOfPngHeader = 33;
    const ByteVector tiny = DataFile("images/tiny.png");
    ByteWriter text;
    // The length counts the data alone: "Title" 5, the zero 1 and "Native" 6 make 12. The CRC
    // covers type and data, hence the slice that skips the four length bytes.
    text.U32Be(12).Text("tEXtTitle").Zeros(1).Text("Native");
    text.U32Be(Crc32(Slice(text.View(), 4)));
    const struct {
        ByteVector bytes;
        const char* name;
    } cases[] = {
        {DataFile("images/clip.mov"), "a.mov"},
        {Join({Slice(tiny, 0, kEndOfPngHeader), text.View(), Slice(tiny, kEndOfPngHeader)}), "a.png"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempFolder folder;
        const std::string path = folder.Put(row.name, row.bytes);
        const Extracted values = ExtractFile(path, {});
        ASSERT_TRUE(Holds(values, {{"Title", "Native"}}));
        const auto save = [&] {  // as a host does: through the stream, then by path
            Ref<IStream> stream;
            EXPECT_EQ(OpenFileStream(FileNameToText(path), FileAccess::ReadWrite, stream.Put()), S_OK);
            const HRESULT byStream = Write(*stream, values);
            // The stream is let go before the write by path, as a file still open for writing can
            // make that fail with a sharing violation; IsReplacedWhollyOrNotAtAll shows this for a
            // side-car.
            stream.Reset();
            return FAILED(byStream) ? byStream : WriteByPath(path, values);
        };

        values.Set(Property::Title, u"New");
        EXPECT_EQ(save(), E_NOTIMPL);
        values.Remove(Property::Title);
        EXPECT_EQ(save(), E_NOTIMPL);
        EXPECT_TRUE(LoadFile(path) == row.bytes);

        // Setting the title to the text that the file holds counts as no change, so the write is
        // no longer refused and the keywords are stored.
        values.Set(Property::Title, u"Native");
        values.Set(Property::HeadwordList, u"sea;boat");
        EXPECT_EQ(save(), S_OK);
        EXPECT_TRUE(Holds(ExtractFile(path, {}), {{"Title", "Native"}, {"HeadwordList", "sea;boat"}}));
    }
}

/// Some programs keep a PNG's packet in a tEXt chunk; a write changes it there, where a second packet beside it would
/// leave readers to choose.
TEST(XmpFiles, WritesAPngPacketInTheChunkThatHoldsIt) {
    constexpr size_t kEndOfPngHeader = 33;
    const ByteVector tiny = DataFile("images/tiny.png");
    const ByteVector packet = Packet("xmp:Rating='2'");
    ByteWriter chunk;
    // 18 is the keyword "XML:com.adobe.xmp" with 17 characters plus its closing zero; the packet
    // follows.
    chunk.U32Be(18 + packet.size()).Text("tEXtXML:com.adobe.xmp").Zeros(1).Put(packet);
    chunk.U32Be(Crc32(Slice(chunk.View(), 4)));
    const TempFolder folder;
    const std::string path =
        folder.Put("a.png", Join({Slice(tiny, 0, kEndOfPngHeader), chunk.View(), Slice(tiny, kEndOfPngHeader)}));
    const Extracted values = ExtractFile(path, {});
    ASSERT_TRUE(Holds(values, {{"Rating", "2"}}));

    values.Set(Property::Rating, 4.0);
    ASSERT_EQ(WriteByPath(path, values, {.factory = CreateMetaDataFactoryXMPFiles, .mimeType = u"image/png"}), S_OK);
    const ByteVector written = LoadFile(path);
    EXPECT_TRUE(Holds(ExtractFile(path, {}), {{"Rating", "4"}}));
    EXPECT_EQ(AsText(Slice(written, kEndOfPngHeader + 4, 4)), "tEXt");
    EXPECT_FALSE(Mentions(written, "iTXt"));
    // A chunk takes 12 bytes besides its data: length, type and CRC. If the growth equals the
    // first chunk's data plus 12, that chunk accounts for all that was added and no second packet
    // exists elsewhere.
    EXPECT_EQ(written.size() - tiny.size(), LoadBe<uint32_t>(written, kEndOfPngHeader) + 12);
}

TEST(XmpFiles, LeavesAFileAloneThatItCannotWrite) {
    ByteVector hugeAsfObject = DataFile("images/clip.wmv");
    // The ASF header object takes 30 bytes and the next object's identifier 16, so that object's
    // little-endian size starts at 46. Byte 49 is its fourth byte: 0x7F there claims some 2 GB,
    // far beyond the end of the file.
    hugeAsfObject[49] = 0x7F;  // in the size of the file properties
    const ByteVector deep = DeepPacket();
    // The box size includes its own header: 4 bytes of size, 4 of type and 16 of identifier make
    // 24.
    const ByteVector deepBox =
        ByteWriter().U32Be(24 + deep.size()).Text("uuid").Put(Hex("BE7ACFCB97A942E89C71999491E3AFAC")).Put(deep).Take();
    // Keyword 17, five zeros and "<a" 2 make 24. The zeros end the keyword, mark the text as
    // uncompressed (flag and method), and leave language and translated keyword empty. The last
    // four zeros take the place of the CRC.
    const ByteVector badPngChunk =
        ByteWriter().U32Be(24).Text("iTXtXML:com.adobe.xmp").Zeros(5).Text("<a").Zeros(4).Take();
    const ByteVector movie = DataFile("images/clip.mov");
    // A box starts with its size, four bytes ahead of its type. That size then cuts out the whole
    // box, and appending it gives a movie with two of them.
    const size_t movieBox = AsText(movie).find("moov") - sizeof(uint32_t);
    const Bytes secondMovieBox = Slice(movie, movieBox, LoadBe<uint32_t>(Slice(movie, movieBox)));
    constexpr HRESULT kDamaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
    constexpr HRESULT kOnlyRead = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const struct {
        ByteVector bytes;
        const char16_t* mimeType;
        HRESULT result;
    } cases[] = {
        {hugeAsfObject, u"video/x-ms-wmv", kDamaged},
        {Join({DataFile("images/clip.mov"), deepBox}), u"video/quicktime", kDamaged},
        {Join({DataFile("images/tiny.png"), badPngChunk}), u"image/png", kPacketDoesNotParse},
        {ToVector(Slice(DataFile("images/clip.mov"), 0, 700)), u"video/quicktime", kDamaged},
        {Join({movie, secondMovieBox}), u"video/quicktime", kDamaged},
        {ToVector(Slice(DataFile("images/three.gif"), 0, 300)), u"image/gif", kDamaged},
        {Join({Raw("GIF87a"), Slice(DataFile("images/three.gif"), 6)}), u"image/gif", kOnlyRead},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const TempFolder folder;
        const std::string path = folder.Put("file", row.bytes);
        const How how{.factory = CreateMetaDataFactoryXMPFiles, .mimeType = row.mimeType};
        const Extracted values = ExtractFile(path, how);
        values.Set(Property::Title, u"New");
        EXPECT_EQ(WriteByPath(path, values, how), row.result);
        // A path that names a network stream is refused as such, whatever the state of the file.
        EXPECT_EQ(WriteByPath("rtsp://host" + path, values, how), E_FAIL);
        EXPECT_TRUE(LoadFile(path) == row.bytes);
    }
}

const How kSideCar{.factory = CreateMetaDataFactoryXMPSideCar, .mimeType = u"image/bmp"};
// Only with this option may a write make a side-car where there is none; without it such a write
// answers S_FALSE.
const How kNewSideCar{
    .factory = CreateMetaDataFactoryXMPSideCar, .mimeType = u"image/bmp", .options = {Option::CreateXMPSideCar}};

// The rows fix which name is chosen. "a.xmp" goes before "a.bmp.xmp", and its extension may be in
// capitals. If another file shares the stem, such as "A.pcx" or plain "a", "a.xmp" could belong to
// either: it is not read, and a new side-car is called "a.bmp.xmp". An asterisk in a name is an
// ordinary character, so "b.pcx" is no rival to "*.bmp", and the dot in the folder "v1.0" starts
// no extension.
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
        // With its own name as title, the title that is read tells which file served as side-car.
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

    // The limit is the size of the old packet, too little for the new one.
    EXPECT_EQ(WithRoomFor(old.size(), write), kDiskFull);
    // While another stream holds the side-car open for writing, the write must be refused. The
    // comparison with the old bytes further down covers this failure and the full disk together.
    Ref<IStream> otherWriter;
    ASSERT_EQ(OpenFileStream(FromUtf8(sideCar), FileAccess::ReadWrite, otherWriter.Put()), S_OK);
    EXPECT_EQ(write(), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    otherWriter.Reset();
    EXPECT_TRUE(LoadFile(sideCar) == old);
    EXPECT_EQ(write(), S_OK);
    EXPECT_EQ(fs::status(sideCar).permissions(), kPrivate);
    EXPECT_EQ(FileCount(folder), 2);

    // Extended to 5 MiB, the side-car is neither read nor replaced: both answer E_FAIL, and its
    // size shows that the write left it in place.
    fs::resize_file(sideCar, 5 * MiB);
    EXPECT_EQ(ExtractFile(media, kSideCar).result, E_FAIL);
    EXPECT_EQ(write(), E_FAIL);
    EXPECT_EQ(fs::file_size(sideCar), 5 * MiB);
}

// The title was all that the side-car held, so removing it deletes the file and only the media
// file remains. A second write has nothing to store and makes no empty side-car, even with the
// option to create one.
TEST(XmpSideCar, GoesWhenItIsLeftWithNothing) {
    const TempFolder folder;
    const std::string media = folder.Put("a.bmp", Raw("x"));
    folder.Put("a.xmp", Packet("dc:title='Old'"));
    const Extracted values = ExtractFile(media, kSideCar);
    values.Remove(Property::Title);
    EXPECT_EQ(WriteByPath(media, values, kNewSideCar), S_OK);
    EXPECT_EQ(FileCount(folder), 1);
    values.Container().ResetAccessFlags();
    EXPECT_EQ(WriteByPath(media, values, kNewSideCar), S_FALSE);  // and none is made
    EXPECT_EQ(FileCount(folder), 1);
}

TEST(XmpSideCar, ServesNeitherItselfNorFormatsWithTheirOwnXmp) {
    const TempFolder folder;
    const std::string sideCar = folder.Put("a.xmp", Packet("dc:title='A'"));
    EXPECT_EQ(ExtractFile(sideCar, kSideCar).result, E_FAIL);
    for (const char16_t* type : {u"image/jpg", u"audio/avi"}) {
        const How own{.factory = CreateMetaDataFactoryXMPSideCar, .mimeType = type};
        // "a.xmp" lies beside this file and would match its name, so the refusal comes from the
        // MIME type.
        EXPECT_EQ(ExtractFile(folder.Put("a.jpg", Raw("x")), own).result, E_FAIL);
    }
    // Bytes without a path offer no name from which to find a side-car.
    EXPECT_EQ(Extract(Raw("x"), kSideCar).result, E_FAIL);
}

}  // namespace
}  // namespace KvMetaData::Testing

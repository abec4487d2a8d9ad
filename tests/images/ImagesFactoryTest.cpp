/*
 * Builds small image files from byte literals and samples on disk, extracts them and compares what
 * is reported with an expected text or set of facts. Describe runs the extraction under one fixed
 * type, and Summary flattens its result into a line, so that a table can hold many formats. Chunk
 * and Png assemble PNG files and Box assembles HEIC ones, while Patched derives variants of a
 * sound file. The tests share no state and can run in any order.
 */
#include "foundation/Zlib.h"
#include "images/Factories.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::string_view_literals;

Extracted Describe(Bytes bytes, std::u16string name = {}) {
    // Under a type without a reader of its own, all readers have a try.
    return Extract(bytes, {.factory = CreateMetaDataFactoryImages, .mimeType = u"image/jpeg", .name = std::move(name)});
}

/// The format, then the size, depth and colours of each image.
std::string Summary(const Extracted& file) {
    // Success codes other than S_OK count as refused too, so a factory that answers S_FALSE cannot
    // pass for one that read the file.
    if (file.result != S_OK) return "refused";
    std::string text = FactsOf(file)["ContainerFormat"];
    // A file without streams yields its format alone, as the cut HEIC file does.
    for (uint32_t i = 0; i < file.StreamCount(); ++i) {
        Facts image = FactsOf(file.Stream(i));
        text += ", " + image["Resolution"] + " " + image["ColorDepth"] + " " + image["NumberOfIndexedColorsUsed"];
    }
    return text;
}

// Takes the bytes by value, so one sample can serve several rows of a table. The patch must end
// within the bytes, as the copy does not extend them.
ByteVector Patched(ByteVector bytes, size_t offset, std::string_view hex) {
    std::ranges::copy(Hex(hex), bytes.begin() + ptrdiff_t(offset));
    return bytes;
}

// The bounds are left, 0, right and 9, so Emf(-5, 20) is 25 wide and 9 high. The signature falls
// at byte 40, and the zeros fill the header up to the 108 bytes it declares.
ByteVector Emf(int32_t left, int32_t right) {
    return ByteWriter()
        .U32Le(1)
        .U32Le(108)
        .U32Le(left)
        .U32Le(0)
        .U32Le(right)
        .U32Le(9)
        .Zeros(16)
        .Text(" EMF")
        .Zeros(64)
        .Take();
}

// The length counts the data alone. Zeros stand in place of the checksum, so these tests need a
// reader that does not verify it.
ByteVector Chunk(std::string_view type, Bytes data) {
    return ByteWriter().U32Be(data.size()).Text(type).Put(data).Zeros(4).Take();
}

// The picture is 3 x 2 throughout. The chunks are appended as they are, so a test can pass a
// broken one.
ByteVector Png(uint8_t depth, uint8_t colourType, Bytes chunks = {}) {
    const ByteVector header = ByteWriter().U32Be(3).U32Be(2).U8(depth).U8(colourType).Zeros(3).Take();
    return Join({Raw("\x89PNG\r\n\x1A\n"), Chunk("IHDR", header), chunks});
}

// Unlike the length of a PNG chunk, the size of a box includes its own 8 bytes of header.
ByteVector Box(std::string_view type, Bytes body) {
    return ByteWriter().U32Be(8 + body.size()).Text(type).Put(body).Take();
}

TEST(ImagesFactory, ReadsHeaders) {
    // The height is at byte 22: FCFFFFFF is -4, a picture stored top down, and still reads as 4.
    // 00000080 is the lowest 32-bit number and has no positive counterpart, hence the refusal.
    const ByteVector bmp = DataFile("images/tiny.bmp");
    // The bounds run from -20 to 380 and from -10 to 290, which makes 400 x 300. Byte 20 belongs
    // to the checksum, so patching it must lead to a refusal.
    const ByteVector wmf =
        Hex("D7CDC69A 0000 ECFFF6FF7C012201 6000 00000000 3557 0100 0900 0003 0C000000 0000 03000000 0000");
    const ByteVector gifFrame = Hex("2C 0000 0000 0400 0300 00 02 04 002C002C 00");  // its data looks like descriptors
    // Starts at column 1 and is 4 wide, so it overruns a screen of 4 columns and is not counted.
    // Its colours and data contain 3B, the byte that ends a GIF file, which must not stop a reader
    // that follows the lengths.
    const ByteVector gifFrameOffScreen = Hex("2C 0100 0000 0400 0300 80 000000 3B3B3B 02 01 3B 00");
    // A width byte of 0 in an icon means 256, and of two icon entries the larger is reported,
    // wherever it stands. A palette of 48 bytes holds 16 colours; one of 900 would hold 300 and is
    // capped at 256.
    const struct {
        ByteVector bytes;
        const char* expected;
    } cases[] = {
        {bmp, "BITMAP_WIN, 6 x 4 24 0"},
        {Patched(bmp, 22, "FCFFFFFF 0100 0200"), "BITMAP_WIN, 6 x 4 2 4"},
        {Patched(bmp, 14, "0C000000 0700 0500 0100 0800"), "BITMAP_WIN, 7 x 5 8 256"},
        {Patched(bmp, 22, "00000080"), "refused"},
        {Patched(bmp, 30, "06"), "refused"},
        {DataFile("images/three.gif"), "GIF, 16 x 16 32 256, 16 x 16 32 256, 16 x 16 32 256"},
        {Join({Raw("GIF89a"), Hex("0000 0000 01 0000"), gifFrame}), "GIF, 4 x 3 8 4"},
        {Join({Raw("GIF89a"), Hex("0400 0300 00 0000 21FE00"), gifFrame, gifFrameOffScreen, gifFrame, Hex("3B"),
               gifFrame}),
         "GIF, 4 x 3 32 2, 4 x 3 32 2"},
        {Hex("0000 0100 0200 00101000 0100 0400 00000000 26000000 10100000 0100 0400 01000000 26000000"),
         "ICO, 256 x 16 4 16"},
        {Hex("0000 0200 0200 10100000 1000 0000 00000000 00000000 20200000 1000 0000 00000000 00000000"),
         "CUR, 32 x 32 8 0"},
        {Patched(DataFile("images/tiny.ico"), 4, "11"), "refused"},
        {DataFile("images/tiny.pcx"), "PCX, 6 x 4 24 0"},
        {Patched(DataFile("images/tiny.pcx"), 1, "01"), "refused"},
        {DataFile("images/tiny.tga"), "TGA, 6 x 4 24 0"},
        {Patched(DataFile("images/tiny.tga"), 5, "01"), "refused"},
        {Raw("P4\r\n1280 960\n"), "PBM, 1280 x 960 1 2"},
        {Raw("P5\n640 480\n65535\n"), "PGM, 640 x 480 8 256"},
        {Raw("P5\n640 480\n"), "refused"},
        {Raw("P4\n#" + std::string(118, 'x') + "\n640 480\n"), "refused"},
        {wmf, "WMF, 400 x 300 24 0"},
        {Patched(wmf, 20, "00"), "refused"},
        {Emf(-5, 20), "EMF, 25 x 9 24 0"},
        {Emf(INT32_MIN, INT32_MAX), "refused"},
        {DataFile("images/tiny.png"), "PNG, 6 x 4 24 0"},
        {Png(16, 2), "PNG, 3 x 2 48 0"},
        {Png(8, 3, Chunk("PLTE", ByteVector(48))), "PNG, 3 x 2 8 16"},
        {Png(8, 3, Chunk("PLTE", ByteVector(900))), "PNG, 3 x 2 8 256"},
        {Png(4, 6), "refused"},
    };
    for (const auto& row : cases) EXPECT_EQ(Summary(Describe(row.bytes)), row.expected) << "case " << &row - cases;
}

TEST(ImagesFactory, CorrectsTheTypeAndStepsAsideForOthers) {
    const ByteVector ppm = DataFile("images/tiny.ppm");
    const Extracted file = Describe(ppm);
    EXPECT_TRUE(Holds(file, {{"MimeType", "image/x-portable-pixmap"}, {"Comment", "made here"}}));
    EXPECT_TRUE(
        Holds(file.Stream(0), {{"StreamType", "IMAGE"}, {"StreamFormat", "PPM"}, {"OriginalStreamNumber", "0"}}));

    const auto factory = Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryImages(nullptr));
    // S_FALSE would pass a SUCCEEDED check, so the exact value is compared.
    EXPECT_EQ(factory->Extract(nullptr, MakeRef<TestStream>(ppm).Get(), &file.MetaData()), S_FALSE);
    EXPECT_EQ(Extract(ppm, {.factory = CreateMetaDataFactoryImages, .mimeType = u"video/mp4"}).result, E_FAIL);
}

TEST(ImagesFactory, CollectsPngTextsTimeAndXmp) {
    const ByteVector packet =
        Raw("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
            "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:title='Other' dc:subject='sea'/></rdf:RDF>");
    // Keywords match by case, a damaged text gives way to the next candidate, and the first good
    // value stays: Author before Artist, the title chunk before the packet. Month 0D is 13, so the
    // second time is taken.
    const ByteVector chunks = Join({
        Chunk("tEXt", Raw("title\0Wrong case"sv)),
        Chunk("tEXt", Raw("Title\0Caf\xE9"sv)),
        Chunk("zTXt", Raw("Comment\0\0damaged"sv)),
        Chunk("zTXt", Join({Raw("Description\0\0"sv), Deflate(Raw("Packed"))})),
        Chunk("tEXt", Raw("Author\0Ann"sv)),
        Chunk("tEXt", Raw("Artist\0Bo"sv)),
        Chunk("tIME", Hex("07E4 0D 02 03 04 05")),
        Chunk("tIME", Hex("07E4 01 02 03 04 05")),
        Chunk("iTXt", Raw("Another keyword\0\0\0\0\0and its text"sv)),
        Chunk("iTXt", Join({Raw("XML:com.adobe.xmp\0\0\0\0\0"sv), packet})),
        Chunk("iTXt", Raw("XML:com.adobe.xmp\0\0\0\0\0<second"sv)),
    });
    EXPECT_TRUE(Holds(Describe(Png(8, 0, chunks)), {{"Title", "Café"},
                                                    {"Comment", "Packed"},
                                                    {"Creator", "Ann"},
                                                    {"CreationTime", "2020-01-02 03:04:05"},
                                                    {"HeadwordList", "sea"}}));
}

TEST(ImagesFactory, IgnoresPngTextsOutOfProportion) {
    // Nine MiB of one letter deflate to very little. The chunk after it claims 7FFFFFFF bytes, far
    // more than follow; neither may cost the file its format.
    const ByteVector bomb = Chunk("zTXt", Join({Raw("Comment\0\0"sv), Deflate(ByteVector(9 * MiB, 'x'))}));
    const Extracted file = Describe(Png(8, 0, Join({bomb, Hex("7FFFFFFF"), Raw("tEXtTitle\0Cut"sv)})));
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", "PNG"}, {"Comment", kAbsent}, {"Title", kAbsent}}));
}

TEST(ImagesFactory, AcceptsHeicAndCameraRawByName) {
    const ByteVector heic = DataFile("images/tiny.heic");
    // The last extension decides, in either case. It outweighs the content too: the same bytes
    // named .cr3 are reported as RAW without an image.
    EXPECT_EQ(Summary(Describe(heic, u"/a.HEIF")), "HEIC, 96 x 64 32 0");
    EXPECT_EQ(Summary(Describe(heic, u"/a.heic.jpg")), "refused");
    EXPECT_EQ(Summary(Describe(Slice(heic, 0, 100), u"/a.heic")), "HEIC");
    EXPECT_EQ(Summary(Describe(heic, u"/a.cr3")), "RAW");

    // The primary item is the second; it is cropped to 99 x 60 and then turned.
    const ByteVector properties =
        Join({Box("ispe", Hex("00000000 00000010 00000010")), Box("ispe", Hex("00000000 00000064 00000040")),
              Box("clap", Hex("000000C6 00000002 0000003C 00000001")), Box("irot", Hex("03"))});
    // Item 2 lists properties 2, 83 and 84; the high bit is a flag, so these are numbers 2, 3 and
    // 4, counted from 1. The crop is 198/2 by 60/1, and three quarter turns swap it to 60 x 99.
    const ByteVector iprp =
        Join({Box("ipco", properties), Box("ipma", Hex("00000000 00000002 0001 01 01 0002 03 02 83 84"))});
    const ByteVector meta = Join({Hex("00000000"), Box("pitm", Hex("00000000 0002")), Box("iprp", iprp)});
    EXPECT_EQ(Summary(Describe(Join({Box("mdat", Noise(9)), Box("meta", meta)}), u"/a.heic")), "HEIC, 60 x 99 32 0");
}

}  // namespace
}  // namespace KvMetaData::Testing

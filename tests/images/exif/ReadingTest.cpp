/*
 * Feeds hand-made files, sound and damaged, to the metadata reader and checks which tags,
 * directories, picture sizes and error texts come out. An Engine reads its bytes while it is
 * constructed, so a test builds the bytes, constructs one and then queries it; one test also saves
 * and reads again. Raw and HEIF input comes with a file name, which the Engine sets before it
 * reads. The last two tests leave files aside and check the MD5 code and the digests of tag
 * values.
 */
#include "TiffBuilder.h"
#include "images/exif/Md5.h"
#include "images/exif/NativeDigests.h"

namespace KvMetaData::Testing {
namespace {

using namespace ExifTag;
using namespace std::string_view_literals;

TEST(ExifReading, SkipsOrCutsBadEntriesAndKeepsTheRest) {
    // The header points to offset 100, so the directory at 8 is reached through the Exif entry
    // alone. Software asks for 0x20000000 doubles of 8 bytes, 2^32 in all, which would wrap to 0
    // in 32 bits. The GPS entry leads back to the directory it stands in.
    const Engine exif(Jpeg(TiffBuilder(std::endian::big, 100)
                               .Ifd(8, {{Rating, 9}})  // not where the header says
                               .Ifd(100, {{Orientation, 0x0102, ExifType::Short},
                                          {Orientation, 7},
                                          {Make, 1, ExifType(0)},
                                          {Model, 5000, ExifType::Ascii, 9},
                                          {Software, 1, ExifType::Double, 0x20000000},
                                          {XResolution, 300, ExifType::Rational},
                                          {Artist, 308, ExifType::Ascii, 9},
                                          {IfdId::Gps, 100},
                                          {IfdId::Exif, 8}})
                               .Put(300, Hex("00000001 00000004 416E6E"))));
    // The first of the two Orientation entries wins. It is stored as 01 02 in a big-endian block,
    // so it reads as 1 * 256 + 2 = 258.
    EXPECT_EQ(exif.Int(Orientation), 258);
    EXPECT_EQ(GetTagDouble(exif.GetTag(XResolution, IfdId::Any).value()), 0.25);
    // The entry claims 9 characters at 308, but the block ends at 311, so the value is cut to the
    // 3 that exist.
    EXPECT_EQ(exif.GetTag(Artist, IfdId::Primary).value().bytes, Raw("Ann"));
    EXPECT_EQ(exif.Int(Rating, IfdId::Exif), 9);  // a directory may lie right behind the header
    EXPECT_EQ(exif.EnumerateTags().size(), 6u);
    // These are the directories at 100 and at 8. The GPS entry that points to 100 again must not
    // open a third one.
    EXPECT_EQ(exif.Directories(IfdId::Any).size(), 2u);

    const Engine tiff(TiffBuilder(std::endian::little, 60)
                          .Ifd(8, {{Flash, 1}})
                          .Ifd(60, {{Make, 1, ExifType(14)}, {Orientation, 6, ExifType::Short}, {IfdId::Exif, 8}})
                          .Take());
    // Make has an unknown type code, which sets the error text but does not stop the entries
    // behind it.
    EXPECT_EQ(tiff.Int(Orientation), 6);
    EXPECT_EQ(tiff.Int(Flash, IfdId::Exif), 1);
    EXPECT_EQ(tiff.LastError(), "Illegal format code in EXIF dir");
}

/// Read, then written and read again.
TEST(ExifReading, FollowsPointersOfTheIfdTypeAnywhereBehindTheHeader) {
    for (const ExifType pointer : {ExifType::Long, ExifType(kIfdTypeCode)}) {
        // The strip entries are needed because the same block is also saved as a bare TIFF, and a
        // page without strips is refused there.
        const TiffBuilder block =
            TiffBuilder(std::endian::big, 40)
                .Ifd(8, {{Flash, 1}})
                .Ifd(26, {{GpsAltitudeRef, 1, ExifType::Short}})
                .Ifd(40,
                     {{StripOffsets, 100}, {StripByteCounts, 4}, {IfdId::Exif, 8, pointer}, {IfdId::Gps, 26, pointer}})
                .Put(100, Noise(4));
        for (const ByteVector& file : {Jpeg(block), block.Take()}) {
            Engine exif(file);
            exif.SetShort(Rating, 2);
            ASSERT_TRUE(exif.SaveFile());
            for (const Engine& read : {Engine(file), Engine(exif.File())}) {
                EXPECT_EQ(read.Int(Flash, IfdId::Exif), 1);
                EXPECT_EQ(read.Int(GpsAltitudeRef, IfdId::Gps), 1);
                // Either type code is reported as Long, both from the file as built and from the
                // one written.
                EXPECT_EQ(read.GetTag(IfdId::Exif, IfdId::Primary).value().type, ExifType::Long);
            }
        }
    }
}

TEST(ExifReading, BoundsNestingCyclesAndOverlappingValues) {
    TiffBuilder deep;
    // This chains ten directories, at 8, 28 and so on up to 188. Only five are expected, so a
    // limit of the reader ends the walk and not the end of the chain.
    for (uint32_t at = 8; at < 200; at += 20) deep.Ifd(at, {{Rating, 1}}, at + 20);
    EXPECT_EQ(Engine(Jpeg(deep)).Directories(IfdId::Any).size(), 5u);

    // The second directory links back to the first. The walk has to notice that it has been there,
    // or it would go round.
    const Engine cycle(TiffBuilder().Ifd(8, {{Rating, 1}}, 40).Ifd(40, {{Rating, 2}}, 8).Take());
    EXPECT_EQ(cycle.Directories(IfdId::Primary).size(), 2u);

    std::vector<TiffBuilder::Entry> entries;
    // All 5000 entries claim the same 60000 bytes, which do lie inside the block. Reading each one
    // would yield 300 million bytes from a file of about 60000, so the reader has to give up
    // early.
    for (uint16_t tag = 1000; tag < 6000; ++tag) entries.push_back({tag, 8, ExifType::Undefined, 60000});
    const TiffBuilder greedy = TiffBuilder().Ifd(8, entries);
    EXPECT_LT(Engine(Jpeg(greedy)).EnumerateTags().size(), 50u);
    EXPECT_LT(Engine(greedy.Take()).EnumerateTags().size(), 50u);
}

TEST(ExifReading, ReportsWhyAJpegWalkEnds) {
    // A marker code may follow up to six FF bytes; a seventh gives the padding error. A segment's
    // length counts its own two bytes, so 0002 is an empty segment, 0001 is impossible, and 0009
    // promises 7 bytes where one is left.
    const std::pair<const char*, std::string_view> cases[] = {
        {"FF", "File too short!"},
        {"FFD8 FFFFFFFFFFFF DA", ""},
        {"FFD8 FFFFFFFFFFFFFF DA", "Unexpected padding"},
        {"FFD8 FFE0 0002", "Unexpected end of file"},
        {"FFD8 FFE0 0001 FFDA", "invalid marker"},
        {"FFD8 FFE0 0009 00", "Premature end of file!"},
    };
    for (const auto& [bytes, error] : cases) {
        const Engine exif(Hex(bytes));
        EXPECT_EQ(exif.LastError(), error) << bytes;
        EXPECT_EQ(exif.wasRead, error.empty()) << bytes;
    }
}

TEST(ExifReading, TakesImageSizesFromValidFramesOrFromTags) {
    // The first frame is baseline (C0) but claims 12 bits per sample, where baseline allows 8, so
    // it is not recorded. The second stores its height 3 before its width 4.
    const Engine frames(Hex("FFD8 FFC0 000B 0C 0001 0002 01 011100 FFC2 000B 08 0003 0004 01 011100 FFDA"));
    EXPECT_EQ(frames.GetSofRecords(), (std::vector<ExifImageInfo>{{4, 3, 8, 256}}));

    const Engine tags(Jpeg(TiffBuilder()
                               .Ifd(8, {{ImageWidth, 0}, {ImageLength, 9}, {IfdId::Exif, 60}})
                               .Ifd(60, {{PixelXDimension, 64}, {PixelYDimension, 48}})));
    // The zero width makes the first pair of tags useless, so the pair in the Exif directory
    // counts, and it wins over the 640 x 480 of the frame. The 24 bits are the frame's 3
    // components of 8.
    EXPECT_EQ(tags.GetImageInfo(), (ExifImageInfo{64, 48, 24, 0}));
}

TEST(ExifReading, FindsIptcBehindNamedEmptyAndOddResources) {
    // The first dataset belongs to record 1, so its X must not turn up as the description. The
    // last one claims 9 bytes and has one.
    const ByteVector datasets = Hex("1C0178 0001 58  1C0205 0001 4E  1C0219 0001 61  1C0219 0000  1C0219 0009 62");
    // The resources in front of 0404 are an empty one with the padded name AB, one of odd size
    // with its pad byte, and one of odd size without it. The size 1D is 29, the length of the
    // datasets.
    const ByteVector payload =
        Join({Raw("Editor\0"sv), Hex("3842494D 03ED 02 4142 00 00000000"), Hex("3842494D 03EE 0000 00000001 07 00"),
              Hex("3842494D 03EF 0000 00000001 07"), Hex("3842494D 0404 0000 0000001D"), datasets});
    const Engine exif(Jpeg(MakeJpegSegment(JpegMarker::App13, {}, payload)));
    EXPECT_FALSE(exif.IsEmpty());
    EXPECT_EQ(exif.GetTag(ImageDescription, IfdId::Primary, true).value().bytes, Raw("N"));
    // The empty keyword is dropped, and the cut one still gives its b.
    EXPECT_EQ(exif.GetTag(XpKeywords, IfdId::Primary, true).value().bytes, Raw("a;b"));
    // Without the third argument the IPTC values stay out of the answer.
    EXPECT_FALSE(exif.GetTag(XpKeywords, IfdId::Primary));
}

TEST(ExifReading, FindsTheBlockOfARawFileAnywhereNearItsStart) {
    const ByteVector block = TiffBuilder(std::endian::big).Ifd(8, {{Rating, 3}}).Take();
    // At 8190 the four header bytes lie across a multiple of 8192, and 70000 lies beyond the first
    // 65536 bytes.
    for (const size_t offset : {0, 512, 8190, 70000}) {
        const ByteVector file = Join({ByteVector(offset), block, ByteVector(65536 + 10 - block.size())});
        EXPECT_EQ(Engine(file, u"a.NEF").Int(Rating), 3) << offset;
    }
    // IIRO takes the place of the usual four header bytes, which Slice drops; the offset of the
    // directory behind them stays.
    EXPECT_EQ(Engine(Join({Raw("IIRO"), Slice(TiffBuilder().Ifd(8, {{Rating, 2}}).Take(), 4)}), u"a.orf").Int(Rating),
              2);
}

TEST(ExifReading, FindsAHeifItemByWideIdsInTheItemData) {
    const auto box = [](std::string_view type, Bytes body) {
        return ByteWriter().U32Be(8 + body.size()).Text(type).Put(body).Take();
    };
    const ByteVector block = TiffBuilder().Ifd(8, {{Orientation, 6}}).Take();
    const ByteVector iinf = Join({Hex("00000000 0001"), box("infe", Hex("03000000 00010002 0000 45786966 00"))});
    // The id 00010002 does not fit in 16 bits and would shrink to 2. The extent starts at 1, past
    // the stray EE in the item data, and its length 24 is 36: 4 for the offset field, 6 for the
    // signature and 26 for the block.
    const ByteVector iloc = Hex("02000000 8400 00000001  00010002 0001 0000 0001 0000000000000001 00000024");
    const ByteVector idat = Join({Hex("EE 00000006"), Raw(kExifSignature), block});
    const ByteVector file =
        box("meta", Join({Hex("00000000"), box("iinf", iinf), box("iloc", iloc), box("idat", idat)}));
    // The block stores 6, yet the engine answers 1 for this HEIF file. A block that was not found
    // would give -1.
    EXPECT_EQ(Engine(file, u"a.HEIC").Int(Orientation), 1);
}

TEST(Md5, GivesThePublishedDigestsHoweverTheMessageIsCut) {
    std::string digits;
    for (int i = 0; i < 8; ++i) digits += "1234567890";
    // The lengths are 0, 62, 56 and 80. MD5 pads with at least 9 bytes to a multiple of 64, so 56
    // is the shortest message that needs a second block.
    const std::pair<std::string, const char*> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {digits, "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [message, digest] : cases) {
        // These steps cut the message into single bytes and just below, at and just above one
        // 64-byte block.
        for (const size_t step : {1, 63, 64, 65}) {
            Md5Context context;
            for (size_t at = 0; at < message.size(); at += step) Md5Update(context, Slice(AsBytes(message), at, step));
            EXPECT_EQ(ToVector(Md5Final(context)), Hex(digest));
        }
    }
}

TEST(NativeDigests, HashTheListedValuesInTheirOrder) {
    CExifInfo exif;
    exif.SetString(Copyright, "c");
    exif.SetString(Software, "ab");
    exif.SetShort(Rating, 1);
    EXPECT_TRUE(TiffNativeDigest(exif).ends_with(u",315,33432;900150983CD24FB0D6963F7D28E17F72"));
    // After 42016 the list goes on with the GPS tags, whose numbers start again at 0.
    EXPECT_NE(ExifNativeDigest(exif).find(u",42016,0,2,"), std::u16string::npos);
}

}  // namespace
}  // namespace KvMetaData::Testing

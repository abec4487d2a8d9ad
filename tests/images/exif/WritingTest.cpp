/*
 * Edits and saves metadata in JPEG and TIFF files and checks the bytes that come out as well as
 * the tags. The usual path is to build a file, read it with an Engine, change it through the
 * setters, call SaveFile, and then look at File directly or through a second Engine, since a save
 * goes back into the stream the first was read from. Several tests pin data that no directory
 * describes to its old offset. Where a save would lose something, it has to fail and leave the
 * file as it was.
 */
#include "TiffBuilder.h"

namespace KvMetaData::Testing {
namespace {

using namespace ExifTag;
using namespace std::string_view_literals;

// The start marker takes 2 bytes, the segment's marker and length 4, and the Exif signature 6.
constexpr size_t kBlockStart = 12;  // of the first Exif block in a JPEG file
// Three little-endian rationals of 8 bytes: 47/1 degrees, 12/1 minutes, and seconds as a fraction
// over 100000000. The pattern is long enough to search for in a whole file.
const ByteVector kFarPosition = Hex("2F000000 01000000 0C000000 01000000 23F2DD98 00E1F505");

TEST(ExifWriting, SettersFollowTheDictionary) {
    CExifInfo exif;
    // With no tags, all that is left is the start marker and the scan marker, 2 bytes each.
    EXPECT_EQ(exif.GetSerializedSize().value().size, 4u);
    EXPECT_EQ(exif.GetTagInfo(ImageWidth), (ExifTagForm{IfdId::Primary, ExifType::SLong, 1}));
    EXPECT_EQ(exif.GetTagInfo(XResolution), (ExifTagForm{IfdId::Thumbnail, ExifType::SRational, 1}));
    EXPECT_FALSE(exif.SetTag(Xmp, IfdId::Primary, ExifType::Byte, Raw("x")));
    // Three bytes are not a whole number of shorts. The next call has a proper value but names the
    // wrong directory.
    EXPECT_FALSE(exif.SetTag(Rating, IfdId::Primary, ExifType::SShort, Hex("010203")));
    EXPECT_FALSE(exif.SetTag(Rating, IfdId::Exif, ExifType::SShort, Hex("0100")));
    EXPECT_FALSE(exif.SetString(DateTime, "2020:01:02 03:04:05"));
    EXPECT_FALSE(exif.SetLong(Orientation, 1));
    // BitsPerSample takes an array of three, as set further down, so a single short is refused.
    EXPECT_FALSE(exif.SetShort(BitsPerSample, 8));
    EXPECT_FALSE(exif.SetGps(-10, 'N', 1, 'E'));
    EXPECT_FALSE(exif.SetGps(10, 'X', 1, 'E'));
    EXPECT_FALSE(exif.SetThumbnail(ByteVector(65537)));
    // A segment's length field ends at 65535 and counts itself (2) and the XMP signature (29),
    // which leaves 65504 for the packet.
    EXPECT_FALSE(exif.SetXmp(ByteVector(65505)));
    EXPECT_FALSE(exif.SetTag(Make, IfdId::Primary, ExifType::Ascii, Raw("Acme")));
    // None of the refused calls may leave anything behind, not even an empty directory.
    EXPECT_TRUE(exif.IsEmpty());

    exif.AddOption(CExifInfo::kAllowUnknownTags);
    // The same call failed above; the option is what lets a tag outside the dictionary in.
    EXPECT_TRUE(exif.SetTag(Make, IfdId::Primary, ExifType::Ascii, Raw("Acme")));
    EXPECT_TRUE(exif.SetShortArray(BitsPerSample, {8, 8, 8}));
    EXPECT_TRUE(exif.SetRational(CompressedBitsPerPixel, {1, 3}));
    const auto target = MakeRef<TestStream>();
    CStream out(target.Get());
    ASSERT_TRUE(exif.WriteJpeg(out));
    // The length 5A is 90: 2 for itself, 6 for the signature and 82 for the block. The first
    // directory runs from 8 to 50, its three shorts follow at 32 (50), and the Exif directory at
    // 38 (56) has its rational at 4A (74). Acme fills the four-byte field exactly, so it needs no
    // offset and gets no terminator.
    EXPECT_EQ(out.ReadAt(0, 999), Hex("FFD8 FFE1 005A 457869660000 49492A00 08000000"
                                      "0300 0201 0800 03000000 32000000  0F01 0200 04000000 41636D65"
                                      "     6987 0400 01000000 38000000  00000000 080008000800"
                                      "0100 0291 0A00 01000000 4A000000  00000000 01000000 03000000 FFDA"));
    // The size announced covers the whole output of 96 bytes, markers included, and not just the
    // block.
    EXPECT_EQ(exif.GetSerializedSize().value().size, size_t(out.GetSize()));
}

TEST(ExifWriting, CoordinatesReadBackAlsoNearWholeMinutes) {
    // 2.5 is exactly 2 degrees 30 minutes, and 179.9999999 is 179 degrees 59 minutes 59.99964
    // seconds. Next to such limits, rounding one field without carrying into the next would miss
    // by a whole minute or degree.
    for (const double degrees : {0.0, 2.5, 2.5001, 48.8583, 179.9999999, 180.0}) {
        const ExifTagValue value{ExifType::Rational, DegreesToGpsRationals(degrees)};
        const auto field = [&](size_t index) { return GetTagRational(value, index).value().Quotient(); };
        EXPECT_NEAR(field(0) + field(1) / 60 + field(2) / 3600, degrees, 1e-9);
    }
}

TEST(ExifWriting, AMakerNoteKeepsItsOffsetAndByteOrder) {
    const ByteVector note = Noise(50);
    Engine exif(Jpeg(TiffBuilder(std::endian::big)
                         .Ifd(8, {{IfdId::Exif, 30}})
                         .Ifd(30, {{MakerNote, 48, ExifType::Undefined, 50}})
                         .Put(48, note)));
    // The first directory ends at 26 and the Exif one starts at 30, so the new entries cannot fit
    // in place. The writer has to put them elsewhere instead of pushing the note along.
    exif.SetGps(1, 'N', 2, 'E');
    exif.SetShortArray(BitsPerSample, {8, 8, 8});
    exif.SetShort(Rating, 3);
    ASSERT_TRUE(exif.SaveFile());

    const ByteVector file = exif.File();
    // The note's bytes are opaque and may hold numbers in the block's byte order, so the block
    // must stay big endian.
    EXPECT_TRUE(HasAt(file, kBlockStart, "MM"));
    EXPECT_TRUE(HasAt(file, kBlockStart + 48, AsText(note)));
    const Engine saved(file);
    // The last field is the offset in the block. It is compared too, because a maker note may hold
    // offsets of its own that a move would break.
    EXPECT_EQ(saved.GetTag(MakerNote, IfdId::Exif), (ExifTagValue{ExifType::Undefined, note, 48}));
    EXPECT_EQ(saved.Int(BitsPerSample), 8);
    EXPECT_EQ(saved.GetTag(GpsLongitude, IfdId::Gps), exif.GetTag(GpsLongitude, IfdId::Gps));
}

TEST(ExifWriting, OnlyOpaqueValuesKeepABlockBigEndian) {
    // Unicode text depends on the byte order of the block and cannot be turned around blindly, so
    // the block stays MM. ASCII text has no byte order, and the block is written as II.
    for (const auto& [code, order] : {std::pair("UNICODE\0"sv, "MM"), std::pair("ASCII\0\0\0"sv, "II")}) {
        Engine exif(
            Jpeg(TiffBuilder(std::endian::big).Ifd(8, {{UserComment, 40, ExifType::Undefined, 8}}).Put(40, Raw(code))));
        ASSERT_TRUE(exif.SaveFile());
        EXPECT_TRUE(HasAt(exif.File(), kBlockStart, order));
    }
}

TEST(ExifWriting, ATiffMakerNoteStaysInFrontOfOrBehindTheStrips) {
    // The strip takes 60 to 69 and the directory 100 to 142. The 30 bytes of the note therefore
    // lie in front of both when they start at 20, and behind both at 300.
    for (const uint32_t offset : {20, 300}) {
        Engine exif(
            TiffBuilder(std::endian::little, 100)
                .Ifd(100, {{StripOffsets, 60}, {StripByteCounts, 9}, {MakerNote, offset, ExifType::Undefined, 30}})
                .Put(offset, Noise(30))
                .Take());
        ASSERT_TRUE(exif.SaveFile());
        EXPECT_EQ(Engine(exif.File()).GetTag(MakerNote, IfdId::Primary),
                  (ExifTagValue{ExifType::Undefined, Noise(30), offset}));
    }
}

TEST(ExifWriting, ThumbnailsSurviveWhereverTheyWere) {
    // The thumbnail's two tags stand in the Exif directory itself, and there is no thumbnail
    // directory.
    const TiffBuilder inExifIfd = TiffBuilder()
                                      .Ifd(8, {{IfdId::Exif, 40}})
                                      .Ifd(40, {{JpegOffset, 200, ExifType::Short}, {JpegLength, 20}, {Flash, 1}})
                                      .Put(200, Noise(20));
    // The first directory and the Exif directory both link to the thumbnail's directory at 80.
    const TiffBuilder linkedTwice = TiffBuilder()
                                        .Ifd(8, {{IfdId::Exif, 40}}, 80)
                                        .Ifd(40, {{Flash, 1}}, 80)
                                        .Ifd(80, {{JpegOffset, 200}, {JpegLength, 20}})
                                        .Put(200, Noise(20));
    for (const TiffBuilder& block : {inExifIfd, linkedTwice, WithStripThumbnail(1)}) {
        Engine exif(Jpeg(block));
        ASSERT_TRUE(exif.SaveFile());
        const Engine saved(exif.File());
        EXPECT_EQ(ToVector(saved.GetThumbnail()), Noise(20));
        // Wherever the thumbnail came from, it is written to a directory of its own, the last one
        // below the first page.
        EXPECT_EQ(saved.Directories(IfdId::Primary)[0]->subIfds.back().id, IfdId::Thumbnail);
        EXPECT_EQ(saved.Int(Flash, IfdId::Exif), exif.Int(Flash, IfdId::Exif));
        // The thumbnail's tags must have left the Exif directory, or the old offset would lead to
        // whatever lies there now.
        EXPECT_EQ(saved.Int(JpegOffset, IfdId::Exif), -1);
    }
}

TEST(ExifWriting, ThumbnailsCanBeReplacedAddedCopiedAndRemoved) {
    // Saving this thumbnail as it is would be refused because of its two strips; replacing it
    // makes the file writable.
    Engine strips(Jpeg(WithStripThumbnail(2)));
    strips.SetThumbnail(Noise(7));
    ASSERT_TRUE(strips.SaveFile());
    EXPECT_EQ(ToVector(Engine(strips.File()).GetThumbnail()), Noise(7));
    // Compression described the old strips and must go with them.
    EXPECT_EQ(Engine(strips.File()).Int(Compression, IfdId::Thumbnail), -1);

    Engine bare(Jpeg());
    bare.SetThumbnail(Noise(9));
    ASSERT_TRUE(bare.SaveFile());
    Engine saved(bare.File());
    EXPECT_EQ(ToVector(saved.GetThumbnail()), Noise(9));

    CExifInfo copy;
    EXPECT_TRUE(copy.CopyFrom(saved));
    // No call here sets YCbCrPositioning, yet it is there once the thumbnail has been added.
    EXPECT_TRUE(copy.GetTag(YCbCrPositioning, IfdId::Primary));

    saved.SetThumbnail({});
    saved.RemoveTag(YCbCrPositioning);
    ASSERT_TRUE(saved.SaveFile());
    // With the thumbnail and that tag gone nothing is left to store, so the whole Exif segment
    // goes and the file is the bare picture again.
    EXPECT_EQ(saved.File(), Jpeg());
}

/// The block keeps the room of its thumbnail, and the byte in front of it, as the first save left them.
TEST(ExifWriting, ASecondSaveWithoutTheThumbnailChangesNothing) {
    // Artist fills 26 to 31, which leaves one byte free in front of the directory at 32. That
    // directory ends at 62, where the thumbnail begins.
    Engine exif(Jpeg(TiffBuilder()
                         .Ifd(8, {{Artist, 26, ExifType::Ascii, 5}}, 32)
                         .Put(26, Raw("Ann L"))
                         .Ifd(32, {{JpegOffset, 62}, {JpegLength, 20}})
                         .Put(62, Noise(20))));
    exif.SetThumbnail({});
    ASSERT_TRUE(exif.SaveFile());
    Engine saved(exif.File());
    ASSERT_TRUE(saved.SaveFile());
    // The second Engine starts from the shortened block, and its save must come to the same bytes.
    EXPECT_EQ(saved.File(), exif.File());
    EXPECT_EQ(saved.GetTag(Artist, IfdId::Primary).value().bytes, Raw("Ann L"));
}

TEST(ExifWriting, OnlyTheRealXmpSegmentIsReadAndReplaced) {
    // A comment segment that starts with the XMP signature: only its marker shows that it is not
    // XMP.
    const ByteVector comment = MakeJpegSegment(0xFE, kXmpSignature, Raw("a comment"));
    const auto file = [&](std::string_view packet) {
        return Jpeg(Join({comment, MakeJpegSegment(JpegMarker::App1, kXmpSignature, Raw(packet))}));
    };
    Engine exif(file("the old packet"));
    EXPECT_EQ(AsText(exif.GetXmp()), "the old packet");
    exif.SetXmp(Raw("new"));
    ASSERT_TRUE(exif.SaveFile());
    // Comparing whole files shows that the look-alike comment came through untouched as well.
    EXPECT_EQ(exif.File(), file("new"));
    // The same object does not save twice. To save again, a test reads the written file with a new
    // Engine.
    EXPECT_FALSE(exif.SaveFile());
}

TEST(ExifWriting, TheMultiPictureIndexFollowsItsPictures) {
    Engine exif(Jpeg(MpfSegment({{1000, 0}, {50, 990}, {60, 1040}})));
    // That is 2 + 2 + 6 for marker, length and signature, 8 for the TIFF header and 18 for a
    // directory with one entry.
    exif.SetShort(Rating, 1);     // 36 bytes in front of the index
    // That is 2 + 2 for marker and length, 29 for the signature and 7 for the packet.
    exif.SetXmp(Raw("1234567"));  // 40 behind it
    ASSERT_TRUE(exif.SaveFile());
    // The first picture grows by both segments, 1000 + 36 + 40 = 1076. The offsets count from
    // inside the index, which moved by 36 itself, so only the 40 bytes behind it are added: 990
    // becomes 1030.
    EXPECT_TRUE(HasAt(exif.File(), 2 + 36, AsText(MpfSegment({{1076, 0}, {50, 1030}, {60, 1080}}))));
}

/// A position, a private directory of a maker's own tag, and a maker note whose preview lies past its count.
TiffBuilder WithUnknownData() {
    // The entry is a plain Long with the value 200. Nothing in it tells the writer that 40 bytes
    // at that offset belong to it.
    constexpr uint16_t kPrivateIfd = 33424;
    return TiffBuilder()
        .Ifd(8, {{Rating, 1, ExifType::Short},
                 {StripOffsets, 400},
                 {StripByteCounts, 16},
                 {kPrivateIfd, 200},
                 {IfdId::Exif, 88},
                 {IfdId::Gps, 108}})
        .Ifd(88, {{MakerNote, 300, ExifType::Undefined, 8}})
        .Ifd(108, {{GpsLatitude, 128, ExifType::Rational, 3}})
        .Put(128, kFarPosition)
        .Put(200, Noise(40))
        .Put(300, Join({Raw("Nikon\0\2\0"sv), Noise(20)}))
        .Put(400, Noise(16));
}

TEST(ExifWriting, KeepsInPlaceWhatNoDirectoryClaimsAndNothingThatWasRemoved) {
    for (const auto& [file, blockStart] :
         {std::pair(Jpeg(WithUnknownData()), kBlockStart), std::pair(WithUnknownData().Take(), size_t(0))}) {
        Engine exif(file);
        // The entry goes, and its 24 bytes at 128 must go too. They are known to belong to a
        // removed tag, unlike the unclaimed bytes, which stay.
        exif.RemoveTag(GpsLatitude);
        exif.SetShort(Rating, 3);
        exif.SetString(Artist, "Ann Lee");
        ASSERT_TRUE(exif.SaveFile()) << blockStart;

        const ByteVector written = exif.File();
        // These are the private directory, the start of the maker note and the image data, each at
        // its old offset.
        for (const size_t offset : {200, 300, 400})
            EXPECT_TRUE(HasAt(written, blockStart + offset, AsText(Slice(file, blockStart + offset, 16)))) << offset;
        // The note's count covers 8 bytes, so the 20 behind them belong to no entry and still have
        // to stay.
        EXPECT_TRUE(HasAt(written, blockStart + 308, AsText(Noise(20))));
        // The search covers the whole file, so a copy left behind at some other offset would be
        // found too.
        EXPECT_EQ(AsText(written).find(AsText(kFarPosition)), std::string_view::npos);
        Engine saved(written);
        EXPECT_EQ(saved.Int(Rating), 3);
        EXPECT_EQ(saved.Int(33424), 200);
        EXPECT_EQ(saved.GetTag(MakerNote, IfdId::Exif), exif.GetTag(MakerNote, IfdId::Exif));
        EXPECT_EQ(saved.GetTag(Artist, IfdId::Primary).value().bytes, Raw("Ann Lee"));

        ASSERT_TRUE(saved.SaveFile());
        // A save without edits must settle: reading what was written and saving it gives the same
        // bytes.
        EXPECT_EQ(saved.File(), written);
    }
}

/// A maker note whose own directory lies past its count and holds only zeros, as some cameras write it: the zeros
/// lie in front of the thumbnail's directory, which the block's next link leads to.
TiffBuilder WithZerosPastTheMakerNote() {
    // The pieces touch: the Exif directory ends at 44, the note at 64, the six zeros at 70 and the
    // thumbnail's directory at 100. Six zeros are a complete empty directory, a count of 0 and a
    // link of 0, and look just like padding.
    return TiffBuilder()
        .Ifd(8, {{IfdId::Exif, 26}}, 70)
        .Ifd(26, {{MakerNote, 44, ExifType::Undefined, 20}})
        .Put(44, Noise(20))
        .Put(64, ByteVector(6))
        .Ifd(70, {{JpegOffset, 100}, {JpegLength, 20}})
        .Put(100, Noise(20, 2));
}

TEST(ExifWriting, ZerosInFrontOfAnythingOfTheBlockStayWhereTheyAre) {
    using Edit = void (*)(CExifInfo&);
    // One edit makes the block need more room and the other less, since both could tempt the
    // writer to use the zeros. The same edit runs twice for each file, so it must give the same
    // result when repeated.
    const struct {
        const char* name;
        Edit edit;
    } edits[] = {
        {"grown",
         [](CExifInfo& exif) {
             exif.SetShort(Rating, 3);
             exif.SetString(Artist, "Ann Lee");
             exif.SetGps(1, 'N', 2, 'E');
         }},
        {"without its thumbnail", [](CExifInfo& exif) { exif.SetThumbnail({}); }},
    };
    const ByteVector file = Jpeg(WithZerosPastTheMakerNote());
    // The length field lies at 4, behind the start marker and the segment's own marker.
    const auto segmentLength = [](Bytes jpeg) { return LoadBe<uint16_t>(jpeg, 4); };
    for (const auto& [name, edit] : edits) {
        Engine exif(file);
        edit(exif);
        ASSERT_TRUE(exif.SaveFile()) << name;

        const ByteVector written = exif.File();
        EXPECT_TRUE(HasAt(written, kBlockStart + 44, AsText(Join({Noise(20), ByteVector(6)})))) << name;
        // The segment may grow but not shrink, even when the thumbnail at its end is taken out.
        EXPECT_GE(segmentLength(written), segmentLength(file)) << name;
        Engine saved(written);
        EXPECT_EQ(saved.GetTag(MakerNote, IfdId::Exif), exif.GetTag(MakerNote, IfdId::Exif)) << name;
        EXPECT_EQ(saved.GetThumbnail().size(), exif.GetThumbnail().size()) << name;
        EXPECT_EQ(saved.Int(Rating), exif.Int(Rating)) << name;
        edit(saved);
        ASSERT_TRUE(saved.SaveFile()) << name;
        // Setting the same values again and saving must not let the block grow a second time.
        EXPECT_EQ(saved.File(), written) << name;
    }
}

/// The zeros behind everything pad the block: new values take them, and the block keeps its size.
TEST(ExifWriting, OnlyZerosBehindEverythingPadTheBlock) {
    // The directory ends at 26, and the 100 zeros behind it are the last bytes of the block. A new
    // entry of 12 bytes and the name fit in there.
    const ByteVector file = Jpeg(TiffBuilder().Ifd(8, {{Rating, 1}}).Put(26, ByteVector(100)));
    Engine exif(file);
    exif.SetString(Artist, "Ann Lee");
    ASSERT_TRUE(exif.SaveFile());
    EXPECT_EQ(exif.File().size(), file.size());
    EXPECT_EQ(Engine(exif.File()).GetTag(Artist, IfdId::Primary).value().bytes, Raw("Ann Lee"));
}

/// A private directory last in the block ends in zeros, its name's terminator and its empty link, which are its own.
TEST(ExifWriting, KeepsTheZerosThatEndAPrivateDirectoryLastInTheBlock) {
    constexpr uint32_t kName = 0x4241;  // "AB" and its terminator, in the entry
    // The private directory runs from 40 to 70, which is 2 + 24 + 4 bytes. Its last value is a
    // short in a four-byte field, so the zeros at the end start before the link does.
    const ByteVector file = Jpeg(
        TiffBuilder().Ifd(8, {{33424, 40}}).Ifd(40, {{1001, kName, ExifType::Ascii, 3}, {1003, 12, ExifType::Short}}));
    Engine exif(file);
    exif.SetString(Artist, "Ann Lee");
    ASSERT_TRUE(exif.SaveFile());
    // All 30 bytes are compared, so a writer that took the last zeros for padding would be caught
    // here.
    EXPECT_TRUE(HasAt(exif.File(), kBlockStart + 40, AsText(Slice(file, kBlockStart + 40, 30))));
    EXPECT_EQ(Engine(exif.File()).GetTag(Artist, IfdId::Primary).value().bytes, Raw("Ann Lee"));
}

/// The sub-images' directories are not read, so what they hold stays in place, a value shared with IFD0 included.
TEST(ExifWriting, TiffSubImagesStayWhereTheyAre) {
    const std::vector<TiffBuilder::Entry> subImage = {
        {ImageWidth, 2}, {BitsPerSample, 200, ExifType::Short, 3}, {StripOffsets, 360}, {StripByteCounts, 4}};
    // One offset fits in the entry itself, so the first list leads straight to 300. Two do not
    // fit, so the second leads to 380, where 2C01 and A401 stand for 300 and 420.
    const std::vector<TiffBuilder::Entry> lists = {{SubImages, 300}, {SubImages, 380, ExifType(kIfdTypeCode), 2}};
    for (const TiffBuilder::Entry& list : lists) {
        // The first page and the sub-image at 300 both take their BitsPerSample from offset 200.
        // Moving the page's copy must not free those bytes.
        const ByteVector file = Page({{BitsPerSample, 200, ExifType::Short, 3}, list})
                                    .Put(200, Hex("0800 0800 0800"))
                                    .Ifd(300, subImage)
                                    .Put(360, Noise(4))
                                    .Put(380, Hex("2C010000 A4010000"))
                                    .Ifd(420, {{ImageWidth, 1}})
                                    .Take();
        Engine exif(file);
        exif.SetString(Artist, "Ann Lee");
        ASSERT_TRUE(exif.SaveFile()) << list.count;

        const ByteVector written = exif.File();
        // The 64 bytes from 300 cover the sub-image's directory, which ends at 354, and its strip
        // at 360 to 364. The directory at 420 is checked for both lists, although the first does
        // not lead to it.
        for (const auto& [offset, size] : {std::pair(200, 6), std::pair(300, 64), std::pair(420, 18)})
            EXPECT_TRUE(HasAt(written, offset, AsText(Slice(file, offset, size)))) << offset << ' ' << list.count;
        const Engine saved(written);
        EXPECT_EQ(saved.GetTag(SubImages, IfdId::Primary), exif.GetTag(SubImages, IfdId::Primary));
        // The list reads as Long even where the file stored it with the directory type.
        EXPECT_EQ(saved.GetTag(SubImages, IfdId::Primary).value().type, ExifType::Long);
        EXPECT_EQ(saved.GetTag(Artist, IfdId::Primary).value().bytes, Raw("Ann Lee"));
        EXPECT_EQ(saved.GetTag(BitsPerSample, IfdId::Primary), exif.GetTag(BitsPerSample, IfdId::Primary));
    }
}

TEST(ExifWriting, TiffDirectoriesFillTheirOldRoomOrFollowTheImageData) {
    Engine same(Page().Take());
    ASSERT_TRUE(same.SaveFile());
    // Without an edit the directory fits its old room exactly, and the file comes back byte for
    // byte.
    EXPECT_EQ(same.File(), Page().Take());

    Engine grown(Page().Take());
    grown.SetString(Artist, "Ann Lee");
    ASSERT_TRUE(grown.SaveFile());
    const ByteVector file = grown.File();
    // The header still points to 64, which is 100, and the strip at 8 has not moved.
    EXPECT_TRUE(StartsWith(file, AsText(Join({Hex("49492A00 64000000"), Noise(10)}))));
    // The serialized size includes the 8-byte header, which lies at the start of the file, so only
    // the rest counts from offset 100 on.
    EXPECT_EQ(file.size(), 100 + grown.GetSerializedSize().value().size - kTiffHeaderSize);
    EXPECT_EQ(Engine(file).Int(ImageWidth), 5);
}

TEST(ExifWriting, OnlyAJpegSegmentBoundsTheXmpPacket) {
    const ByteVector packet = Noise(200 * 1000);
    Engine tiff(Page().Take());
    // In a TIFF the packet is an ordinary tag value with a 32-bit count, so 200000 bytes are
    // allowed. The limit depends on the kind of file that was read.
    ASSERT_TRUE(tiff.SetXmp(packet));
    ASSERT_TRUE(tiff.SaveFile());
    const Engine written(tiff.File());
    EXPECT_EQ(ToVector(written.GetXmp()), packet);

    Engine jpeg(Jpeg());
    EXPECT_TRUE(jpeg.SetXmp(ByteVector(65504)));
    EXPECT_FALSE(jpeg.SetXmp(ByteVector(65505)));
}

TEST(ExifWriting, ATiffPacketKeepsItsType) {
    for (const ExifType type : {ExifType::Byte, ExifType::Undefined}) {
        // The packet grows from 3 to 10 bytes, so it needs a new count and perhaps a new place,
        // but its type code must come through unchanged.
        Engine tiff(Page({{Xmp, 200, type, 3}}).Put(200, Raw("old")).Take());
        ASSERT_TRUE(tiff.SetXmp(Raw("new packet")));
        ASSERT_TRUE(tiff.SaveFile());
        const auto written = Engine(tiff.File()).GetTag(Xmp, IfdId::Primary);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->type, type);
        EXPECT_EQ(written->bytes, Raw("new packet"));
    }
}

TEST(ExifWriting, RefusesToLoseWhatItDoesNotUnderstand) {
    // Each file can be read but not rewritten without loss. For "no room", the block has 65516 of
    // the 65527 bytes a segment can give it, and the 11 left are too few for another entry of 12.
    // For "page without strips", the link of the page's directory lies at 100 + 2 + 48 = 150 and
    // is set to C8, which is 200.
    const std::map<std::string, ByteVector> files = {
        {"unknown type", Jpeg(TiffBuilder().Ifd(8, {{Rating, 1}, {Make, 1, ExifType(14)}}))},
        {"cut directory", Jpeg(TiffBuilder().Ifd(8, {{IfdId::Exif, 30}}).Put(30, Hex("0900 0000")))},
        {"repeated pointer", Jpeg(TiffBuilder()
                                      .Ifd(8, {{IfdId::Exif, 40}, {IfdId::Exif, 60}})
                                      .Ifd(40, {{Flash, 1}})
                                      .Ifd(60, {{ColorSpace, 1}}))},
        {"marker without prefix", Jpeg(Hex("E0 0003 00"))},
        {"end before the scan", Jpeg(Hex("FFE0 0003 00 FFD9"))},
        {"thumbnail in two strips", Jpeg(WithStripThumbnail(2))},
        {"no room", Jpeg(TiffBuilder().Ifd(8, {{MakerNote, 26, ExifType::Undefined, 65490}}).Put(26, Noise(65490)))},
        {"no room beside unknown data", Jpeg(TiffBuilder().Ifd(8, {{Rating, 1}}).Put(26, Noise(65480)))},
        {"tiles", Page({{TileOffsets, 8}}).Take()},
        {"embedded JPEG", Page({{JpegOffset, 8}}).Take()},
        {"unknown type in a TIFF", Page({{Make, 1, ExifType(14)}}).Take()},
        {"strip beyond the end", Page({}, 5000).Take()},
        {"page without strips", Page().Put(150, Hex("C8000000")).Ifd(200, {{ImageWidth, 1}}).Take()},
    };
    for (const auto& [name, file] : files) {
        Engine exif(file);
        // Reading must succeed, so that the refusal below comes from the save and not from a file
        // that was never accepted.
        EXPECT_TRUE(exif.wasRead) << name;
        exif.SetShort(RatingPercent, 1);
        EXPECT_FALSE(exif.SaveFile()) << name;
        // A refused save must not have written anything, not even a part.
        EXPECT_EQ(exif.File(), file) << name;
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

/*
 * Extracts photo metadata, edits it, writes it back and checks both the values and the bytes that
 * result. Extract yields an Extracted, whose Set and Remove change only the values; Write then
 * applies them to the file passed with them, and a second Extract or an Engine shows what arrived
 * there. Engine also prepares input: SetTag, SetShort and SetXmp plant content, SaveFile must
 * follow, and File then hands out the bytes. Other photos come from samples on disk or are laid
 * out by TiffBuilder.
 */
#include "TiffBuilder.h"
#include "images/Factories.h"
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/Packets.h"
#include "platform/SystemError.h"
#include "platform/Time.h"

namespace KvMetaData::Testing {
namespace {

using namespace ExifTag;
using namespace std::string_view_literals;

// Names one factory, so that a result under test comes from it and not from another one that knows
// the same property.
const How kAlone{.factory = CreateMetaDataFactoryExif, .mimeType = u"image/jpeg"};

// Returns the values of the given bytes with a fixed set of edits; the bytes stay as they are
// until a test passes both to Write. Each coordinate is set together with its letter, since one
// without the other is not stored. Calling it on a file that already has these edits must lead to
// the same file again, which WritesWhatChangedAndKeepsTheRest relies on.
Extracted Edited(Bytes bytes) {
    const Extracted values = Extract(bytes);
    values.Set(Property::Title, u"Néw");
    values.Set(Property::Rating, 5.0);
    values.Set(Property::Exif::GPSLatitude, 48.75);
    values.Set(Property::Exif::GPSLatitudeRef, u"N");
    values.Set(Property::Exif::GPSLongitude, 2.5);
    values.Set(Property::Exif::GPSLongitudeRef, u"W");
    values.Set(Property::Exif::DateTimeOriginal, FILETIME{0xD53E8000, 0x019DB1DE});
    return values;
}

TEST(ExifFactory, DescribesRealFiles) {
    const Extracted jpeg = Extract(DataFile("exif/photo.jpg"));
    EXPECT_TRUE(Holds(jpeg, {{"ContainerFormat", "JPEG"},
                             {"Title", "Harbour"},
                             {"Rating", "4"},
                             {"CameraManufacturer", "Acme"},
                             {"Exif.Artist", "Bo Ek"},
                             {"HeadwordList", "sea;boat"},
                             {"PictureOrientation", "90"},
                             {"Exif.DateTimeOriginal", "2020-01-02 03:04:05"},
                             {"ExposureTime", "0.004"},
                             {"FlashUsed", "TRUE"},
                             {"Exif.GPSLatitude", "33.5"},
                             {"Exif.GPSLatitudeRef", "S"}}));
    EXPECT_EQ(jpeg.Get(Property::Exif::ThumbnailFile), DataFile("exif/thumb.jpg"));
    // The digest is bookkeeping within the packet and must not surface as a property.
    EXPECT_FALSE(jpeg.Has(u"Internal.MetaData.TiffNativeDigest"));
    EXPECT_TRUE(Holds(jpeg.Stream(0), {{"StreamFormat", "JPEG"}, {"Resolution", "24 x 16"}, {"ColorDepth", "24"}}));

    const Extracted tiff = Extract(DataFile("exif/pages.tif"));
    EXPECT_TRUE(Holds(tiff, {{"ContainerFormat", "TIFF"}, {"Exif.Artist", "Ann Lee"}}));
    EXPECT_TRUE(Holds(tiff.Stream(0), {{"Resolution", "6 x 4"}, {"ColorDepth", "8"}}));
    EXPECT_TRUE(Holds(tiff.Stream(1), {{"Resolution", "8 x 2"}, {"NumberOfIndexedColorsUsed", "2"}}));

    ByteVector heic = DataFile("exif/photo.heic");
    const Extracted values = Extract(heic, {.name = u"photo.heic"});
    EXPECT_TRUE(Holds(values, {{"ContainerFormat", "HEIC"}, {"ISO12232Speed", "200"}, {"PictureOrientation", "0"}}));
    // HEIC can be read here but not written, so with this factory alone the write has to fail.
    EXPECT_EQ(Write(heic, values, kAlone), E_FAIL);
}

TEST(ExifFactory, ConvertsValues) {
    // One tag as stored in a file, and the facts expected from it. The facts may name several
    // properties, since one tag can feed more than one, as Flash does.
    struct Case {
        uint16_t ifd;
        uint16_t tag;
        ExifType type;
        ByteVector bytes;
        Facts facts;
    };
    using enum ExifType;
    // Numbers are little-endian: flash 1000 is 16, whose lowest bit is clear, so the flash did not
    // fire. Orientation 9 lies outside 1 to 8 and gives -1. 00000080 over 00000040 is 2 unsigned
    // but -2 signed. A zero denominator gives no value, while 0/10 is a plain 0. A date needs its
    // 19 characters; a lacking terminator or trailing blanks and zeros do no harm, but dashes in
    // the date or text after the terminator do. UNICODE text of a single byte is half a character
    // and is not decoded.
    const Case cases[] = {
        {IfdId::Exif, Flash, Short, Hex("1000"), {{"FlashUsed", "FALSE"}, {"Exif.FlashUsed", "16"}}},
        {IfdId::Exif, Orientation, Short, Hex("0900"), {{"PictureOrientation", "-1"}}},
        {IfdId::Primary, IsoSpeedRatings, Short, Hex("2000"), {{"ISO12232Speed", "32"}}},
        {IfdId::Exif, ExposureBiasValue, SRational, Hex("FFFFFFFF 02000000"), {{"ExposureBias", "-0.5"}}},
        {IfdId::Primary, DateTime, Ascii, Raw("2020: 1: 2   :  :  \0"sv), {{"Exif.DateTime", kAbsent}}},
        {IfdId::Primary, DateTime, Ascii, Raw("2004:09:04 19:5\0\0\0\0\0\0"sv), {{"Exif.DateTime", kAbsent}}},
        {IfdId::Primary, DateTime, Ascii, Raw("2004-09-04 19:52:06\0"sv), {{"Exif.DateTime", kAbsent}}},
        {IfdId::Exif,
         DateTimeOriginal,
         Ascii,
         Raw("2004:09:04T19:52:06\0"sv),
         {{"Exif.DateTimeOriginal", "2004-09-04 19:52:06"}}},
        {IfdId::Primary, DateTime, Ascii, Raw("0000:00:00 00:00:00\0"sv), {{"Exif.DateTime", kAbsent}}},
        {IfdId::Exif,
         DateTimeOriginal,
         Ascii,
         Raw("2005:08:13 09:47:23"sv),
         {{"Exif.DateTimeOriginal", "2005-08-13 09:47:23"}}},
        {IfdId::Exif, DateTimeOriginal, Ascii, Raw("2005:08:13 09:47:2\0"sv), {{"Exif.DateTimeOriginal", kAbsent}}},
        {IfdId::Exif,
         DateTimeOriginal,
         Ascii,
         Raw("2004:09:04 19:52:06\0\0"sv),
         {{"Exif.DateTimeOriginal", "2004-09-04 19:52:06"}}},
        {IfdId::Primary,
         DateTime,
         Ascii,
         Raw("2004:09:04 19:52:06    \0"sv),
         {{"Exif.DateTime", "2004-09-04 19:52:06"}}},
        {IfdId::Primary, DateTime, Ascii, Raw("2004:09:04 19:52:06\0x"sv), {{"Exif.DateTime", kAbsent}}},
        {IfdId::Exif, FocalLength, Rational, Hex("00000080 00000040"), {{"FocalLength", "2"}}},
        {IfdId::Exif, ExposureBiasValue, SRational, Hex("00000080 00000040"), {{"ExposureBias", "-2"}}},
        {IfdId::Exif, FNumber, Rational, Hex("00000000 00000000"), {{"Exif.FNumber", kAbsent}}},
        {IfdId::Exif, ExposureTime, Rational, Hex("01000000 00000000"), {{"ExposureTime", kAbsent}}},
        {IfdId::Exif, FNumber, Rational, Hex("00000000 0A000000"), {{"Exif.FNumber", "0"}}},
        {IfdId::Gps, GpsAltitude, Rational, Hex("00000090 00000004"), {{"Exif.GPSAltitude", "36"}}},
        {IfdId::Primary, DocumentName, Ascii, Raw("Caf\xE9"), {{"Title", "Café"}}},
        {IfdId::Gps, GpsAltitude, Rational, Hex("01000000 00000000"), {{"Exif.GPSAltitude", kAbsent}}},
        {IfdId::Gps, GpsProcessingMethod, Undefined, Raw("ASCII\0\0\0GPS"sv), {{"Exif.GPSProcessingMethod", "GPS"}}},
        {IfdId::Gps, GpsProcessingMethod, Undefined, Raw("UNICODE\0G\0"sv), {{"Exif.GPSProcessingMethod", "G"}}},
        {IfdId::Gps, GpsProcessingMethod, Undefined, Raw("UNICODE\0G"sv), {{"Exif.GPSProcessingMethod", "Undefined"}}},
    };
    for (const Case& c : cases) {
        Engine exif(Jpeg());
        // Set before SetTag, because the table puts tags into directories where they are not
        // usual, such as Orientation into the Exif one.
        exif.AddOption(CExifInfo::kAllowUnknownTags);
        // A tag that was not stored would let the rows that expect an absent value pass for the
        // wrong reason, so the test stops here.
        ASSERT_TRUE(exif.SetTag(c.tag, c.ifd, c.type, c.bytes) && exif.SaveFile());
        EXPECT_TRUE(Holds(Extract(exif.File(), kAlone), c.facts));
    }
}

/// 48/1 30/1 0/1, unless the parts are given.
ByteVector GpsDegrees(const char* parts = "30000000 01000000 1E000000 01000000 00000000 01000000") {
    // Three fractions for degrees, minutes and seconds; the default is 48 + 30/60 + 0 = 48.5.
    return Hex(parts);
}

ByteVector WithPosition(std::string_view direction, Bytes degrees, uint16_t axis = GpsLatitude) {
    Engine exif(Jpeg());
    exif.AddOption(CExifInfo::kAllowUnknownTags);
    // The tag of the letter has the number just below that of its degrees, so the axis gives both.
    // An empty direction leaves the letter out of the file.
    if (!direction.empty()) exif.SetTag(axis - 1, IfdId::Gps, ExifType::Ascii, AsBytes(direction));
    exif.SetTag(axis, IfdId::Gps, ExifType::Rational, degrees);
    // An ASSERT would return without a value, which a function with a result does not allow.
    EXPECT_TRUE(exif.SaveFile());
    return exif.File();
}

TEST(ExifFactory, PublishesOnlyWholePositions) {
    struct Case {
        std::string_view direction;
        ByteVector degrees;
        uint16_t axis;
        Facts facts;
    };
    // A position counts only if the letter fits the axis and the fractions can be computed.
    // Minutes of 51/0 spoil the whole, and so does E on a latitude. In the row with 48.51 the
    // seconds are 36, from two large numbers, and 48 + 30/60 + 36/3600 = 48.51.
    const Case cases[] = {
        {"S\0"sv, GpsDegrees(), GpsLatitude, {{"Exif.GPSLatitude", "48.5"}, {"Exif.GPSLatitudeRef", "S"}}},
        {"W\0"sv, GpsDegrees(), GpsLongitude, {{"Exif.GPSLongitude", "48.5"}, {"Exif.GPSLongitudeRef", "W"}}},
        {"N\0"sv,
         GpsDegrees("00000000 00000000 00000000 00000000 00000000 00000000"),
         GpsLatitude,
         {{"Exif.GPSLatitude", kAbsent}, {"Exif.GPSLatitudeRef", kAbsent}}},
        {"N\0"sv,
         GpsDegrees("30000000 01000000 33000000 00000000 00000000 01000000"),
         GpsLatitude,
         {{"Exif.GPSLatitude", kAbsent}}},
        {"", GpsDegrees(), GpsLatitude, {{"Exif.GPSLatitude", kAbsent}}},
        {"N\0"sv,
         GpsDegrees("30000000 01000000 1E000000 01000000 00000090 00000004"),
         GpsLatitude,
         {{"Exif.GPSLatitude", "48.51"}}},
        {"E\0"sv, GpsDegrees(), GpsLatitude, {{"Exif.GPSLatitude", kAbsent}, {"Exif.GPSLatitudeRef", kAbsent}}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Holds(Extract(WithPosition(c.direction, c.degrees, c.axis), kAlone), c.facts));

    // The tags' letter goes with the tags' degrees, whatever the packet says.
    Engine mixed(WithPosition("S\0"sv, GpsDegrees()));
    // The packet holds 10 degrees north, so a reader that mixed the sources would report 48.5 with
    // N, a place that neither of them names.
    ASSERT_TRUE(mixed.SetXmp(Packet("exif:GPSLatitude='10,0,0N'")) && mixed.SaveFile());
    EXPECT_TRUE(Holds(Extract(mixed.File(), kAlone), {{"Exif.GPSLatitude", "48.5"}, {"Exif.GPSLatitudeRef", "S"}}));
}

TEST(ExifFactory, RewritesOnlyTheHalfOfAPositionThatChanged) {
    // Degrees of 1/0 cannot be read, so this position does not appear among the values. The write
    // must not take that absence for a removal.
    const ByteVector noFix = GpsDegrees("01000000 00000000 00000000 00000000 00000000 00000000");
    for (const ByteVector& photo : {WithPosition("E\0"sv, GpsDegrees(), GpsLongitude), WithPosition("N\0"sv, noFix)}) {
        ByteVector file = photo;
        const Extracted values = Extract(file, kAlone);
        values.Set(Property::Rating, 1.0);
        ASSERT_TRUE(SUCCEEDED(Write(file, values, kAlone)));
        const Engine saved(file);
        // Compares tags that the photo lacks as well, so a write that adds one of them is noticed.
        for (const uint16_t tag : {GpsLatitudeRef, GpsLatitude, GpsLongitudeRef, GpsLongitude})
            EXPECT_EQ(saved.GetTag(tag, IfdId::Gps), Engine(photo).GetTag(tag, IfdId::Gps)) << tag;
        // Only the rating was changed, so no position may be copied into the packet either.
        EXPECT_FALSE(Mentions(saved.GetXmp(), "GPS"));
    }

    ByteVector file =
        WithPosition("E\0"sv, GpsDegrees("0A000000 01000000 1F000000 01000000 C1000000 0A000000"), GpsLongitude);
    Extracted values = Extract(file, kAlone);
    // Only the latitude is new. The longitude of 10 degrees, 31 minutes and 193/10 seconds has to
    // keep its very fractions, which a round trip through a decimal number need not give back;
    // hence the comparison of bytes below.
    values.Set(Property::Exif::GPSLatitude, 1.5);
    // The lower-case letter is stored as a capital S.
    values.Set(Property::Exif::GPSLatitudeRef, u"s");
    ASSERT_TRUE(SUCCEEDED(Write(file, values, kAlone)));
    EXPECT_TRUE(Holds(Extract(file, kAlone), {{"Exif.GPSLatitude", "1.5"}, {"Exif.GPSLatitudeRef", "S"}}));
    EXPECT_TRUE(Equal(Engine(file).GetTag(GpsLongitude, IfdId::Gps)->bytes,
                      GpsDegrees("0A000000 01000000 1F000000 01000000 C1000000 0A000000")));

    values = Extract(file, kAlone);
    // Without its letter the longitude is no longer a place, so its degrees must leave the file
    // too, while the latitude stays.
    values.Remove(Property::Exif::GPSLongitudeRef);
    ASSERT_TRUE(SUCCEEDED(Write(file, values, kAlone)));
    EXPECT_TRUE(Holds(Extract(file, kAlone), {{"Exif.GPSLatitude", "1.5"}, {"Exif.GPSLongitude", kAbsent}}));
    EXPECT_FALSE(Engine(file).GetTag(GpsLongitude, IfdId::Gps));
}

TEST(ExifFactory, LeavesUnhandledWhatNoWriterCouldStore) {
    ByteVector file = Jpeg();
    const Extracted values = Extract(file);
    values.Set(Property::Title, u"Pier");
    values.Set(Property::Exif::GPSLatitude, 10.25);  // no side, so no place
    values.Set(Property::Exif::GPSLongitude, 20.5);
    values.Set(Property::Exif::ThumbnailFile, Raw("not a picture"));
    // Write succeeds although three of the values cannot be stored. The access state of each
    // property is what tells a caller which ones were left behind.
    ASSERT_EQ(Write(file, values), S_OK);
    EXPECT_EQ(values.AccessState(Property::Title), kAccessHandled);
    for (const char16_t* name :
         {Property::Exif::GPSLatitude.name, Property::Exif::GPSLongitude.name, Property::Exif::ThumbnailFile.name})
        EXPECT_EQ(values.AccessState(name), kAccessUnhandled) << ToUtf8(name);
    EXPECT_TRUE(
        Holds(Extract(file), {{"Title", "Pier"}, {"Exif.GPSLatitude", kAbsent}, {"Exif.ThumbnailFile", kAbsent}}));
}

/// As cameras write them: a small preview in IFD0, and in sub-images a larger preview and the picture itself.
ByteVector CameraRaw(std::endian order, uint32_t primaryKind, ExifType pointer) {
    using enum ExifType;
    TiffBuilder raw(order);
    // The directories are at 8, 100 and 140. With Long, the entry announces two offsets, which do
    // not fit into its four bytes, so it holds 200, the place of the list. With the other type
    // there is a single offset, and the entry holds 100 itself.
    raw.Ifd(8, {{NewSubfileType, primaryKind},
                {ImageWidth, 160, Short},
                {ImageLength, 106, Short},
                {SubImages, pointer == Long ? 200u : 100u, pointer, pointer == Long ? 2u : 1u}});
    raw.Ifd(100, {{NewSubfileType, 0}, {ImageWidth, 6016}, {ImageLength, 4016}});
    raw.Ifd(140, {{NewSubfileType, 1}, {ImageWidth, 1620}, {ImageLength, 1080}});
    // The list names 140 before 100, so the preview comes first and a reader that takes the first
    // sub-image gets the wrong size. The offsets must follow the byte order of the file.
    return raw.Put(200, order == std::endian::big ? Hex("0000008C 00000064") : Hex("8C000000 64000000")).Take();
}

TEST(ExifFactory, SizesACameraRawFileByItsPictureAndNotItsPreview) {
    const How how{.factory = CreateMetaDataFactoryExif, .mimeType = u"image/raw", .name = u"shot.NEF"};
    // The pairs cover both byte orders as well as both ways of pointing to a sub-image: through a
    // list and directly.
    for (const auto& [order, pointer] :
         {std::pair(std::endian::little, ExifType::Long), std::pair(std::endian::big, ExifType(13))}) {
        const Extracted values = Extract(CameraRaw(order, 1, pointer), how);
        // The tags of the first directory are still published as they are, at 160 x 106. Only the
        // stream takes its size from the picture, and the previews get no streams of their own.
        EXPECT_TRUE(Holds(values, {{"Exif.ImageWidth", "160"}, {"Exif.ImageHeight", "106"}}));
        ASSERT_EQ(values.StreamCount(), 1u);
        EXPECT_TRUE(Holds(values.Stream(0), {{"Resolution", "6016 x 4016"}}));
    }
    // Without the mark of a reduced image, the first directory is the picture.
    EXPECT_TRUE(Holds(Extract(CameraRaw(std::endian::little, 0, ExifType::Long), how).Stream(0),
                      {{"Resolution", "160 x 106"}}));
}

TEST(ExifFactory, SizesAnEditedHeicPhotoAsItIsShown) {
    const How how{.factory = CreateMetaDataFactoryExif, .mimeType = u"image/heic", .name = u"edited.heic"};
    const Extracted values =
        Extract(Heic(3024, 2268, TiffBuilder().Ifd(8, {{ImageWidth, 4032}, {ImageLength, 3024}})), how);
    // The tags still tell the size before the edit, while the stream shows that of the HEIC
    // container, 3024 x 2268. The two must not be brought into line.
    EXPECT_TRUE(Holds(values, {{"Exif.ImageWidth", "4032"}, {"Exif.ImageHeight", "3024"}}));
    ASSERT_EQ(values.StreamCount(), 1u);
    EXPECT_TRUE(Holds(values.Stream(0), {{"Resolution", "3024 x 2268"}}));
}

TEST(ExifFactory, TellsStereoAndMultiPictureFiles) {
    // The descriptor is big-endian: 00000201 is 513. Type and stream format turn to stereo, but
    // the container stays JPEG.
    const Extracted stereo = Extract(Jpeg(MakeJpegSegment(JpegMarker::App3, "_JPSJPS_", Hex("0004 00000201"))), kAlone);
    EXPECT_TRUE(
        Holds(stereo, {{"MimeType", "image/x-jps"}, {"ContainerFormat", "JPEG"}, {"StereoscopicDescriptor", "513"}}));
    EXPECT_TRUE(Holds(stereo.Stream(0), {{"StreamFormat", "JPS"}}));
    EXPECT_TRUE(Holds(Extract(Jpeg(MpfSegment({{9, 0}, {9, 9}, {9, 18}})), kAlone),
                      {{"MimeType", "image/mpo"}, {"ContainerFormat", "MPO"}, {"NumberOfIndividualImages", "3"}}));
    EXPECT_TRUE(Holds(Extract(Jpeg(MpfSegment({{9, 0}, {9, 9}})), kAlone),
                      {{"MimeType", "image/jpeg"}, {"NumberOfIndividualImages", "1"}}));
}

TEST(ExifFactory, StepsOverBulkySegments) {
    // Two of these segments come before the size of the picture, and a MiB of noise follows the
    // end. Reading both would take over 130,000 bytes, twice the limit checked below, so they have
    // to be skipped by their length.
    const ByteVector bulk = MakeJpegSegment(JpegMarker::App2, "ICC_PROFILE", Noise(65000));
    const auto stream = MakeRef<TestStream>(Join({Jpeg(Join({bulk, bulk})), Noise(MiB)}));
    EXPECT_TRUE(Holds(Extract(*stream, kAlone).Stream(0), {{"Resolution", "640 x 480"}}));
    EXPECT_LT(stream->bytesRead, 64 * KiB);
}

TEST(ExifFactory, WritesWhatChangedAndKeepsTheRest) {
    for (const char* name : {"exif/photo.jpg", "exif/thumb.jpg", "exif/pages.tif"}) {
        SCOPED_TRACE(name);
        ByteVector file = DataFile(name);
        const Extracted values = Edited(file);
        ASSERT_EQ(Write(file, values), S_OK);
        // The edited values themselves are the expectation: both what was set and what was merely
        // extracted must be found again. File size and file times are taken out, since the write
        // or the new extraction changes them.
        Facts expected = FactsOf(values);
        for (const char* changing : {"FileSize", "CreationTime", "ModificationTime"}) expected.erase(changing);
        EXPECT_TRUE(Holds(Extract(file), expected));

        ByteVector again = file;
        // The same edit on its own result must give identical bytes; otherwise a file could change
        // with each save although its values did not.
        ASSERT_EQ(Write(again, Edited(file)), S_OK);
        EXPECT_EQ(again, file);
    }
}

TEST(ExifFactory, RemovesWhatTheContainerLacks) {
    // Both rounds remove the same properties. With the option set, the thumbnail has to stay in
    // the file although the values no longer hold one; the rest must go in both.
    for (const bool ignoreThumbnails : {false, true}) {
        ByteVector file = DataFile("exif/photo.jpg");
        const Extracted values = Extract(file);
        for (const char16_t* name :
             {Property::Rating.name, Property::Exif::GPSLatitude.name, Property::Exif::GPSLatitudeRef.name,
              Property::Exif::DateTimeOriginal.name, Property::Exif::ThumbnailFile.name}) {
            values.Remove(name);
        }
        ASSERT_EQ(Write(file, values, ignoreThumbnails ? How{.options = {Option::IgnoreThumbnails}} : How{}), S_OK);
        const Extracted saved = Extract(file);
        // The speed was not removed, which shows that the write deletes single properties and not
        // the block they are in.
        EXPECT_TRUE(Holds(saved, {{"Rating", kAbsent},
                                  {"Exif.GPSLatitudeRef", kAbsent},
                                  {"Exif.DateTimeOriginal", kAbsent},
                                  {"ISO12232Speed", "200"}}));
        EXPECT_EQ(saved.Has(Property::Exif::ThumbnailFile), ignoreThumbnails);
    }
}

TEST(ExifFactory, KeepsWhatItCouldNotReadThroughAnotherWrite) {
    struct Case {
        uint16_t ifd;
        uint16_t tag;
        ExifType type;
        ByteVector bytes;
    };
    using enum ExifType;
    // A date without a time, a date without a terminator, and ratings stored in types that do not
    // suit them. The second date can be read, as ConvertsValues shows, so only its bytes reveal
    // whether it was needlessly written anew.
    const Case cases[] = {
        {IfdId::Exif, DateTimeOriginal, Ascii, Raw("2005:08:13\0"sv)},
        {IfdId::Exif, DateTimeOriginal, Ascii, Raw("2005:08:13 09:47:23"sv)},
        {IfdId::Primary, Rating, Ascii, Raw("4\0"sv)},
        {IfdId::Primary, RatingPercent, Float, Hex("0000C842")},
    };
    for (const char16_t* mimeType : {u"image/jpeg", u"image/tiff"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tag);
            // The type is a plain pointer; the view makes this a comparison of the text instead of
            // the addresses.
            Engine exif(mimeType == std::u16string_view(u"image/jpeg") ? Jpeg() : DataFile("exif/pages.tif"));
            exif.AddOption(CExifInfo::kAllowUnknownTags);
            ASSERT_TRUE(exif.SetTag(c.tag, c.ifd, c.type, c.bytes) && exif.SaveFile());
            ByteVector file = exif.File();
            const How how{.factory = CreateMetaDataFactoryExif, .mimeType = mimeType};
            const Extracted values = Extract(file, how);
            // An edit that has nothing to do with the planted tag, so a difference in that tag
            // comes from the write alone.
            values.Set(Property::Title, u"New");
            ASSERT_EQ(Write(file, values, how), S_OK);
            const auto kept = Engine(file).GetTag(c.tag, c.ifd);
            ASSERT_TRUE(kept);
            EXPECT_TRUE(Equal(kept->bytes, c.bytes));
        }
    }
}

TEST(ExifFactory, KeepsAnXmpValueThatTheTagsDoNotHold) {
    // The tag is fixed at 2020-01-02 03:04:05 and the packet gets the date passed in, so a caller
    // chooses whether the two agree. The rating is 3 in both.
    const auto photo = [](const std::string& createDate) {
        Engine exif(Jpeg());
        exif.SetTag(DateTimeOriginal, IfdId::Exif, ExifType::Ascii, Raw("2020:01:02 03:04:05\0"sv));
        exif.SetShort(Rating, 3);
        exif.SetXmp(Packet("xmp:CreateDate='" + createDate + "' xmp:Rating='3'"));
        EXPECT_TRUE(exif.SaveFile());
        return exif.File();
    };
    // Changes the title only. The file is taken by reference and holds the saved bytes afterwards,
    // which the next steps build on.
    const auto retitled = [](ByteVector& file) {
        const Extracted values = Extract(file, kAlone);
        values.Set(Property::Title, u"New");
        EXPECT_TRUE(SUCCEEDED(Write(file, values, kAlone)));
        return Engine(file);
    };

    ByteVector file = photo("2019-05-06T07:08:09+02:00");
    const Engine kept = retitled(file);
    EXPECT_TRUE(Mentions(kept.GetXmp(), "2019-05-06T07:08:09+02:00") && Mentions(kept.GetXmp(), "New"));
    EXPECT_TRUE(Mentions(kept.GetXmp(), "Rating"));  // although the tag holds the same
    // Tag and packet disagree about the date, and both must keep their own, as the edit touched
    // neither.
    EXPECT_TRUE(Equal(kept.GetTag(DateTimeOriginal, IfdId::Exif)->bytes, Raw("2020:01:02 03:04:05\0"sv)));

    const Extracted values = Extract(file, kAlone);
    values.Set(Property::Exif::DateTimeOriginal, *SystemTimeToFileTime({2021, 7, 8}));
    ASSERT_TRUE(SUCCEEDED(Write(file, values, kAlone)));
    // A date that was set does replace the one in the packet, but takes over the zone that stood
    // there, +02:00.
    EXPECT_TRUE(Mentions(Engine(file).GetXmp(), "2021-07-08T00:00:00+02:00"));
    EXPECT_TRUE(Holds(Extract(file, kAlone), {{"Exif.DateTimeOriginal", "2021-07-08 00:00:00"}}));

    file = photo("2020-01-02T03:04:05-07:00");  // the same time in its own zone
    // Here tag and packet agree but for the zone, which the tag does not hold; copying the tag
    // into the packet would lose it.
    EXPECT_TRUE(Mentions(retitled(file).GetXmp(), "2020-01-02T03:04:05-07:00"));
}

TEST(ExifFactory, KeepsTheRatingPercentInStep) {
    for (const auto& [stars, percent] :
         {std::pair(0.0, 0), std::pair(0.5, 0), std::pair(1.0, 1), std::pair(3.0, 50), std::pair(5.0, 99)}) {
        // Starts with 2 stars and 25 percent. None of the pairs expects 25, so a percentage that
        // was left alone is noticed in each round.
        ByteVector file = Jpeg(TiffBuilder().Ifd(8, {{Rating, 2}, {RatingPercent, 25}}));
        const Extracted values = Extract(file, kAlone);
        values.Set(Property::Rating, stars);
        ASSERT_TRUE(SUCCEEDED(Write(file, values, kAlone)));
        EXPECT_EQ(Engine(file).Int(RatingPercent), percent);
    }
}

TEST(ExifFactory, NeverReportsABrokenWriteAsDone) {
    for (const char* name : {"exif/thumb.jpg", "exif/pages.tif"}) {
        const ByteVector file = DataFile(name);
        ByteVector written = file;
        // The result of an undisturbed write, against which the disturbed ones below are measured.
        ASSERT_EQ(Write(written, Edited(file), kAlone), S_OK);
        const auto content = [](const Ref<TestStream>& stream) { return CStream(stream.Get()).ReadAt(0, MiB); };

        const auto full = MakeRef<TestStream>(file);
        // There is room for the file as it is but not for growth, so the write has to run out of
        // space. The code of the stream must reach the caller, and the old content must still be
        // there.
        full->capacity = file.size();
        EXPECT_EQ(Write(*full, Edited(file), kAlone), STG_E_MEDIUMFULL);  // the stream says why
        EXPECT_EQ(content(full), file);

        // Makes one call on the stream fail, a later one in each round. A write that reports the
        // failure is honest and needs no further check; one that reports success must have
        // produced the full result. Once the number exceeds the calls a write makes, nothing fails
        // and the content is simply compared.
        for (size_t call = 1; call < 20; ++call) {
            const auto stream = MakeRef<TestStream>(file);
            stream->failingCall = call;
            if (FAILED(Write(*stream, Edited(file), kAlone))) continue;
            // Switched off before the content is read, so that the check does not run into the
            // failure itself.
            stream->failingCall = 0;
            EXPECT_EQ(content(stream), written) << name << ", call " << call;
        }
    }
}

// A refusal says why where the file is plainly at fault, so that a user can tell it from a failing disk.
TEST(ExifFactory, SaysWhyItRefusesAPhoto) {
    const ByteVector tiff = DataFile("exif/pages.tif");
    constexpr HRESULT kUnknownExtent = HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
    // The comment leaves too little room in the segment for the position and date of an edit.
    Engine withPacket(Jpeg());
    // The rating occurs twice in the packet. The engine stores it as given, so the fault shows
    // only when Write has to parse it.
    withPacket.SetXmp(Packet("", "<xmp:Rating>3</xmp:Rating><xmp:Rating>4</xmp:Rating>"));
    ASSERT_TRUE(withPacket.SaveFile());
    const ByteVector twice = withPacket.File();
    // A JPEG segment holds at most 65,535 bytes with its length field. Less 2 for that field, 6
    // for the Exif mark, 26 for the TIFF header and directory and 65,400 for the comment, 101
    // remain.
    const ByteVector crowded =
        Jpeg(TiffBuilder().Ifd(8, {{UserComment, 26, ExifType::Undefined, 65'400}}).Put(26, Noise(65'400)));
    // The cut files are corrupt, and the crowded one would outgrow its segment. The rows with
    // kUnknownExtent are not damaged as such: they use entry types or layouts whose data the
    // writer cannot measure, and get a code of their own.
    const struct {
        const char* name;
        ByteVector file;
        HRESULT result;
    } cases[] = {
        {"whole", tiff, S_OK},
        {"cut in its strips", ToVector(Bytes(tiff).first(300)), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {"cut in its directory", ToVector(Bytes(tiff).first(20)), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {"cut in its Exif segment", ToVector(Bytes(crowded).first(2000)), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {"crowded Exif segment", crowded, HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
        {"entry of an unknown type", Jpeg(TiffBuilder().Ifd(8, {{Rating, 1}, {Make, 1, ExifType(14)}})),
         kUnknownExtent},
        {"TIFF entry of an unknown type", Page({{Make, 1, ExifType(14)}}).Take(), kUnknownExtent},
        {"tiles", Page({{TileOffsets, 8}}).Take(), kUnknownExtent},
        {"embedded JPEG", Page({{JpegOffset, 8}}).Take(), kUnknownExtent},
        {"thumbnail in two strips", Jpeg(WithStripThumbnail(2)), kUnknownExtent},
        {"marker without prefix", Jpeg(Hex("E0 0003 00")), E_FAIL},  // not taken for a JPEG file
        {"packet that holds a property twice", twice, kPacketDoesNotParse},
    };
    for (const auto& [name, file, result] : cases) {
        ByteVector written = file;
        EXPECT_EQ(Write(written, Edited(file), kAlone), result) << name;
        if (FAILED(result)) {
            // A refusal must leave the bytes as they were, whatever its reason.
            EXPECT_EQ(written, file) << name;
        }
    }
}

TEST(ExifEngine, WhatItSavesOfADamagedFileReadsBack) {
    for (const char* name : {"exif/photo.jpg", "exif/pages.tif"}) {
        const ByteVector sound = DataFile(name);
        // Overwrites one byte at a time with three values, up to 2,100 variants of each sample.
        // The first 700 bytes are enough to reach the headers.
        for (size_t at = 0; at < std::min<size_t>(sound.size(), 700); ++at) {
            for (const uint8_t byte : {0x00, 0x20, 0xFF}) {
                ByteVector file = sound;
                file[at] = byte;
                Engine exif(file);
                exif.SetShort(Rating, 5);
                if (!exif.SaveFile()) {
                    // The engine may give up on a damaged file, but then it must hand back the
                    // very bytes it was given.
                    ASSERT_EQ(exif.File(), file) << name << " at " << at;
                    continue;
                }
                const Engine saved(exif.File());
                ASSERT_EQ(saved.Int(Rating), 5) << name << " at " << at;
                // Compared with what the engine held before the save and not with the sound file,
                // since the damage itself may have changed these records or the thumbnail.
                ASSERT_EQ(saved.GetSofRecords(), exif.GetSofRecords()) << name << " at " << at;
                ASSERT_TRUE(Equal(saved.GetThumbnail(), exif.GetThumbnail())) << name << " at " << at;
            }
        }
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

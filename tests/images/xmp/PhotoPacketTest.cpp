// The XMP packet of a photo beside its Exif tags, through writes.

#include "images/Factories.h"
#include "images/exif/TiffBuilder.h"
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/Packets.h"
#include "platform/Time.h"

namespace KvMetaData::Testing {
namespace {

using namespace ExifTag;
using namespace std::string_view_literals;

const How kJpeg{.factory = CreateMetaDataFactoryExif, .mimeType = u"image/jpeg"};

/// The tags and the packet agree on a latitude, a rating and a date taken, to which the packet adds a zone. The
/// packet has no longitude.
ByteVector PhotoWithPacket() {
    Engine exif(Jpeg());
    exif.SetGpsCoordinate(GpsAxis::Latitude, 48.858333, 'N');
    exif.SetGpsCoordinate(GpsAxis::Longitude, 2.2945, 'E');
    exif.SetShort(Rating, 2);
    exif.SetTag(DateTimeOriginal, IfdId::Exif, ExifType::Ascii, Raw("2019:05:06 07:08:09\0"sv));
    exif.SetXmp(
        Packet("exif:GPSLatitude='48,51,30N' xmp:Rating='2' MicrosoftPhoto:Rating='25' "
               "xmp:CreateDate='2019-05-06T07:08:09+02:00'"));
    EXPECT_TRUE(exif.SaveFile());
    return exif.File();
}

/// Programs that read only the packet rely on its values: a write changes there what the host changed, in the
/// packet's own form, and nothing else, even where the tags hold the same.
TEST(PhotoPacket, AWriteChangesInThePacketWhatTheHostChangedAndNothingElse) {
    struct Case {
        const char* what;
        void (*change)(const Properties& values);
        std::vector<const char*> held;  // by the packet after the write
        std::vector<const char*> gone;
    };
    const char* const kOld[] = {"\"48,51,30N\"", "xmp:Rating=\"2\"", "MicrosoftPhoto:Rating=\"25\"",
                                "\"2019-05-06T07:08:09+02:00\""};
    const Case cases[] = {
        {"a new title",
         [](const Properties& values) { values.Set(Property::Title, u"New"); },
         {kOld[0], kOld[1], kOld[2], kOld[3], "New"},
         {}},
        {"a rating of half a star",
         [](const Properties& values) { values.Set(Property::Rating, 3.5); },
         {"xmp:Rating=\"3.5\"", "MicrosoftPhoto:Rating=\"62\"", kOld[0], kOld[3]},
         {kOld[1], kOld[2]}},
        {"no rating",
         [](const Properties& values) { values.Remove(Property::Rating); },
         {kOld[0], kOld[3]},
         {"Rating"}},
        {"a time with milliseconds",
         [](const Properties& values) {
             values.Set(Property::Exif::DateTimeOriginal, *SystemTimeToFileTime({2021, 7, 8, 10, 11, 12, 345}));
         },
         {"\"2021-07-08T10:11:12.345+02:00\"", kOld[0], kOld[1]},
         {kOld[3]}},
        {"a moved position",
         [](const Properties& values) {
             values.Set(Property::Exif::GPSLatitude, 52.520008);
             values.Set(Property::Exif::GPSLongitude, 13.404954);
         },
         {"\"52,31.20048N\"", kOld[1], kOld[3]},
         {kOld[0], "GPSLongitude"}},  // the tags alone keep the longitude
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVector file = PhotoWithPacket();
        const Extracted values = Extract(file, kJpeg);
        c.change(values);
        ASSERT_EQ(Write(file, values, kJpeg), S_OK);
        const ByteVector packet = ToVector(Engine(file).GetXmp());
        for (const char* text : c.held) EXPECT_TRUE(Mentions(packet, text)) << text << " in " << AsText(packet);
        for (const char* text : c.gone) EXPECT_FALSE(Mentions(packet, text)) << text << " in " << AsText(packet);
    }
}

/// The title that the photo's description gives stays the tags' own: another write adds it nowhere.
TEST(PhotoPacket, AnotherWriteAddsNothingThatTheTagsKeep) {
    Engine exif(Jpeg());
    exif.AddOption(CExifInfo::kAllowUnknownTags);
    ASSERT_TRUE(exif.SetTag(ImageDescription, IfdId::Primary, ExifType::Ascii, Raw("Office\0"sv)));
    exif.SetXmp(Packet("xmp:Rating='1'"));
    ASSERT_TRUE(exif.SaveFile());
    ByteVector file = exif.File();
    const Extracted values = Extract(file, kJpeg);
    ASSERT_TRUE(Holds(values, {{"Title", "Office"}}));
    values.Set(Property::Rating, 3.0);
    ASSERT_EQ(Write(file, values, kJpeg), S_OK);
    const ByteVector packet = ToVector(Engine(file).GetXmp());
    EXPECT_TRUE(Mentions(packet, "xmp:Rating=\"3\""));
    EXPECT_FALSE(Mentions(packet, "Office")) << AsText(packet);
}

TEST(PhotoPacket, APacketLeftWithNothingLeavesThePhoto) {
    for (const char* mimeType : {"image/jpeg", "image/tiff"}) {
        SCOPED_TRACE(mimeType);
        const How how{.factory = CreateMetaDataFactoryExif, .mimeType = FromUtf8(mimeType)};
        Engine exif(std::string_view(mimeType) == "image/jpeg" ? Jpeg() : DataFile("exif/pages.tif"));
        exif.SetXmp(Packet("dc:title='Old'"));
        ASSERT_TRUE(exif.SaveFile());
        ByteVector file = exif.File();
        const Extracted values = Extract(file, how);
        values.Remove(Property::Title);
        ASSERT_EQ(Write(file, values, how), S_OK);
        EXPECT_TRUE(Engine(file).GetXmp().empty());
        EXPECT_FALSE(Mentions(file, "xmpmeta"));
    }
}

TEST(PhotoPacket, ACoordinateThatDoesNotReadGoesOnlyWithAChangeOfPlace) {
    struct Case {
        const char* what;
        void (*change)(const Properties& values);
        bool kept;
    };
    const Case cases[] = {
        {"a new title", [](const Properties& values) { values.Set(Property::Title, u"New"); }, true},
        {"a new position",
         [](const Properties& values) {
             values.Set(Property::Exif::GPSLatitude, 52.520008);
             values.Set(Property::Exif::GPSLatitudeRef, u"N");
             values.Set(Property::Exif::GPSLongitude, 13.404954);
             values.Set(Property::Exif::GPSLongitudeRef, u"E");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine exif(Jpeg());
        exif.SetXmp(Packet("exif:GPSLatitude='48,30.0' exif:GPSLongitude='2,30.0'"));  // without their letters
        ASSERT_TRUE(exif.SaveFile());
        ByteVector file = exif.File();
        const Extracted values = Extract(file, kJpeg);
        ASSERT_FALSE(values.Has(Property::Exif::GPSLatitude));
        c.change(values);
        ASSERT_EQ(Write(file, values, kJpeg), S_OK);
        EXPECT_EQ(Mentions(file, "48,30.0"), c.kept);
        EXPECT_EQ(Mentions(file, "2,30.0"), c.kept);
    }
}

TEST(PhotoPacket, ATiffWriteKeepsTheRatingPercent) {
    const How tiff{.factory = CreateMetaDataFactoryExif, .mimeType = u"image/tiff"};
    struct Case {
        std::optional<uint16_t> stars;  // in the file beside a rating of 75 per cent
        std::optional<double> hostStars;
        const char* percent;
    };
    // The tags of a TIFF file take no rating: the packet does, the rating in per cent with it, and that with or without
    // stars beside it.
    const Case cases[] = {{4, 4.0, "75"}, {4, 3.0, "50"}, {std::nullopt, std::nullopt, "75"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Engine exif(DataFile("exif/pages.tif"));
        if (c.stars) exif.SetShort(Rating, *c.stars);
        exif.SetShort(RatingPercent, 75);
        ASSERT_TRUE(exif.SaveFile());
        ByteVector file = exif.File();
        const Extracted values = Extract(file, tiff);
        values.Set(Property::Title, u"New");
        if (c.hostStars) values.Set(Property::Rating, *c.hostStars);
        ASSERT_EQ(Write(file, values, tiff), S_OK);
        EXPECT_TRUE(Holds(Extract(file, tiff), {{"Exif.RatingPercent", c.percent}}));
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

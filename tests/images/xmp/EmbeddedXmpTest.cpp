/*
 * Exercises both directions between XMP packets and the host's property set: small packets go
 * through ExtractEmbeddedXmp and BuildEmbeddedXmp, and the tests look at the facts or the raw text
 * that come out. A typical write test reads a packet into a set, changes a property, builds into
 * the same packet and searches it for texts that must be there or must be gone. Reading first
 * matters, because a build can take a property that the set lacks as one that the host removed.
 * S_OK stands for a changed packet, S_FALSE for nothing to do, and a refused packet stays as it
 * was. The toolkit is shared by the whole process, so its end is tested in a process apart.
 */
#include "images/xmp/EmbeddedXmp.h"

#include <limits>

#include "base/Text.h"
#include "images/Factories.h"
#include "images/xmp/Packets.h"
#include "images/xmp/XmpToolkit.h"
#include "platform/Time.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

// The set starts empty, so no value in it can win over the packet, and the result is what the
// packet alone says. The check is not fatal: after a failed read the test goes on with whatever
// the set holds.
Properties Read(Bytes packet, const char16_t* mimeType) {
    const Properties values = Properties::Create();
    EXPECT_EQ(ExtractEmbeddedXmp(packet, values, mimeType), S_OK);
    return values;
}

/// As a new write would: nothing is handled yet.
HRESULT Build(ByteVector& packet, const Properties& values, const char16_t* mimeType) {
    // The flags stay in the set after a build, so a second build on it would start with properties
    // that the first one marked as handled. With the flags cleared, AccessState tells of this
    // build alone.
    values.Container().ResetAccessFlags();
    return BuildEmbeddedXmp(packet, values, mimeType);
}

TEST(EmbeddedXmp, ConvertsPhotoValues) {
    // A plain attribute, a structure field, an ordered list and a language alternative are all
    // forms that a value can have here. 1/250 becomes 0.004, and a fraction over zero becomes 0
    // and does not fail the read.
    const ByteVector packet = Packet(
        "xmp:CreateDate='2019-05-06T07:08:09+02:00' tiff:DateTime='2019-02-30' tiff:Orientation='6' xmp:Rating='3.5' "
        "exif:ExposureTime='1/250' exif:FNumber='1/0' exif:FocalLength='4.5' exif:GPSLatitude='48,51.75N' "
        "exif:GPSLongitude='2,15,36' pano:FullPanoWidthPixels='128' dc:creator='Ann'",
        "<exif:Flash exif:Fired='True'/>"
        "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>25</rdf:li></rdf:Seq></exif:ISOSpeedRatings>"
        "<tiff:ImageDescription><rdf:Alt><rdf:li xml:lang='x-default'>Pier</rdf:li></rdf:Alt></tiff:ImageDescription>");
    // 48,51.75N is 48 degrees and 51.75 minutes, so 48 + 51.75/60 = 48.8625, and the letter
    // becomes a property of its own. The longitude 2,15,36 has no letter, and without it neither
    // the number nor the side is reported. The zone of the date does not shift the time:
    // 07:08:09+02:00 stays 07:08:09.
    EXPECT_TRUE(Holds(Read(packet, XmpMimeType::Image), (Facts{{"Exif.DateTimeOriginal", "2019-05-06 07:08:09"},
                                                               {"PictureOrientation", "90"},
                                                               {"Rating", "3.5"},
                                                               {"ExposureTime", "0.004"},
                                                               {"Exif.FNumber", "0"},
                                                               {"FocalLength", "4.5"},
                                                               {"Exif.GPSLatitude", "48.8625"},
                                                               {"Exif.GPSLatitudeRef", "N"},
                                                               {"Exif.GPSLongitude", kAbsent},
                                                               {"Exif.GPSLongitudeRef", kAbsent},
                                                               {"GPano.FullPanoWidthPixels", "128"},
                                                               {"Exif.Artist", "Ann"},
                                                               {"FlashUsed", "TRUE"},
                                                               {"ISO12232Speed", "25"},
                                                               {"Exif.ImageDescription", "Pier"}})));
}

TEST(EmbeddedXmp, ValuesOfTheTargetWinExceptKeywords) {
    const Properties target = Properties::Create();
    target.Set(Property::Title, u"Mine");
    // Keywords are the exception to the rule that a value already in the set stays: rock and live
    // replace this word and do not join it. The items of the list reach the host as one text with
    // semicolons between them.
    target.Set(Property::HeadwordList, u"mine");
    const ByteVector packet =
        Packet("dc:title='Theirs' dm:artist='Ann' dm:trackNumber='7'",
               "<dc:subject><rdf:Bag><rdf:li>rock</rdf:li><rdf:li>live</rdf:li></rdf:Bag></dc:subject>");
    EXPECT_EQ(ExtractEmbeddedXmp(packet, target), S_OK);
    // The whole set is compared, so the read may add nothing beyond the artist and the track
    // number.
    EXPECT_EQ(FactsOf(target),
              (Facts{{"Title", "Mine"}, {"HeadwordList", "rock;live"}, {"Creator", "Ann"}, {"TrackNumber", "7"}}));
}

// Two rows of the tiff schema are aliases of dc and xmp properties; the aliases themselves read the same, in either
// form and under any prefix, and where both are there the property that they stand for wins.
TEST(EmbeddedXmp, AliasesAreReadFromWhatTheyStandFor) {
    const char* const creator = "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>";
    const char* const described =
        "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Pier</rdf:li></rdf:Alt>"
        "</dc:description>";
    // These hold the same values as the dc and xmp properties, so that one expectation serves
    // whichever of them a case uses.
    const char* const aliases =
        "<tiff:Artist>Ann</tiff:Artist><tiff:DateTime>2019-05-06T07:08:09</tiff:DateTime><tiff:ImageDescription>"
        "<rdf:Alt><rdf:li xml:lang='x-default'>Pier</rdf:li></rdf:Alt></tiff:ImageDescription>";
    struct Case {
        std::string attributes;
        std::string elements;
        const char* title;
    };
    // In turn: the dc and xmp properties alone, the aliases as elements, the aliases as attributes
    // under the prefix t, and both kinds with different values. In the last case Bo, 2001 and Pub
    // must lose to Ann, 2019 and Pier. Its title only looks like a property with a value and must
    // come through as plain text.
    const Case cases[] = {
        {"xmp:ModifyDate='2019-05-06T07:08:09'", std::string(creator) + described, kAbsent},
        {"", aliases, kAbsent},
        {"xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Artist='Ann' t:DateTime='2019-05-06T07:08:09' "
         "t:ImageDescription='Pier' pdf:Title='Sea' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'",
         "", "Sea"},
        {"tiff:Artist='Bo' tiff:DateTime='2001-01-01T00:00:00' xmp:ModifyDate='2019-05-06T07:08:09' "
         "tiff:ImageDescription='Pub' dc:title='exif:DateTimeDigitized=1'",
         std::string(creator) + described, "exif:DateTimeDigitized=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes + c.elements);
        EXPECT_TRUE(
            Holds(Read(Packet(c.attributes, c.elements), XmpMimeType::Image), {{"Exif.Artist", "Ann"},
                                                                               {"Exif.DateTime", "2019-05-06 07:08:09"},
                                                                               {"Exif.ImageDescription", "Pier"},
                                                                               {"Title", c.title}}));
    }
}

TEST(EmbeddedXmp, ReadsAPaddedPacketWhole) {
    const std::string padding(2048, ' ');
    const ByteVector title = Packet("dc:title='Pier'");
    const auto padded = [&](const std::string& end) {
        // The padding goes between the end of x:xmpmeta and the closing xpacket instruction,
        // outside any element, where XML allows blanks but no text.
        return Raw("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>" +
                   std::string(AsText(title)) + "</x:xmpmeta>" + end + "<?xpacket end='w'?>");
    };
    for (const std::string& end : {std::string("\n"), "\r\n" + padding, padding + "\n\t"})
        EXPECT_EQ(FactsOf(Read(padded(end), XmpMimeType::Image)), (Facts{{"Title", "Pier"}}));
    // Only blanks are dropped: a word among them still spoils the packet, as does a '>' that closes nothing.
    for (const std::string& end : {padding + "x" + padding, padding + ">" + padding})
        EXPECT_EQ(ExtractEmbeddedXmp(padded(end), Properties::Create()), E_FAIL);
}

TEST(EmbeddedXmp, RefusesBadPacketsAndLeavesThemAlone) {
    const Properties values = Properties::Create();
    values.Set(Property::Title, u"New");
    // Having no packet is no error: S_FALSE keeps it apart from the E_FAIL of a packet that cannot
    // be read.
    EXPECT_EQ(ExtractEmbeddedXmp({}, values), S_FALSE);
    const ByteVector deep = DeepPacket();
    // A start tag cut short, elements nested 50000 deep, and the same nesting in UTF-16 without a
    // byte order mark: the depth has to be noticed in both encodings.
    for (const ByteVector& bad : {Raw("<x:xmpmeta"), deep, ToUtf16(FromUtf8(AsText(deep)), std::endian::little)}) {
        // A build works in place, so the test needs a copy to compare with. The set holds a title
        // that could be stored, yet the packet must come out byte for byte as it went in.
        ByteVector packet = bad;
        EXPECT_EQ(ExtractEmbeddedXmp(packet, values), E_FAIL);
        EXPECT_EQ(Build(packet, values, XmpMimeType::Data), kPacketDoesNotParse);
        EXPECT_TRUE(packet == bad);
    }
    // A kind of packet that no table maps reads as nothing, however good the packet.
    EXPECT_EQ(ExtractEmbeddedXmp(Packet("dc:title='A'"), values, u"text/plain"), E_FAIL);
    EXPECT_EQ(values.Get(Property::Title), u"New");
}

// Only elements that stay open count: a '>' or a quote inside a quoted value, or an element that closes itself, does
// not make the nesting deeper.
TEST(EmbeddedXmp, DepthCountsOpenElementsOnly) {
    // Repeats one tag and closes nothing, so the depth equals the count unless the tag closes
    // itself.
    const auto nested = [](std::string_view open, size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i) text += open;
        return Raw(text);
    };
    // The limit is 100 open elements: the hundredth is accepted and the next one is too many.
    EXPECT_TRUE(IsNestedTooDeeply(nested("<a>", 101)));
    EXPECT_FALSE(IsNestedTooDeeply(nested("<a>", 100)));
    EXPECT_FALSE(IsNestedTooDeeply(nested("<a/>", 101)));
    EXPECT_FALSE(IsNestedTooDeeply(nested("<a b='/>'/>", 101)));
    // The apostrophe inside double quotes and the double quotes inside single ones end no value. A
    // scan that took either for an end would misjudge where the tag closes.
    EXPECT_FALSE(IsNestedTooDeeply(nested("<a b=\"it's\" c='say \"/\"'/>", 101)));
    // This slash belongs to the quoted value, so each of the elements stays open.
    EXPECT_TRUE(IsNestedTooDeeply(nested("<a b='x/'>", 101)));
    // The quote of one copy is closed by the quote of the next, so the value is "unclosed><a b="
    // and two copies make one element. 101 copies therefore open only about 50, which is below the
    // limit.
    EXPECT_FALSE(IsNestedTooDeeply(nested("<a b='unclosed>", 101)));
}

TEST(EmbeddedXmp, WritesEachKindOfValueOnce) {
    const Properties values = Properties::Create();
    // A lone surrogate has no UTF-8 form. It is written as the replacement character U+FFFD, and
    // the rest of the title is kept.
    values.Set(Property::Title, u"Néw \xD800");
    // Semicolons part the keywords. The empty one between two semicolons is dropped, while the
    // blank before live stays part of the word.
    values.Set(Property::HeadwordList, u"rock; live;;x");
    // A 7 is not stored as it is: it reads back as -1.
    values.Set(Property::Rating, 7.0);
    values.Set(Property::Exif::DateTimeOriginal, *SystemTimeToFileTime({2020, 1, 2}));
    // 0.99999 of a degree is 59.9994 minutes, hence 47,59.9994S below, with the small s made a
    // capital. Two decimals would not be enough, as they would round the minutes to 60.00.
    values.Set(Property::Exif::GPSLatitude, 47.99999);
    values.Set(Property::Exif::GPSLatitudeRef, u"s");
    values.Set(Property::Exif::GPSLongitude, 2.5);  // no side, so no place
    ByteVector packet;
    ASSERT_EQ(Build(packet, values, XmpMimeType::Image), S_OK);
    EXPECT_TRUE(Holds(Read(packet, XmpMimeType::Image), {{"Title", "Néw \uFFFD"},
                                                         {"HeadwordList", "rock; live;x"},
                                                         {"Rating", "-1"},
                                                         {"Exif.DateTimeOriginal", "2020-01-02 00:00:00"}}));
    EXPECT_TRUE(Mentions(packet, "\"47,59.9994S\"") && !Mentions(packet, "GPSLongitude"));
    // This kind of packet is written bare, without the xpacket instructions, and a packet made
    // from nothing gets neither a tool name nor a metadata date.
    EXPECT_FALSE(Mentions(packet, "xpacket") || Mentions(packet, "CreatorTool") || Mentions(packet, "MetadataDate"));
    EXPECT_EQ(values.AccessState(Property::Title), kAccessHandled);
    EXPECT_EQ(values.AccessState(Property::Exif::GPSLatitude), kAccessHandled);
    EXPECT_EQ(values.AccessState(Property::Exif::GPSLongitude), kAccessUnhandled);  // the host hears of it
    // The packet already holds these values, so nothing changes. Build has cleared the flags, so
    // the handled latitude checked next is the work of this second call.
    EXPECT_EQ(Build(packet, values, XmpMimeType::Image), S_FALSE);
    EXPECT_EQ(values.AccessState(Property::Exif::GPSLatitude), kAccessHandled);  // already there counts too
}

/// What the packet refuses stays unhandled, so that the host hears of it.
TEST(EmbeddedXmp, StoresOnlyCoordinatesThatMakeAPlace) {
    struct Case {
        double latitude;
        double longitude;
        bool latitudeStored;
        bool longitudeStored;
    };
    // The letter gives the side, so a sign is refused: neither -5 nor -0.5 is stored. NaN compares
    // false with any limit, so a check that only asks whether a value lies outside the range would
    // let it through. The limits 90 and 180 themselves are valid.
    const Case cases[] = {
        {-5, 3, false, true},    {90.5, 3, false, true}, {std::numeric_limits<double>::quiet_NaN(), 3, false, true},
        {3, 180.5, true, false}, {3, -0.5, true, false}, {90, 180, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << " " << c.longitude);
        const Properties values = Properties::Create();
        values.Set(Property::Exif::GPSLatitude, c.latitude);
        values.Set(Property::Exif::GPSLatitudeRef, u"N");
        values.Set(Property::Exif::GPSLongitude, c.longitude);
        values.Set(Property::Exif::GPSLongitudeRef, u"W");
        ByteVector packet;
        // The result is not looked at: what counts is which half reached the packet. Each half is
        // judged alone, so a bad latitude does not keep a good longitude out.
        Build(packet, values, XmpMimeType::Image);
        EXPECT_EQ(Mentions(packet, "GPSLatitude"), c.latitudeStored);
        EXPECT_EQ(Mentions(packet, "GPSLongitude"), c.longitudeStored);
        EXPECT_EQ(values.AccessState(Property::Exif::GPSLatitude) == kAccessHandled, c.latitudeStored);
        EXPECT_EQ(values.AccessState(Property::Exif::GPSLongitude) == kAccessHandled, c.longitudeStored);
    }
}

TEST(EmbeddedXmp, AWriteKeepsWhatItWasNotAskedToChange) {
    // Writing back the plain time that the host was given would lose the fraction and the zone of
    // the first date and fill out the bare year of the second. An unchanged date must therefore
    // keep its own text.
    for (const std::string date : {"2019-05-06T07:08:09.1234+02:00", "2019"}) {
        ByteVector packet =
            Packet("xmp:CreateDate='" + date +
                   "' exif:GPSLatitude='48,51.501N' exif:GPSLongitude='2,30.0' dc:subject='a;b' dc:creator='Ann' "
                   "xmp:Label='Red' "
                   "dc:description='Pier' xmp:CreatorTool='Editor' xmp:MetadataDate='2001' tiff:NativeDigest='1'");
        const Properties values = Read(packet, XmpMimeType::Image);
        // Values that were only read must not count as changes, whatever form the packet has them
        // in. The keyword a;b is one such: it is a single item, though the host's text for it
        // looks like two.
        EXPECT_EQ(Build(packet, values, XmpMimeType::Image), S_FALSE);

        // With a real change the packet is rewritten, and only then are the tool name and the
        // metadata date replaced and the native digest dropped.
        values.Set(Property::Title, u"New");
        values.Remove(Property::Exif::Artist);  // not editable
        ASSERT_EQ(Build(packet, values, XmpMimeType::Image), S_OK);
        // A longitude without its letter does not read, so the host cannot have removed it.
        for (const char* kept :
             {date.c_str(), "48,51.501N", "2,30.0", ">a;b<", ">Ann<", "Red", ">Pier<", "Updated By Kelvra"}) {
            EXPECT_TRUE(Mentions(packet, kept)) << kept;
        }
        EXPECT_FALSE(Mentions(packet, "\"2001\"") || Mentions(packet, "NativeDigest"));
    }
}

TEST(EmbeddedXmp, ChangesOnlyWhatTheHostChangedOrRemoved) {
    const ByteVector old =
        Packet("dm:album='Old' dm:composer='Here' dm:trackNumber='7' dc:creator='Ann'",
               "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Sea</rdf:li><rdf:li xml:lang='de'>Meer</rdf:li>"
               "<rdf:li xml:lang='en'>Sea</rdf:li></rdf:Alt></dc:title>");
    // The set is filled by hand and not read from the packet, so the track number, the titles and
    // the creator that it lacks count as removed. Only the album and the composer are left below.
    const Properties values = Properties::Create();
    values.Container().SetAccessTracking(true);
    values.Set(Property::Album, u"Old");           // stored alike by another writer
    values.Set(Property::Composer, u"Elsewhere");  // and this one otherwise

    // The file's own tags gave the host the composer that it left; without word of them it changed the packet's.
    const Properties tags = Properties::Create();
    tags.Set(Property::Album, u"Old");
    tags.Set(Property::Composer, u"Elsewhere");
    // The tags are the same before and after, so they explain where the host's composer came from
    // and show that the host did not change it.
    const NativeTags native{.before = tags, .after = tags};
    ByteVector packet;
    // The cast gives both items of the list one type; a bare nullptr beside a pointer would leave
    // the loop without a type to deduce.
    for (const NativeTags* told : {static_cast<const NativeTags*>(nullptr), &native}) {
        // A build changes the packet in place, so both runs must start from the old one. Without
        // the tags, Elsewhere passes for the host's change and replaces Here; with them, Here
        // stays.
        packet = old;
        ASSERT_EQ(BuildEmbeddedXmp(packet, values, XmpMimeType::Asf, told), S_OK);
        EXPECT_EQ(FactsOf(Read(packet, XmpMimeType::Asf)),
                  (Facts{{"Album", "Old"}, {"Composer", told ? "Here" : "Elsewhere"}}));
    }

    values.Set(Property::Creator, u"Bo");
    Build(packet, values, XmpMimeType::Asf);
    EXPECT_FALSE(Mentions(packet, "creator"));  // a missing array is not made
}

/// The zone of a date, and the form of a place where that holds it.
TEST(EmbeddedXmp, ANewValueKeepsTheFormOfTheOld) {
    struct Case {
        std::string old;
        // A plain function pointer is enough as long as the lambdas capture nothing; one with a
        // capture would not convert to it.
        void (*change)(const Properties& values);
        const char* written;
    };
    // The new time carries no zone. The old text supplies it: 10:11:12 gets +02:00, -04:30 or Z
    // attached and is not shifted by it. The old half second is not carried over, and a bare year,
    // which has no zone to give, becomes a full date without one.
    const auto newDate = [](const Properties& values) {
        values.Set(Property::Exif::DateTimeOriginal, *SystemTimeToFileTime({2021, 7, 8, 10, 11, 12}));
    };
    // 0.520008 of a degree is 31.20048 minutes, and 0.20048 of a minute is 12.0288 seconds. The
    // form with whole seconds cannot hold that, so decimal minutes are written even where the old
    // text had seconds.
    const auto newPlace = [](const Properties& values) {
        values.Set(Property::Exif::GPSLatitude, 52.520008);
        values.Set(Property::Exif::GPSLatitudeRef, u"N");
    };
    // 0.52 of a degree is 31.2 minutes, that is 31 minutes and 12 whole seconds, so the old form
    // with seconds can stay.
    const auto wholePlace = [](const Properties& values) {
        values.Set(Property::Exif::GPSLatitude, 52.52);
        values.Set(Property::Exif::GPSLatitudeRef, u"S");
    };
    // Half a degree is 30 minutes, written as 30.0: the decimal stays even when it is zero, as the
    // form is that of decimal minutes.
    const auto roundPlace = [](const Properties& values) {
        values.Set(Property::Exif::GPSLatitude, 52.5);
        values.Set(Property::Exif::GPSLatitudeRef, u"S");
    };
    const Case cases[] = {
        {"xmp:CreateDate='2019-05-06T07:08:09+02:00'", newDate, "\"2021-07-08T10:11:12+02:00\""},
        {"xmp:CreateDate='2019-05-06T07:08:09.5-04:30'", newDate, "\"2021-07-08T10:11:12-04:30\""},
        {"xmp:CreateDate='2019-05-06T07:08:09Z'", newDate, "\"2021-07-08T10:11:12Z\""},
        {"xmp:CreateDate='2019-05-06T07:08:09'", newDate, "\"2021-07-08T10:11:12\""},
        {"xmp:CreateDate='2019'", newDate, "\"2021-07-08T10:11:12\""},
        // Whole seconds hold only a place that lies on one.
        {"exif:GPSLatitude='48,51,30N'", newPlace, "\"52,31.20048N\""},
        {"exif:GPSLatitude='48,51,30N'", wholePlace, "\"52,31,12S\""},
        {"", newPlace, "\"52,31.20048N\""},
        {"exif:GPSLatitude='48,51.5N'", newPlace, "\"52,31.20048N\""},
        {"exif:GPSLatitude='48,51.5N'", roundPlace, "\"52,30.0S\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old);
        ByteVector packet = Packet(c.old);
        const Properties values = Properties::Create();
        c.change(values);
        ASSERT_EQ(Build(packet, values, XmpMimeType::Image), S_OK);
        EXPECT_TRUE(Mentions(packet, c.written)) << AsText(packet);
    }
}

ByteVector Padded(Bytes packet) {
    // The blanks are room for a later write: new content can take from them or give back to them
    // while the packet keeps its length. In an XMP packet, end='w' says that it may be changed in
    // place.
    return Raw("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>" +
               std::string(AsText(packet)) + "</x:xmpmeta>" + std::string(2048, ' ') + "<?xpacket end='w'?>");
}

/// In the byte order that a Windows program would write, mark and all.
ByteVector InUtf16(Bytes packet) {
    // The mark has to be in the text before the conversion, so that it comes out as the bytes FF
    // FE at the front.
    return ToUtf16(u"\uFEFF" + FromUtf8(AsText(packet)), std::endian::little);
}

// The toolkit gives the one translation of a text the default's text, and takes the time of digitising for another
// name of the capture time, which wins, which it becomes, and which goes with it. A removed text shows none of its
// languages.
TEST(EmbeddedXmp, KeepsWhatTheToolkitLosesInReading) {
    struct Case {
        const char* what;
        const char* dates;  // attributes
        const char* titles;
        void (*change)(const Properties& values);
        std::vector<const char*> held;
        std::vector<const char*> gone;
        bool wide = false;
    };
    const char* const captured = "xmp:CreateDate='2008-03-15T09:52:01+02:00'";
    const char* const twoTitles = "<rdf:li xml:lang='x-default'>Old</rdf:li><rdf:li xml:lang='de-DE'>Alter</rdf:li>";
    // The English title has the text of the default one and counts as its twin, so it follows a
    // new title. The German one differs and stays as it is.
    const char* const twinTitles =
        "<rdf:li xml:lang='x-default'>Old</rdf:li><rdf:li xml:lang='de-DE'>Alter</rdf:li><rdf:li "
        "xml:lang='en'>Old</rdf:li>";
    // Every language has the same text here, so the texts alone cannot show that there were two.
    // Removing the title must still take both, and the rdf:Alt around them.
    const char* const sameTitles = "<rdf:li xml:lang='x-default'>Old</rdf:li><rdf:li xml:lang='de-DE'>Old</rdf:li>";
    const auto newTitle = [](const Properties& values) { values.Set(Property::Title, u"New"); };
    const auto newRating = [](const Properties& values) { values.Set(Property::Rating, 4.0); };
    const auto noTitle = [](const Properties& values) { values.Remove(Property::Title); };
    const char* const digitised = "2008-03-16T10:00:00+02:00";
    // The time of digitising has to outlast changes to the title, the rating and the capture time.
    // Where the capture time is removed or was never there, no CreateDate may be made from it.
    const Case cases[] = {
        {"a new title", captured, twoTitles, newTitle, {">New<", ">Alter<", digitised}, {">Old<"}},
        {"a new title beside a twin", captured, twinTitles, newTitle, {"\"en\">New<", ">Alter<"}, {">Old<"}},
        {"a new capture time",
         captured,
         twoTitles,
         [](const Properties& values) {
             values.Set(Property::Exif::DateTimeOriginal, *SystemTimeToFileTime({2010, 1, 2, 3, 4, 5}));
         },
         {">Old<", ">Alter<", "2010-01-02T03:04:05+02:00", digitised},
         {}},
        {"no title", captured, twoTitles, noTitle, {digitised}, {"title", "Old", "Alter"}},
        {"no title of the same text twice", captured, sameTitles, noTitle, {digitised}, {"title", "Old", "rdf:Alt"}},
        {"no capture time",
         captured,
         twoTitles,
         [](const Properties& values) { values.Remove(Property::Exif::DateTimeOriginal); },
         {">Alter<", "DateTimeDigitized", digitised},
         {"CreateDate", "09:52:01"}},
        {"a new rating without a capture time", "", twoTitles, newRating, {digitised}, {"CreateDate"}},
        {"a new rating in UTF-16", captured, twoTitles, newRating, {">Old<", ">Alter<", digitised}, {}, true},
    };
    for (const Case& c : cases) {
        for (const char16_t* mimeType : {XmpMimeType::Image, XmpMimeType::ImageFull}) {
            SCOPED_TRACE(testing::Message() << c.what << (mimeType == XmpMimeType::Image ? "" : ", padded"));
            ByteVector packet =
                Packet(c.dates,
                       "<exif:DateTimeDigitized>2008-03-16T10:00:00+02:00</exif:DateTimeDigitized><dc:title>"
                       "<rdf:Alt>" +
                           std::string(c.titles) + "</rdf:Alt></dc:title>");
            // The order matters: Padded joins UTF-8 pieces, so the conversion to UTF-16 has to
            // come last.
            if (mimeType == XmpMimeType::ImageFull) packet = Padded(packet);
            if (c.wide) packet = InUtf16(packet);
            const size_t oldSize = packet.size();
            const Properties values = Read(packet, mimeType);
            // An empty text for the dates means that the packet has no capture time. The host must
            // then see none, and not the time of digitising in its place.
            EXPECT_EQ(values.Has(Property::Exif::DateTimeOriginal), *c.dates != 0);
            c.change(values);
            ASSERT_EQ(Build(packet, values, mimeType), S_OK);
            // Mentions compares with the bytes as they stand, so the case that starts in UTF-16
            // passes only if the packet is no longer in UTF-16 after the write.
            for (const char* text : c.held) EXPECT_TRUE(Mentions(packet, text)) << text << " in " << AsText(packet);
            for (const char* text : c.gone) EXPECT_FALSE(Mentions(packet, text)) << text << " in " << AsText(packet);
            if (mimeType == XmpMimeType::ImageFull && !c.wide) {
                // The padding takes up the difference between old and new content, so the new
                // packet fits exactly over the old one.
                EXPECT_EQ(packet.size(), oldSize);
            }
            // Once more makes no change.
            EXPECT_EQ(Build(packet, Read(packet, mimeType), mimeType), S_FALSE);
        }
    }
}

/// Other programs show the one of them that they know. Each keeps its form, and one that the host did not change
/// stays as it is.
TEST(EmbeddedXmp, ANewValueReachesThePropertiesThatHoldTheSameFact) {
    struct Case {
        const char* what;
        const char16_t* mimeType;
        void (*change)(const Properties& values);
        std::vector<const char*> held;
        std::vector<const char*> gone;
    };
    // Two properties of the packet hold this fact, dm:artist and dc:creator, and both have to
    // follow.
    const auto newArtist = [](const Properties& values) { values.Set(Property::Creator, u"Cy"); };
    const Case cases[] = {
        // The host was shown the first creator: a new one replaces the list, which would otherwise show another.
        {"a new artist", XmpMimeType::Data, newArtist, {"artist=\"Cy\"", "<rdf:li>Cy</rdf:li>"}, {"Ann", ">Bo<"}},
        {"a new artist in the form of ASF files",
         XmpMimeType::Asf,
         newArtist,
         {"<xmpDM:artist>Cy<", "<rdf:li>Cy</rdf:li>"},
         {"Ann", ">Bo<"}},
        {"no artist",
         XmpMimeType::Data,
         [](const Properties& values) { values.Remove(Property::Creator); },
         {"CreateDate"},
         {"Ann", "Bo", "artist", "creator"}},
        {"a new capture time",
         XmpMimeType::Image,
         [](const Properties& values) {
             // The same clock time goes to all three properties, and each keeps its own zone. They
             // then name different moments, 01:04:05Z, 08:04:05Z and 03:04:05Z, because the host's
             // value is a time without a zone.
             values.Set(Property::Exif::DateTimeOriginal, *SystemTimeToFileTime({2010, 1, 2, 3, 4, 5}));
         },
         {"CreateDate=\"2010-01-02T03:04:05+02:00\"", "DateCreated=\"2010-01-02T03:04:05-05:00\"",
          "DateTimeOriginal=\"2010-01-02T03:04:05Z\"", "Ann"},
         {"2008"}},
        {"a new title",
         XmpMimeType::Image,
         [](const Properties& values) { values.Set(Property::Title, u"New"); },
         {"Ann", "Bo", "2008-03-15T09:52:01-05:00", "2008-03-15T14:52:01Z"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last two dates are one moment in two zones, and the first is another. A write that
        // does not touch the capture time must not bring them into line.
        ByteVector packet = Packet(
            "dm:artist='Ann' xmp:CreateDate='2008-03-15T09:52:01+02:00' "
            "photoshop:DateCreated='2008-03-15T09:52:01-05:00' exif:DateTimeOriginal='2008-03-15T14:52:01Z'",
            "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bo</rdf:li></rdf:Seq></dc:creator>");
        const Properties values = Read(packet, c.mimeType);
        c.change(values);
        ASSERT_EQ(Build(packet, values, c.mimeType), S_OK);
        for (const char* text : c.held) EXPECT_TRUE(Mentions(packet, text)) << text << " in " << AsText(packet);
        for (const char* text : c.gone) EXPECT_FALSE(Mentions(packet, text)) << text << " in " << AsText(packet);
    }
}

// The toolkit takes a property such as tiff:Software for another name of one in another schema, such as
// xmp:CreatorTool, and would write it there. Each stays where the packet has it, and follows the host's change of the
// fact that it holds.
TEST(EmbeddedXmp, AliasesStayWhereThePacketHasThem) {
    struct Case {
        const char* what;
        std::string attributes;
        std::string elements;
        void (*change)(const Properties& values);
        std::vector<const char*> held;
        std::vector<const char*> gone;
    };
    const auto newRating = [](const Properties& values) { values.Set(Property::Rating, 4.0); };
    // None of the four has its dc or xmp counterpart in the packet. If such a name turns up after
    // a write, a value was moved.
    const std::string tiff =
        "<tiff:Artist>Ann</tiff:Artist><tiff:DateTime>2020-01-02T03:04:05</tiff:DateTime><tiff:ImageDescription>"
        "<rdf:Alt><rdf:li xml:lang='x-default'>Pier</rdf:li><rdf:li xml:lang='de'>Steg</rdf:li></rdf:Alt>"
        "</tiff:ImageDescription><tiff:Copyright><rdf:Alt><rdf:li xml:lang='x-default'>Me</rdf:li></rdf:Alt>"
        "</tiff:Copyright>";
    // A new rating leaves the aliases alone, and since the packet has no xmp:CreatorTool, none is
    // made and tiff:Software keeps its text. An alias under the prefix t is known by its namespace
    // and comes back under the usual prefix. A property name inside a value is only text and stays
    // as it is. A new title goes into pdf:Title, the only one there, and a new creator into
    // dm:artist and tiff:Artist, without a dc:creator being added. Removing the creator takes both
    // and leaves the other tiff elements.
    const Case cases[] = {
        {"an unrelated write",
         "xmp:Rating='1' tiff:Software='Cam 1.0' photoshop:Caption='Cap' xmp:Author='Cy'",
         tiff,
         newRating,
         {"tiff:Artist=\"Ann\"", "tiff:DateTime=\"2020-01-02T03:04:05\"", "tiff:Software=\"Cam 1.0\"",
          "<tiff:ImageDescription>", ">Steg<", "<tiff:Copyright>", "photoshop:Caption=\"Cap\"", "xmp:Author=\"Cy\""},
         {"dc:", "ModifyDate", "CreatorTool", "Updated By"}},
        {"a prefix of its own",
         "xmp:Rating='1' xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Software='Cam'",
         "",
         newRating,
         {"tiff:Software=\"Cam\""},
         {"CreatorTool", "AsIs"}},
        {"a name that is only text",
         "xmp:Rating='1' dc:format='tiff:Software=x'",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>&lt;tiff:Software&gt;</rdf:li></rdf:Alt></dc:title>",
         newRating,
         {"\"tiff:Software=x\"", ">&lt;tiff:Software&gt;<"},
         {"AsIs", "CreatorTool"}},
        {"a new title where the packet has only an alias of it",
         "pdf:Title='Old' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'",
         "",
         [](const Properties& values) { values.Set(Property::Title, u"New"); },
         {"pdf:Title=\"New\""},
         {"dc:title", "Old"}},
        {"a new creator",
         "dm:artist='Ann'",
         tiff,
         [](const Properties& values) { values.Set(Property::Creator, u"Bo"); },
         {"artist=\"Bo\"", "tiff:Artist=\"Bo\"", ">Pier<"},
         {"Ann", "dc:creator"}},
        {"no creator",
         "dm:artist='Ann'",
         tiff,
         [](const Properties& values) { values.Remove(Property::Creator); },
         {">Pier<", "2020-01-02T03:04:05"},
         {"Ann", "Artist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteVector packet = Packet(c.attributes, c.elements);
        const Properties values = Read(packet, XmpMimeType::Image);
        c.change(values);
        ASSERT_EQ(Build(packet, values, XmpMimeType::Image), S_OK);
        for (const char* text : c.held) EXPECT_TRUE(Mentions(packet, text)) << text << " in " << AsText(packet);
        for (const char* text : c.gone) EXPECT_FALSE(Mentions(packet, text)) << text << " in " << AsText(packet);
        // The written packet has to read back as the same facts, or the next write would find a
        // change that the host never made.
        EXPECT_EQ(Build(packet, Read(packet, XmpMimeType::Image), XmpMimeType::Image), S_FALSE);
    }
}

TEST(EmbeddedXmp, ThePerCentFollowsTheStarsInEitherSpelling) {
    // Without the final slash the address names another namespace to an XML parser, so one packet
    // can hold both ratings side by side.
    const std::string withoutSlash = "xmlns:mp='http://ns.microsoft.com/photo/1.0' mp:Rating='50'";
    for (const std::string& percents :
         {std::string("MicrosoftPhoto:Rating='50'"), withoutSlash, "MicrosoftPhoto:Rating='50' " + withoutSlash}) {
        SCOPED_TRACE(percents);
        ByteVector packet = Packet("xmp:Rating='3' " + percents);
        const Properties values = Read(packet, XmpMimeType::Image);
        EXPECT_TRUE(Holds(values, {{"Exif.RatingPercent", "50"}}));
        // Three stars go with 50 per cent and four with 75. Only the stars are set here, and the
        // per cent in the set is still the old 50, yet each spelling in the packet has to move to
        // 75.
        values.Set(Property::Rating, 4.0);
        ASSERT_EQ(Build(packet, values, XmpMimeType::Image), S_OK);
        EXPECT_FALSE(Mentions(packet, "50"));
        // No spelling is added.
        EXPECT_EQ(Mentions(packet, "photo/1.0/\""), percents.starts_with("MicrosoftPhoto"));
        // The closing quote tells the two addresses apart, as the shorter one is the beginning of
        // the longer. Packet declares the one with the slash each time, so the check before this
        // also needs an unused declaration to be left out.
        EXPECT_EQ(Mentions(packet, "photo/1.0\""), percents.find("mp:") != percents.npos);
        EXPECT_TRUE(Holds(Read(packet, XmpMimeType::Image), {{"Exif.RatingPercent", "75"}, {"Rating", "4"}}));
    }
}

// The host was shown the per cent of the spelling that the photo's readers know; the other follows it only when that
// changes.
TEST(EmbeddedXmp, BothSpellingsOfThePerCentKeepTheirValuesThroughAnotherWrite) {
    const std::string percents =
        "MicrosoftPhoto:Rating='63' xmlns:mp='http://ns.microsoft.com/photo/1.0' mp:Rating='75'";
    // Neither the two per cents nor the stars agree on purpose of one value: four stars go with
    // 75, and 63 is something else. A write that worked the per cent out anew from the stars would
    // lose the 63.
    ByteVector packet = Packet("xmp:Rating='4' " + percents);
    const Properties values = Read(packet, XmpMimeType::Image);
    EXPECT_TRUE(Holds(values, {{"Exif.RatingPercent", "63"}}));
    values.Set(Property::Title, u"New");
    ASSERT_EQ(Build(packet, values, XmpMimeType::Image), S_OK);
    EXPECT_TRUE(Mentions(packet, "\"63\"") && Mentions(packet, "\"75\"")) << AsText(packet);
}

TEST(EmbeddedXmp, APacketLeftWithNothingGoes) {
    ByteVector packet = Packet("dc:title='Old'");
    const Properties values = Read(packet, XmpMimeType::Data);
    values.Remove(Property::Title);
    // Taking out the only property is a change, hence S_OK, and the caller gets an empty packet
    // and not an rdf:RDF element with nothing in it.
    EXPECT_EQ(Build(packet, values, XmpMimeType::Data), S_OK);
    EXPECT_TRUE(packet.empty());
    // Where there was none, none is made.
    EXPECT_EQ(Build(packet, values, XmpMimeType::Data), S_FALSE);
    EXPECT_TRUE(packet.empty());
}

TEST(XmpFactory, AFullPacketFillsTheOldExtent) {
    const How how{.factory = CreateMetaDataFactoryXMP, .mimeType = XmpMimeType::ImageFull};
    // The 9000 letters make the old packet far longer than the new values need, so its size can
    // stay only if the write fills the rest.
    ByteVector packet = Packet("dc:title='" + std::string(9000, 'x') + "'");
    const size_t oldSize = packet.size();
    const Extracted values = Extract(packet, how);
    values.Set(Property::Title, u"Short");
    values.Set(Property::Exif::ImageDescription, u"Pier");
    ASSERT_EQ(Write(packet, values, how), S_OK);
    EXPECT_EQ(packet.size(), oldSize);
    EXPECT_TRUE(Holds(Extract(packet, how), {{"Title", "Short"}, {"Exif.ImageDescription", "Pier"}}));
    // The same packet has just been read as a full one. Under this name it is refused, so the kind
    // decides and not the content.
    EXPECT_EQ(Extract(packet, {.factory = CreateMetaDataFactoryXMP, .mimeType = u"TEXT/X-XMP-DATA"}).result, E_FAIL);
}

TEST(XmpToolkitDeathTest, NothingWorksOnceItHasEnded) {
    const auto readWithoutToolkit = [] {
        // The toolkit is started first, so that the failure comes from its end and not from its
        // never having run.
        XmpToolkitReady();
        TerminateXmpToolkit();
        // _Exit leaves at once, without exit handlers or destructors of static objects, and its
        // code carries the answer: 0 if the read failed as it should.
        std::_Exit(ExtractEmbeddedXmp(Packet("dc:title='A'"), Properties::Create()) == E_FAIL ? 0 : 1);
    };
    // EXPECT_EXIT runs the call in a child process. The end of the toolkit is final, so in this
    // process it would break the tests that come later.
    EXPECT_EXIT(readWithoutToolkit(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace KvMetaData::Testing

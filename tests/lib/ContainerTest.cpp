/*
 * Checks property containers, tag copying, text conversion, bit rates, codec names and the stream
 * wrapper on objects built in memory. Tests share no state: they create their containers, act and
 * compare. In the copying tests, access tracking is switched on around the sets that count as
 * handled and off again before the copy, which then decides from the handled marks, the target's
 * values and, where given, the file's own tags before and after the write. Absent and zero are
 * told apart by Find or by listing the facts.
 */
#include "KvMetaData/KvMetaData.h"
#include "base/Text.h"
#include "lib/BitRate.h"
#include "lib/CodecNames.h"
#include "lib/CoverArt.h"
#include "lib/Iso639.h"
#include "lib/PropertyContainer.h"
#include "lib/Stream.h"
#include "lib/TagCopy.h"
#include "lib/TextProperty.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::string_view_literals;

TEST(PropertyContainer, NeverConvertsAndGivesTexts) {
    const Properties values = Properties::Create();
    values.Set(LongProperty{u"Z"}, 5);
    // The value is held as a long, so a read as double gives the default 0 and not 5 converted.
    EXPECT_EQ(values.Get(DoubleProperty{u"Z"}), 0);
    // Setting the same name with another type replaces the long, so the facts below list Z once,
    // as a double with six significant digits.
    values.Set(DoubleProperty{u"Z"}, 1234567.0);
    values.Set(DimensionProperty{u"a"}, {720, 576});
    values.Set(BooleanProperty{u"b"}, true);
    values.Set(TimeStampProperty{u"c"}, FILETIME{});
    values.Set(Int64Property{u"d"}, -1);
    // Names are ordered by code unit, which puts the upper-case Z (0x5A) before a (0x61).
    EXPECT_EQ(values.Names().front(), u"Z");
    EXPECT_EQ(
        FactsOf(values),
        (Facts{{"Z", "1.23457e+06"}, {"a", "720 x 576"}, {"b", "TRUE"}, {"c", "1601-01-01 00:00:00"}, {"d", "-1"}}));
    EXPECT_FALSE(values.Container().SetBinary(u"e", nullptr, 0));
}

TEST(PropertyContainer, TellsApartNamesOfOneLengthAndEnding) {
    const Properties values = Properties::Create();
    // Three names share their length and the ending ".Count", and "ount" and "t" are endings of
    // those. A lookup that compared just the length or the tail would mix them up. The empty name
    // counts as a name too.
    const std::u16string names[] = {u"B.Count", u"A.Count", u"C.Count", u"ount", u"t", u""};
    for (int32_t i = 0; i < std::ssize(names); ++i) values.Set(LongProperty{names[i].c_str()}, i);
    // Overwrites the 1 that the loop stored, without adding a second entry.
    values.Set(LongProperty{u"A.Count"}, 7);
    values.Remove(u"C.Count");
    // Removing a name that was not set must leave the others as they are.
    values.Remove(u"D.Count");
    EXPECT_EQ(values.Names(), (std::vector<std::u16string>{u"", u"A.Count", u"B.Count", u"ount", u"t"}));
    EXPECT_EQ(values.Get(LongProperty{u"A.Count"}), 7);
    EXPECT_EQ(values.Get(LongProperty{u"B.Count"}), 0);
    EXPECT_EQ(values.Get(LongProperty{u"t"}), 4);
    EXPECT_FALSE(values.Has(LongProperty{u"C.Count"}));
    // Copied after the removal, so the copy must bring over the remaining values without reviving
    // C.Count. The cast relies on Properties::Create making a CPropertyContainerImpl.
    CPropertyContainerImpl copy(static_cast<CPropertyContainerImpl&>(values.Container()));
    EXPECT_EQ(copy.GetLong(u"ount"), 3);
    EXPECT_FALSE(copy.HasProperty(u"C.Count"));
    values.Set(LongProperty{u"C.Count"}, 8);
    // A name added again takes its sorted place, between B.Count at 2 and ount at 4, and the
    // values behind it must still be found.
    EXPECT_EQ(values.Names()[2], u"B.Count");
    EXPECT_EQ(values.Names()[3], u"C.Count");
    EXPECT_EQ(values.Get(LongProperty{u"C.Count"}), 8);
    EXPECT_EQ(values.Get(LongProperty{u"t"}), 4);
}

TEST(PropertyContainer, ReportsWhichEditableValuesWereRead) {
    const Properties values = Properties::Create();
    for (const auto name : {Property::Album, Property::Title, Property::Genre, Property::MimeType})
        values.Set(name, u"x");
    values.Set(Property::CoverArtFrontImage[0], Bytes());
    // Read before tracking starts, so it leaves Genre unhandled.
    values.Get(Property::Genre);

    values.Container().SetAccessTracking(true);
    for (const auto name : {Property::Album, Property::Title, Property::MimeType}) values.Get(name);
    // Asking whether a value exists does not count as reading it, so Genre is still unhandled
    // below.
    values.Has(Property::Genre);
    values.Get(Property::CoverArtFrontImage[0]);

    CBinaryReceiver names;
    values.Container().GetAccessedNames(&names);
    // Each name ends with its own zero, the last one included, which makes 2 x 20 UTF-16 units or
    // 80 bytes; the sv suffix keeps those zeros in the literal. Title comes first although Album
    // was read first and sorts lower, so callers cannot take the list for the order of reading.
    EXPECT_EQ(ByteVector(names), ToUtf16(u"TAVO.MetaData.Title\0TAVO.MetaData.Album\0"sv, std::endian::native));
    EXPECT_EQ(values.AccessState(Property::Genre), kAccessUnhandled);
    EXPECT_EQ(values.AccessState(Property::CoverArtFrontImage[0]), kAccessUnhandled);
    // MimeType was read as well, but being not editable it has a state of its own and stays out of
    // the names.
    EXPECT_EQ(values.AccessState(Property::MimeType), kAccessNotEditable);
}

TEST(MetaDataContainer, KeepsStreamsInOrderAndEmptiesThemWhenCleared) {
    const Description file = Description::Create();
    const Properties held = file.AddStream(u"AUDIO", u"PCM");
    file.MetaData().InsertSubContainer(0);
    // An index past the end must neither disturb the streams in front of it nor pad the list up to
    // 7, or removing stream 3 below would succeed.
    file.MetaData().InsertSubContainer(7);
    // The insertion at 0 moved the PCM stream from 0 to 1. The same container is expected there,
    // not a copy.
    EXPECT_EQ(&file.Stream(1).Container(), &held.Container());
    EXPECT_EQ(file.MetaData().RemoveSubContainer(3), E_INVALIDARG);
    file.MetaData().Clear();
    // The handle outlives the clearing and still points to a valid container, which has lost its
    // stream type and format.
    EXPECT_TRUE(held.Names().empty());
}

TEST(PropertyTable, TranslatesBothWays) {
    size_t known = 0;
    // Ids below 100000 are tried one by one. From there on they come in blocks of 1000, of which
    // the last member is tried: 100000 gives 100999, 101000 gives 101999.
    for (uint32_t id = 0; id < 300000; id += id < 100000 ? 1 : 1000) {
        CStringReceiver name;
        uint32_t back = 0;
        const uint32_t member = id < 100000 ? id : id + 999;
        if (FAILED(Id2PropertyName(member, &name))) continue;
        ++known;
        EXPECT_EQ(Name2PropertyId(name.c_str(), &back), S_OK);
        // The name of 1092 leads back to 1093; the other known ids that are tried return to
        // themselves.
        EXPECT_EQ(back, id == 1092 ? 1093 : member);
    }
    // Failed lookups are skipped above, so without this count an empty table would pass. A block
    // counts once, and adding a property changes the number.
    EXPECT_EQ(known, 202u);

    uint32_t value = 0;
    EXPECT_TRUE(Id2PropertyType(101003, &value) == S_OK && PropertyType(value) == PropertyType::Binary);
    // An index of 1000 is one past the last member of a block, a negative index is refused, and
    // Title takes no index.
    for (const char16_t* name :
         {u"TAVO.MetaData.ChapterDescription.1000", u"TAVO.MetaData.ChapterStart.-1", u"TAVO.MetaData.Title.5", u""}) {
        EXPECT_EQ(Name2PropertyId(name, &value), E_FAIL);
    }
}

TEST(CopyTags, MakesTheTargetsTagsAndPicturesThoseOfTheSource) {
    const Properties source = Properties::Create();
    const Properties target = Properties::Create();
    source.Set(Property::TrackNumber, 3);
    source.Set(Property::CoverArtFrontCount, 2);
    // A PNG signature and header make 29 bytes, and 64 zeros bring the picture to 93. No MIME type
    // is set, so the image/png expected in the target has to come from the data.
    source.Set(Property::CoverArtFrontImage[0],
               Join({Hex("89504E470D0A1A0A 0000000D 49484452 00000001 00000001 0802000000"), ByteVector(64)}));
    source.Set(Property::CoverArtFrontMimeType[1], kLinkedPicture);
    source.Set(StringProperty{Property::CoverArtFrontImage[1]}, u"http://h/中");
    target.Set(Property::Title, u"old");
    target.Set(Property::Duration, 9);
    StorePicture(target, kOtherCover, 0, u"image/gif", Raw("GIF"), u"old");
    // The count claims far more pictures than the one stored; clearing them must still finish and
    // leave nothing of this cover kind.
    target.Set(Property::CoverArtOtherCount, INT32_MAX);

    EXPECT_EQ(CopyTags(&source.Container(), &target.Container()), S_OK);
    // Title is gone because the source has none, while Duration stays because it is not an
    // editable tag.
    EXPECT_EQ(FactsOf(target), (Facts{{"TrackNumber", "3"},
                                      {"Duration", "9"},
                                      {"CoverArtFrontCount", "2"},
                                      {"CoverArtFrontMimeType.0", "image/png"},
                                      {"CoverArtFrontImage.0", "93 bytes"},
                                      {"CoverArtFrontMimeType.1", "-->"},
                                      {"CoverArtFrontImage.1", "http://h/中"}}));

    // The third picture does not exist, so the copy fails, yet the count of 3 has already reached
    // the target.
    source.Set(Property::CoverArtFrontCount, 3);
    EXPECT_EQ(CopyCoverArt(&source.Container(), &target.Container()), E_FAIL);
    // Copying a value that the source lacks succeeds and removes it from the target.
    EXPECT_TRUE(CopyPropertyLong(Property::Duration, &source.Container(), &target.Container()));
    EXPECT_TRUE(Holds(target, {{"CoverArtFrontCount", "3"}, {"Duration", kAbsent}}));
}

TEST(CopyTags, AnEmbeddedTagGetsTheUnhandledAndKeepsWhatIsNotEditable) {
    const Properties source = Properties::Create();
    const Properties target = Properties::Create();
    source.Set(Property::Album, u"new");
    // Setting a value while tracking is on marks it as handled, so Title is handled and Album, set
    // before, is not.
    source.Container().SetAccessTracking(true);
    source.Set(Property::Title, u"handled");
    source.Container().SetAccessTracking(false);
    // The source has neither Genre nor the Exif artist: the editable Genre is removed, the other
    // is kept.
    for (const auto name : {Property::Title, Property::Genre, Property::Exif::Artist}) target.Set(name, u"old");

    EXPECT_EQ(CopyUnhandledTags(source, target), S_OK);
    // Without word of the file's own tags, the host was given the target's values: a handled one that differs is new.
    EXPECT_EQ(FactsOf(target), (Facts{{"Album", "new"}, {"Exif.Artist", "old"}, {"Title", "handled"}}));

    target.Set(Property::Title, u"own");
    CopyMissingTags(source, target);
    EXPECT_EQ(target.Get(Property::Title), u"own");
}

TEST(CopyTags, AnEmbeddedValueChangesOnlyWithTheHost) {
    struct Case {
        const char* what;
        std::optional<double> before;  // what the file's own tags held, and the host was given where there
        std::optional<double> after;   // what they hold after the write
        std::optional<double> host;
        bool handled;  // by the writer of the file's own tags
        std::optional<double> embedded;
        std::optional<double> left;
    };
    constexpr double kEmbedded = 2.5;
    // What counts is whether the host's value differs from what it was given: the own tags' value
    // or, lacking that, the embedded one. With 4 before, 3 after and 3.5 from the host, the
    // embedded tag gets the exact 3.5 and not the rounded 3. Where it held nothing, it gains a
    // value just when no writer stored it.
    const Case cases[] = {
        {"left as the own tags gave it, which hold another", 4, 4, 4, true, kEmbedded, kEmbedded},
        {"left, and the own tags hold the embedded value", kEmbedded, kEmbedded, kEmbedded, true, kEmbedded, kEmbedded},
        {"changed, and stored rounded", 4, 3, 3.5, true, kEmbedded, 3.5},
        {"removed", 4, std::nullopt, std::nullopt, false, kEmbedded, std::nullopt},
        {"given from the embedded tag and left", std::nullopt, std::nullopt, kEmbedded, true, kEmbedded, kEmbedded},
        {"given from the embedded tag and changed", std::nullopt, 5, 5, true, kEmbedded, 5},
        {"changed where the embedded tag has none", 4, 5, 5, true, std::nullopt, std::nullopt},
        {"changed where the embedded tag has none and no writer stored it", 4, 4, 5, false, std::nullopt, 5},
        {"left where no writer stored it, and the own tags still hold it", 4, 4, 4, false, kEmbedded, kEmbedded},
        {"left where no writer stored it, and the own tags lost it", 4, std::nullopt, 4, false, kEmbedded, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Properties before = Properties::Create();
        const Properties after = Properties::Create();
        const Properties source = Properties::Create();
        const Properties target = Properties::Create();
        if (c.before) before.Set(Property::Rating, *c.before);
        if (c.after) after.Set(Property::Rating, *c.after);
        // Must precede the Set, which takes the handled mark from the tracking state at that
        // moment.
        source.Container().SetAccessTracking(c.handled);
        if (c.host) source.Set(Property::Rating, *c.host);
        source.Container().SetAccessTracking(false);
        if (c.embedded) target.Set(Property::Rating, *c.embedded);

        const NativeTags native{.before = before, .after = after};
        EXPECT_EQ(CopyUnhandledTags(source, target, &native), S_OK);
        EXPECT_EQ(target.Find(Property::Rating), c.left);
    }
}

TEST(CopyTags, TheRatingPercentGoesWithTheEmbeddedStars) {
    struct Case {
        const char* what;
        std::optional<double> hostStars;  // the host was given 2
        bool starsHandled;
        std::optional<int32_t> embeddedPercent;
        std::optional<int32_t> percent;
        bool ownTagsKeepIt = true;  // the file's own tags hold the per cent after the write as they did before
    };
    // The source holds 75 per cent throughout, but changed stars decide: 3 stars give 50, and
    // removed stars take the per cent away. With unchanged stars an embedded 20 stays, and a
    // missing per cent is filled in just where the own tags lost it.
    const Case cases[] = {
        {"the own tags keep the stars, which stay out of the embedded tag", 2, false, std::nullopt, std::nullopt},
        {"the embedded per cent stays beside the stars that the own tags keep", 2, false, 20, 20},
        {"the own tags dropped it, and the stars were stored elsewhere", 2, true, std::nullopt, 75, false},
        {"the stars go in changed", 3, false, 20, 50},
        {"the stars were stored elsewhere unchanged", 2, true, 20, 20},
        {"the stars were stored elsewhere changed", 4, true, 20, 75},
        {"the stars are removed", std::nullopt, false, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Properties given = Properties::Create();
        const Properties source = Properties::Create();
        const Properties target = Properties::Create();
        given.Set(Property::Rating, 2.0);
        given.Set(Property::Exif::RatingPercent, 75);
        source.Set(Property::Exif::RatingPercent, 75);
        if (c.hostStars) source.Set(Property::Rating, *c.hostStars);
        source.Container().SetAccessTracking(true);
        // Marks the stars alone; the per cent was set with tracking off and stays unhandled.
        if (c.starsHandled) source.MarkHandled(Property::Rating.name);
        source.Container().SetAccessTracking(false);
        if (c.embeddedPercent) target.Set(Property::Exif::RatingPercent, *c.embeddedPercent);

        const NativeTags native{.before = given};
        CopyAllTags(given, native.after);
        if (!c.ownTagsKeepIt) native.after.Remove(Property::Exif::RatingPercent);
        CopyUnhandledTags(source, target, &native);
        EXPECT_EQ(target.Find(Property::Exif::RatingPercent), c.percent);
    }
}

TEST(TagCopy, AnOverstatedPictureCountIsNotWalkedToItsEnd) {
    const Properties source = Properties::Create();
    const Properties target = Properties::Create();
    source.Set(Property::CoverArtFrontCount, INT32_MAX);
    source.Set(Property::CoverArtFrontMimeType[0], u"image/png");
    source.Set(Property::CoverArtFrontImage[0], AsBytes("picture"));

    EXPECT_EQ(CopyUnhandledTags(source, target), S_OK);
    // The count is written from the pictures found, not taken over from the source.
    EXPECT_EQ(target.Get(Property::CoverArtFrontCount), 1);
}

TEST(TextProperty, ConvertsAndRecognisesAnUnchangedValue) {
    const Properties values = Properties::Create();
    const TextProperty gain{Property::ReplayGainTrackGain, GetDoublePropertyDecibelText};
    EXPECT_EQ(gain.Text(values), u"+0.00 dB");
    gain.Store(values, u"-6.125 dB");
    // Compares numbers, not texts, so the extra zero and the missing unit make no difference.
    EXPECT_TRUE(gain.ReadsAs(u"-6.1250", values));
    // The text has two decimals and reads back as a number other than the stored -6.125.
    EXPECT_FALSE(gain.ReadsAs(gain.Text(values), values));
    // An absent track number is not the same as 0.
    EXPECT_FALSE(TextProperty(Property::TrackNumber).ReadsAs(u"0", values));
    values.Set(Property::TrackNumber, 3);
    // The total behind the slash is ignored.
    EXPECT_TRUE(TextProperty(Property::TrackNumber).ReadsAs(u"3/12", values));
}

TEST(BitRate, IsRoundedAndDistributed) {
    const Description file = Description::Create();
    // No duration gives no rate, 1e9 seconds give 0.01 bit/s, which rounds to 0, and 1e-9 seconds
    // give 1e16, too large for 32 bits.
    for (const double seconds : {0.0, 1e9, 1e-9}) EXPECT_FALSE(ComputeBitRate(file, 1250000, seconds));
    ASSERT_TRUE(ComputeBitRate(file, 1250000, 10));
    file.SetDuration(10);
    file.AddStream().Set(Property::BitRate, 800000);
    const Properties audio = file.AddStream();
    file.AddStream();
    // Two streams lack a bit rate, so the remainder cannot be assigned to either.
    EXPECT_FALSE(DistributeStreamBitRates(file, 50000));
    file.RemoveStream(2);
    audio.Set(Property::DurationPrecise, 1e-9);
    EXPECT_FALSE(DistributeStreamBitRates(file, 50000));
    audio.Remove(Property::DurationPrecise);
    EXPECT_TRUE(DistributeStreamBitRates(file, 50000));
    // 1250000 bytes in 10 seconds are 1000000 bit/s. Less 800000 for the first stream and 40000
    // for the 50000 bytes of overhead, 160000 remain.
    EXPECT_EQ(audio.Get(Property::BitRate), 160000);
}

TEST(CodecNames, AreFoundHoweverTheCodecIsIdentified) {
    // Subtype codes are case-sensitive, and tag 0x55 needs the sample rate to tell MPEG-2 from
    // MPEG-1.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {LookupFourCCName("mp4v"_4cc), u"MPEG4_P2"},
        {LookupFourCCName(SwapFourCc(2)), u"MS_RLE"},
        {LookupVideoSubtypeName(MediaGuid(SwapFourCc("WVC1"_4cc))), u"VC1"},
        {LookupVideoSubtypeName(MediaGuid(SwapFourCc("wvc1"_4cc))), u"UNKNOWN"},
        {LookupWaveFormatTagName(0x55, 22050), u"MPEG2_L3"},
        {LookupWaveFormatTagName(0x55, 96000), u"MPEG_L3"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(name, expected);
    EXPECT_STREQ(NormalizeIso639Code("fre"), "fra");
    // Two letters are not a code for this function, which gives "und"; a region suffix is cut off.
    EXPECT_STREQ(NormalizeIso639Code("fr"), "und");
    EXPECT_STREQ(NormalizeIso639Code("zul-ZA"), "zul");
    EXPECT_STREQ(ConvertIso639Alpha2ToAlpha3("e"), "und");
    EXPECT_STREQ(ConvertIso639Alpha2ToAlpha3("en-US"), "eng");
}

TEST(Stream, MovesDataLikeOneLargeBuffer) {
    const ByteVector bytes = Noise(700000);
    const struct {
        uint64_t from, to;
        int64_t length;
        ByteVector expected;
    } cases[] = {
        {60, 20, 0, Join({Slice(bytes, 0, 20), Slice(bytes, 60)})},
        {20, 60, 0, Join({Slice(bytes, 0, 60), Slice(bytes, 20)})},
        {20, 60, 10, Join({Slice(bytes, 0, 60), Slice(bytes, 20, 10), Slice(bytes, 70)})},
        {699990, 0, INT64_MAX, Join({Slice(bytes, 699990), Slice(bytes, 10)})},
        {700000, 50, 0, ToVector(Slice(bytes, 0, 50))},
        {700000, 50, 10, bytes},
    };
    for (const auto& [from, to, length, expected] : cases) {
        const auto memory = MakeRef<TestStream>(bytes);
        // Far less than the 700000 bytes, so a long move takes several transfers, and an
        // overlapping one to a higher position must not overwrite bytes still to be read.
        memory->longestTransfer = 100000;
        EXPECT_TRUE(CStream(memory.Get()).MoveData(from, to, length));
        EXPECT_TRUE(memory->Contents() == expected) << from << " to " << to;
    }
}

TEST(Stream, ReportsFailuresAndAllocatesOnlyWhatIsThere) {
    // The Ref made here ends with the statement, so the CStream has to hold its own reference.
    CStream stream(MakeRef<TestStream>(Noise(40)).Get());
    uint8_t byte = 0;
    EXPECT_EQ(stream.Read(&byte, 0), -1);
    EXPECT_EQ(stream.Write(nullptr, 1), -1);
    // Of 40 bytes 30 follow position 10; the buffer is sized by them and not by the request.
    EXPECT_EQ(stream.ReadAt(10, UINT64_MAX).size(), 30u);
    // Position 41 lies past the end, whereas a start exactly at the end is accepted, as the moves
    // from 700000 show.
    EXPECT_FALSE(stream.MoveData(41, 0, 0));
    EXPECT_EQ(stream.LastResult(), E_INVALIDARG);
    EXPECT_EQ(CStream(nullptr).GetSize(), -1);
}

}  // namespace
}  // namespace KvMetaData::Testing

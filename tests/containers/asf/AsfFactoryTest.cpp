/*
 * Checks how ASF metadata is read and written, on real files and on files built object by object.
 * A test extracts properties with a chosen factory and compares them as text; where it writes, it
 * changes those same properties and saves them to a file in a temporary folder. The result is read
 * back as properties, as raw attribute values or as whole file bytes, since each shows changes
 * that the others may hide.
 */
#include "containers/asf/AsfFactory.h"

#include "containers/Factories.h"
#include "containers/asf/Pictures.h"
#include "containers/asf/PlayDuration.h"
#include "platform/asf/AsfBuilder.h"
#include "support/Harness.h"

namespace KvMetaData::Testing::AsfBytes {
namespace {

const How kAlone{.factory = CreateMetaDataFactoryAsf, .mimeType = u"audio/x-ms-wma"};

How AloneWith(const char16_t* option) {
    return {.factory = kAlone.factory, .mimeType = kAlone.mimeType, .options = {option}};
}

IMetaDataFactory* WithoutRuntime(IMetaDataHandler* handler) {
    return CreateAsfFactory(handler, nullptr);
}

IMetaDataFactory* WithEditorOnly(IMetaDataHandler* handler) {
    // Static, because the factory is given its address; the entry points not named here stay at
    // their defaults.
    static const Runtime runtime{.WMCreateEditor = kBuiltInRuntime.WMCreateEditor};
    return CreateAsfFactory(handler, &runtime);
}

// Returns the raw value of each attribute of that name in the editor's order, which shows copies
// and totals that the properties leave out.
std::vector<ByteVector> ValuesOf(const std::string& path, std::u16string_view name) {
    MetadataEditor editor;
    EXPECT_EQ(editor.OpenEx(FileNameToText(path), FileAccess::Read), S_OK);
    std::vector<ByteVector> values;
    for (const size_t index : editor.Attributes().GetAttributeIndices(0, name)) {
        values.push_back(ToVector(editor.Attributes().GetAttributeByIndex(index)->value));
    }
    return values;
}

TEST(Asf, DescribesRealFiles) {
    const auto stream = MakeRef<TestStream>(DataFile("asf/tone.wma"));
    const Extracted song = Extract(*stream, kAlone);
    EXPECT_TRUE(Holds(song, {{"ContainerFormat", "ASF"},
                             {"Title", "Tone"},
                             {"Creator", "Ann"},
                             {"SubTitle", "Note"},
                             {"TrackNumber", "3"},
                             {"ProductionYear", "2009"},
                             {"Duration", "1"},
                             {"MaxBitRate", "24000"},
                             {"AsfIndexPresent", "TRUE"},
                             {"Unseekable", kAbsent},
                             {"ProtectedContent", "FALSE"}}));
    EXPECT_TRUE(Holds(song.Stream(0), {{"StreamFormat", "WMA"},
                                       {"FormatTag", "353"},
                                       {"SamplingRate", "8000"},
                                       {"NumberOfChannels", "1"},
                                       {"BitRate", "24000"},
                                       {"Duration", "1"}}));
    // The bytes read add up to the header object's size, so the presence of an index is told
    // without fetching the index or the packets.
    EXPECT_EQ(stream->bytesRead, ParseObjectHeader(stream->Contents()).size);

    const Extracted clip = Extract(DataFile("asf/clip.wmv"));
    EXPECT_TRUE(Holds(clip, {{"MimeType", "video/x-ms-wmv"}, {"UPnPMediaClass", "object.item.videoItem.movie"}}));
    EXPECT_TRUE(
        Holds(clip.Stream(0),
              {{"OriginalStreamNumber", "2"}, {"FourCC", "WMV2"}, {"Resolution", "32 x 24"}, {"FrameRate", "25"}}));
    EXPECT_DOUBLE_EQ(clip.Stream(0).Get(Property::AspectRatio), 16.0 / 9);
}

TEST(Asf, RetypesByTheExactSuffixOnly) {
    for (const auto& [name, format] : Facts{{"/a.dvr-ms", "DVR_MS"}, {"/a.DVR-MS", "ASF"}}) {
        const How how{.factory = kAlone.factory, .mimeType = u"VIDEO/X-MS-WMV", .name = FromUtf8(name)};
        EXPECT_TRUE(Holds(Extract(File({FileObject()}), how), {{"ContainerFormat", format}}));
    }
}

TEST(Asf, ConvertsAttributes) {
    // Names match by case, and a value of the wrong type or length gives no property: a Dword of
    // two bytes is dropped, and so is a disc number that is not text. The binary text is
    // Windows-1252, where byte 0x80 is the euro sign.
    const std::pair<Tag, Facts> kCases[] = {
        {TextTag(u"WM/Genre", u""), {{"Genre", kAbsent}}},
        {TextTag(u"wm/genre", u"Pop"), {{"Genre", kAbsent}}},
        {TextTag(u"WM/Year", u"1999 or so"), {{"ProductionYear", "1999"}}},
        {TextTag(u"replaygain_album_gain", u"-6.50 dB"), {{"ReplayGainAlbumGain", "-6.5"}}},
        {TextTag(u"replaygain_track_peak", u""), {{"ReplayGainTrackPeak", "0"}}},
        {{u"replaygain_track_peak", AttributeType::String, {}}, {{"ReplayGainTrackPeak", kAbsent}}},
        {DwordTag(u"WM/TrackNumber", 9), {{"TrackNumber", "9"}}},
        {{u"WM/TrackNumber", AttributeType::Dword, Hex("09 00")}, {{"TrackNumber", kAbsent}}},
        {DwordTag(u"WM/PartOfSet", 2), {{"DiscNumber", kAbsent}}},
        {{u"GN/ExtData", AttributeType::Binary, Raw("\x80x")}, {{"GracenoteExtData", "€x"}}},
        {{u"WM/WMCollectionID", AttributeType::Guid, ByteWriter().Guid(kAudioMedia).Take()},
         {{"WMCollectionID", "{F8699E40-5B4D-11CF-A8FD-00805F5C442B}"}}},
        {{u"WM/WMCollectionID", AttributeType::Guid, ByteVector(16)}, {{"WMCollectionID", kAbsent}}},
    };
    for (const auto& [tag, facts] : kCases) {
        EXPECT_TRUE(Holds(Extract(File({FileObject(), Descriptors({tag})}), kAlone), facts));
    }
}

// The preroll is in milliseconds and must be multiplied by 10'000 to match the play duration. For
// UINT64_MAX / 100 the product no longer fits 64 bits, and a wrapped one would give a false
// duration.
TEST(Asf, TakesTheDurationFromTheHeaderWhenTheRuntimeHasNone) {
    // With 3 s of preroll, 55'000'001 units of 100 ns leave just over 2.5 s, which rounds to 3,
    // while 34'999'999 leave just under 0.5 s, which rounds to 0 and gives no duration at all. The
    // bit rate uses the unrounded time: 184 bytes * 8 / 2.5 s is 589.
    const std::pair<FileFacts, Facts> kCases[] = {
        {{.playDuration = 55'000'001}, {{"Duration", "3"}, {"BitRate", "589"}}},
        {{.flags = 3}, {{"DurationPrecise", "2"}, {"Unseekable", "TRUE"}, {"AsfIndexPresent", "FALSE"}}},
        {{.playDuration = 34'999'999}, {{"Duration", kAbsent}, {"DurationPrecise", kAbsent}, {"BitRate", kAbsent}}},
        {{.preroll = UINT64_MAX / 100}, {{"Duration", kAbsent}}},
    };
    for (const auto& [file, facts] : kCases) EXPECT_TRUE(Holds(Extract(File({FileObject(file)}), kAlone), facts));

    // None has file properties that count. The second file puts an object of size 0 in front of
    // them, less than its own header, so a walk cannot step past it; the third holds them behind
    // the header object.
    for (const ByteVector& file :
         {Noise(200), File({ByteVector(24), FileObject()}), Join({File({Audio(1)}), FileObject()})}) {
        CStream stream(MakeRef<TestStream>(file).Get());
        EXPECT_EQ(ReadAsfPlayDuration(stream), 0u);
    }
}

TEST(Asf, MeasuresVideoAsFarAsAsked) {
    // 25 frames a second of 100 bytes each, and of 400 from the 251st on; the pixels are 3:2.
    std::vector<ByteVector> packets;
    for (uint32_t i = 0; i <= 300; ++i) {
        // The extra bytes match the two extensions declared below: the size 0xFFFF there means
        // that the payload states the length, here 01 00, for the one byte EE. Only behind it
        // stands the pixel shape, 03 02.
        packets.push_back(Packet(Payload(1, i < 250 ? 100 : 400, 3000 + 40 * i, 0, Hex("01 00 EE  03 02"))));
    }
    const auto clip = [&](uint64_t timePerFrame, const How& how) {
        const ByteVector more =
            Extended(1, timePerFrame, {{MediaGuid(1), 0xFFFF}, {WM_SampleExtensionGUID_PixelAspectRatio, 2}});
        return Extract(File({FileObject(), Extension({more}), Video(1, Bitmap("WMV3"_4cc, -240))}, packets), how);
    };
    // With no stated time per frame the packets are measured, but only the first ones: 100 bytes *
    // 8 * 25 is 20000, without the larger frames from 10 s on. The shape is 320 / 240 * 3 / 2 = 2.
    EXPECT_TRUE(Holds(clip(0, kAlone).Stream(0), {{"FrameRate", "25"},
                                                  {"BitRate", "20000"},
                                                  {"Duration", "2"},
                                                  {"Resolution", "320 x 240"},
                                                  {"AspectRatio", "2"}}));
    // 200'000 units are 20 ms, so the stated 50 frames a second win, and the packets are not
    // measured.
    EXPECT_TRUE(
        Holds(clip(200'000, kAlone).Stream(0), {{"FrameRate", "50"}, {"BitRate", "111000"}, {"AspectRatio", "2"}}));
    EXPECT_TRUE(
        Holds(clip(0, AloneWith(Option::FastExtraction)).Stream(0), {{"FrameRate", kAbsent}, {"BitRate", "111000"}}));
    // The last frame starts 300 * 40 ms = 12 s after the first. The frames behind the first hold
    // 249 * 100 + 51 * 400 = 45'300 bytes, and 45'300 * 8 / 12 is 30200.
    EXPECT_TRUE(Holds(clip(200'000, AloneWith(Option::ThoroughExtraction)).Stream(0),
                      {{"FrameRate", "50"}, {"BitRate", "30200"}, {"DurationPrecise", "12"}}));
}

TEST(Asf, NamesRecordedAndProtectedStreams) {
    const ByteVector rates = MakeObject(ObjectId::StreamBitrateProperties, Hex("01 00  01 00 10 27 00 00"));
    // The protected streams carry their real format in their extra bytes: 61 01 is 0x0161, or 353.
    // Video is listed first, then sound in file order, so the streams numbered 1, 3 and 2 come out
    // as 0, 1 and 2.
    const ByteVector file =
        File({FileObject(), Extension({Extended(3, 0, {}, RecordedAudio(3))}), rates,
              Audio(2, Wave(0x5052, Hex("00 61 01"))), Video(1, Bitmap("prdy"_4cc, 240, Raw("wvc1")))});
    // The name leads to no file, so the protection test fails and must not undo the finding.
    const Extracted marked =
        Extract(file, {.factory = kAlone.factory, .mimeType = kAlone.mimeType, .name = u"/none/a.wmv"});
    EXPECT_TRUE(Holds(marked, {{"ProtectedContent", "TRUE"}, {"ProtectionScheme", "PlayReady"}}));
    EXPECT_TRUE(Holds(marked.Stream(0), {{"FourCC", "WVC1"}, {"StreamFormat", "VC1"}, {"BitRate", "10000"}}));
    EXPECT_TRUE(Holds(marked.Stream(1), {{"StreamFormat", "AC3"}, {"FormatTag", kAbsent}, {"BitRate", "111000"}}));
    EXPECT_TRUE(Holds(marked.Stream(2), {{"StreamFormat", "WMA"}, {"FormatTag", "353"}, {"BitRate", "64000"}}));

    const TempFolder folder;
    // Four zero bytes are a Bool of false, which must not outweigh a sign of protection.
    const ByteVector denial = Descriptors({{u"Is_Protected", AttributeType::Bool, ByteVector(4)}});
    // In 0x8001 the top bit marks stream 1 as encrypted. Neither sign names a scheme, so none is
    // reported.
    for (const ByteVector& sign : {Audio(0x8001), MakeObject(ObjectId::ExtendedContentEncryption, {})}) {
        const Facts facts = {{"ProtectedContent", "TRUE"}, {"ProtectionScheme", kAbsent}};
        EXPECT_TRUE(Holds(Extract(File({FileObject(), sign}), kAlone), facts));
        EXPECT_TRUE(Holds(ExtractFile(folder.Put("a.wma", File({FileObject(), denial, sign})), kAlone), facts));
    }
}

TEST(Asf, FallsBackOnTheEditorAndTheContainerLibrary) {
    const TempFolder folder;
    const ByteVector tags =
        Descriptors({TextTag(u"Title", u"T"), DwordTag(u"AspectRatioX", 3), DwordTag(u"AspectRatioY", 2)});
    const ByteVector bytes = File({FileObject(), Audio(1), Video(2), tags});
    const std::string path = folder.Put("a.wmv", bytes);
    const How bare{.factory = WithoutRuntime, .mimeType = kAlone.mimeType};

    // The editor alone still yields tags, times and the shape: 320 / 240 * 3 / 2 = 2.
    const Extracted edited = ExtractFile(path, {.factory = WithEditorOnly, .mimeType = kAlone.mimeType});
    EXPECT_TRUE(Holds(edited, {{"Title", "T"}, {"MP4CreationTime", "2000-01-01 00:00:00"}}));
    EXPECT_TRUE(Holds(edited.Stream(0), {{"AspectRatio", "2"}, {"Duration", "2"}}));

    // Two ways to the container library: no runtime, and a header cut short, since 60 bytes are
    // more than the 50 of an empty data object. It finds the streams but no title or duration, and
    // corrects the audio type to video.
    for (const Extracted& file : {ExtractFile(path, bare), Extract(Slice(bytes, 0, bytes.size() - 60), kAlone)}) {
        EXPECT_EQ(file.result, S_OK);
        EXPECT_TRUE(Holds(file, {{"ContainerFormat", "ASF"}, {"MimeType", "video/x-ms-wmv"}, {"Title", kAbsent}}));
        EXPECT_TRUE(Holds(file.Stream(0), {{"FourCC", "WMV3"}, {"Resolution", "320 x 240"}, {"Duration", kAbsent}}));
        EXPECT_TRUE(Holds(file.Stream(1), {{"StreamFormat", "WMA"}, {"SamplingRate", "44100"}, {"BitRate", "500000"}}));
    }
    EXPECT_EQ(WriteByPath(path, edited, bare), E_POINTER);

    // Bytes that nothing recognizes give the missing runtime's error and an emptied type; a file
    // of another container gives E_FAIL and keeps the type it was told.
    const Extracted noise = Extract(Noise(300), bare);
    EXPECT_EQ(noise.result, E_POINTER);
    EXPECT_TRUE(Holds(noise, {{"MimeType", ""}}));
    const Extracted movie = Extract(DataFile("../../examples/samples/clip.mp4"), bare);
    EXPECT_EQ(movie.result, E_FAIL);
    EXPECT_TRUE(Holds(movie, {{"MimeType", "audio/x-ms-wma"}}));
}

TEST(Asf, WritesTagsBesideXmpAndLeavesTheRest) {
    const TempFolder folder;
    const ByteVector original = DataFile("asf/tone.wma");
    const std::string path = folder.Put("a.wma", original);
    const Extracted file = ExtractFile(path);
    // Properties written back as they were read must change no byte, yet count as handled.
    ASSERT_EQ(WriteByPath(path, file, kAlone), S_OK);
    EXPECT_EQ(LoadFile(path), original);
    EXPECT_EQ(file.AccessState(Property::ProductionYear), kAccessHandled);

    file.Remove(Property::Creator);  // which the file holds twice
    file.Set(Property::Title, u"Néw");
    file.Set(Property::Comment, u"Seen");
    file.Set(Property::GracenoteFileID, u"id");
    file.Set(Property::ReplayGainTrackGain, 6.5);
    file.Set(Property::ReplayGainTrackPeak, 0.98);
    ASSERT_EQ(WriteByPath(path, file), S_OK);
    EXPECT_TRUE(
        Holds(ExtractFile(path), {{"Title", "Néw"}, {"Creator", kAbsent}, {"Comment", "Seen"}, {"SubTitle", "Note"}}));
    // The year and the track were not set. Their properties hold only 2009 and 3, so writing those
    // back would lose the date and the total.
    for (const Tag& tag :
         {TextTag(u"WM/Year", u"2009-05-01"), TextTag(u"WM/TrackNumber", u"3/12"),
          TextTag(u"replaygain_track_gain", u"+6.50 dB"), TextTag(u"replaygain_track_peak", u"0.980000"),
          Tag{u"GN/UniqueFileIdentifier", AttributeType::Binary, Raw("id")}}) {
        EXPECT_EQ(ValuesOf(path, tag.name), std::vector<ByteVector>{tag.value});
    }
    const ByteVector written = LoadFile(path);
    // The header may change its size, but what stood behind it must follow unchanged.
    EXPECT_TRUE(StartsWith(BehindHeader(written), AsText(BehindHeader(original))));
    ASSERT_EQ(WriteByPath(path, file), S_OK);
    EXPECT_EQ(LoadFile(path), written);

    file.Set(Property::MimeType, u"AUDIO/X-MS-WMA");
    EXPECT_EQ(WriteByPath(path, file, kAlone), E_FAIL);
}

TEST(Asf, ChangesOnlyTheFirstCopyAndItsRepeats) {
    const TempFolder folder;
    const ByteVector library =
        Records(ObjectId::MetadataLibrary,
                {TextTag(u"WM/Genre", u"Pop", 1), TextTag(u"WM/Genre", u"Pop"), TextTag(u"WM/Genre", u"Jazz")});
    // The editor lists the descriptors ahead of the library, though the library comes first in the
    // file, so this Pop is the first copy.
    const ByteVector first =
        Descriptors({TextTag(u"WM/Genre", u"Pop"), DwordTag(u"WM/PartOfSet", 2), TextTag(u"Title", u"T")});
    const std::string path = folder.Put("a.wma", File({FileObject(), Extension({library}), first}));
    const Extracted file = ExtractFile(path, kAlone);
    // 80'000 bytes of UTF-16 exceed the 16-bit size of a descriptor, so the title needs a record
    // with a wider size field.
    const std::u16string longTitle(40'000, u'x');
    file.Set(Property::Genre, u"");
    file.Set(Property::Title, longTitle);
    ASSERT_EQ(WriteByPath(path, file, kAlone), S_OK);
    // The first copy and the library's plain Pop, which repeats it, take the new value; the Pop
    // marked 1 and the different Jazz stay.
    EXPECT_EQ(ValuesOf(path, u"WM/Genre"), (std::vector{Wide(u""), Wide(u"Pop"), Wide(u""), Wide(u"Jazz")}));
    // A Dword here is read as no property, and that absence must not delete it.
    EXPECT_EQ(ValuesOf(path, u"WM/PartOfSet").size(), 1u);
    EXPECT_TRUE(ExtractFile(path, kAlone).Get(Property::Title) == longTitle);
}

TEST(Asf, ANewNumberKeepsItsTotal) {
    const TempFolder folder;
    const std::string path = folder.Put(
        "a.wma",
        File({FileObject(), Descriptors({TextTag(u"WM/TrackNumber", u"2/10"), TextTag(u"WM/PartOfSet", u"1/2")})}));
    const Extracted file = ExtractFile(path, kAlone);
    // Only the part before the slash is replaced, whether set as a number or as text.
    file.Set(Property::TrackNumber, 7);
    file.Set(Property::DiscNumber, u"2");
    ASSERT_EQ(WriteByPath(path, file, kAlone), S_OK);
    EXPECT_EQ(ValuesOf(path, u"WM/TrackNumber"), std::vector<ByteVector>{Wide(u"7/10")});
    EXPECT_EQ(ValuesOf(path, u"WM/PartOfSet"), std::vector<ByteVector>{Wide(u"2/2")});
}

TEST(Asf, ReplacesOnlyThePicturesThatItReads) {
    Tag malformed = PictureTag(3, u"image/png", Noise(9));
    // Now one byte shorter than the length it states, so it cannot be read as a picture.
    malformed.value.pop_back();
    const Tag text = TextTag(u"WM/Picture", u"\3");
    // Type 6 yields no property, not even as other cover art.
    const Tag media = PictureTag(6, u"image/png", Noise(5));
    const Tag link = PictureTag(4, u"-->", Raw("http://a/b"));
    const ByteVector original = File(
        {FileObject(), Descriptors({malformed, text, PictureTag(3, u"image/jpeg", Noise(7), u"Front"), media, link})});
    const TempFolder folder;
    const std::string path = folder.Put("a.wma", original);
    const Extracted file = ExtractFile(path, kAlone);
    EXPECT_TRUE(Holds(file, {{"CoverArtFrontCount", "1"},
                             {"CoverArtFrontImage.0", "7 bytes"},
                             {"CoverArtFrontDescription.0", "Front"},
                             {"CoverArtBackCount", "1"},
                             {"CoverArtBackImage.0", "http://a/b"},
                             {"CoverArtOtherCount", kAbsent}}));
    EXPECT_EQ(WriteByPath(path, file, kAlone), S_OK);

    // Pictures skipped on reading must not be taken for removed ones.
    const How ignoring = AloneWith(Option::IgnoreCoverArt);
    const Extracted withoutPictures = ExtractFile(path, ignoring);
    EXPECT_FALSE(withoutPictures.Has(Property::CoverArtFrontCount));
    EXPECT_EQ(WriteByPath(path, withoutPictures, ignoring), S_OK);

    // Without its MIME type picture 0 counts as removed. Picture 7 then has a type but no image,
    // which fails the write.
    file.Remove(Property::CoverArtFrontMimeType[0]);
    file.Set(StringProperty{u"TAVO.MetaData.CoverArtFrontMimeType.07"}, u"image/png");
    EXPECT_EQ(WriteByPath(path, file, kAlone), kIncompletePicture);
    // This covers the two earlier writes as well, which had nothing to change.
    EXPECT_EQ(LoadFile(path), original);

    file.Set(Property::CoverArtFrontImage[7], Noise(70'000));
    ASSERT_EQ(WriteByPath(path, file, kAlone), S_OK);
    // Attributes that were unread or unchanged keep their bytes, and the new picture comes last.
    EXPECT_TRUE(ValuesOf(path, u"WM/Picture") == (std::vector{malformed.value, text.value, media.value, link.value,
                                                              PictureTag(3, u"image/png", Noise(70'000)).value}));
}

}  // namespace
}  // namespace KvMetaData::Testing::AsfBytes

/*
 * Runs the Matroska factory from end to end: builds a file from bytes or loads a stored one,
 * extracts its properties, and for the write tests changes a few values, writes them back by path
 * and compares the bytes on disk. Holds checks the properties that a table names, and kAbsent
 * stands for a property that must not be there. The speed option decides where durations and rates
 * come from: the header and tags alone, a sample of frames, or a pass over the frames. The last
 * test drives the two file adapters directly.
 */
#include <cmath>

#include "images/xmp/Packets.h"
#include "matroska/Factories.h"
#include "matroska/MatroskaBuilder.h"
#include "matroska/factory/Adapters.h"
#include "matroska/factory/CodecNames.h"
#include "matroska/factory/TagMap.h"
#include "platform/SystemError.h"
#include "support/Harness.h"

namespace KvMetaData::Matroska {
namespace {

using namespace Building;

// Sets up a run in which the Matroska factory is the one named, with the MIME type fixed, so that
// a result can be put down to this factory. The options go through as given; without them the
// extraction runs at its normal depth.
How Alone(std::vector<const char16_t*> options = {}) {
    return {.factory = CreateMetaDataFactoryMatroska, .mimeType = u"video/x-matroska", .name = {}, .options = options};
}

// Track 1 of type 2, which is audio. With no video track beside it, a file made from this is
// reported as audio/x-matroska.
const ByteVector kAudio = El(kTracks, {Track(1, 2, "A_AC3")});
const ByteVector kOneFrame = Cluster(0, {Block(1, 0)});
const ByteVector kSps = Hex("6764000aacd94636c044000003000400000300ca3c489658");  // 8 bits, 50 fields a second

// Aims a tag at one track by its UID, not by a level as Tag does. The builder makes UIDs 100
// larger than track numbers, so track 7 is reached with 107.
ByteVector TrackTag(uint64_t uid, Children simpleTags) {
    return El(0x7373, {El(0x63C0, {UInt(0x63C5, uid)}), Join(simpleTags)});
}

// Puts the codec's setup record into the CodecPrivate of the single video track. The default frame
// is nine zero bytes, which hold no parameter set, so what a test finds must then come from the
// record.
Extracted ExtractVideo(std::string_view codec, const ByteVector& codecPrivate,
                       const ByteVector& frame = ByteVector(9)) {
    const auto tracks = El(kTracks, {Track(1, 1, codec, {El(0x63A2, {codecPrivate})})});
    return Extract(File({Info(40), tracks, Cluster(0, {Block(1, 0, kKey, frame)})}), Alone());
}

TEST(MatroskaFactory, DescribesRealFiles) {
    const auto clip = Extract(DataFile("matroska/clip.mkv"), Alone());
    ASSERT_EQ(clip.result, S_OK);
    ASSERT_EQ(clip.StreamCount(), 2u);
    EXPECT_TRUE(Holds(clip, {{"ContainerFormat", "MATROSKA"}, {"MimeType", "video/x-matroska"}}));
    // The rate is kept as a fraction of fields: 50 over 2 gives the 25 frames a second reported
    // beside it.
    EXPECT_TRUE(Holds(clip.Stream(0), {{"StreamFormat", "MPEG4_H264"},
                                       {"Resolution", "96 x 96"},
                                       {"FrameRate", "25"},
                                       {"Interlaced", "FALSE"},
                                       {"BitDepth", "8"},
                                       {"FramerateNumerater", "50"},
                                       {"FramerateDonominator", "2"}}));
    EXPECT_TRUE(Holds(clip.Stream(1), {{"StreamFormat", "AAC"},
                                       {"SamplingRate", "8000"},
                                       {"NumberOfChannels", "1"},
                                       {"StreamLanguage", "deu"},
                                       {"SampleSize", kAbsent},
                                       {"FrameRate", kAbsent}}));

    EXPECT_TRUE(Holds(Extract(DataFile("matroska/hdr.mkv"), Alone()).Stream(0), {{"BitDepth", "10"},
                                                                                 {"GeneralProfileIdc", "2"},
                                                                                 {"HDR", "1"},
                                                                                 {"MatrixCoeffs", "9"},
                                                                                 {"FramerateNumerater", "25"}}));
    EXPECT_TRUE(Holds(Extract(DataFile("matroska/clip.webm"), Alone()).Stream(0), {{"StreamFormat", "VP9"}}));
}

TEST(MatroskaFactory, OrdersStreamsByKindAndReadsTheirEntries) {
    // The display size of 2 by 1 outranks the 720 by 576 pixels, so the aspect ratio is 2 and not
    // 1.25.
    const auto video = El(0xE0, {UInt(0x9A, 1), UInt(0xB0, 720), UInt(0xBA, 576), UInt(0x54B0, 2), UInt(0x54BA, 1)});
    // Two sampling rates are stored. The output rate, 48000, is the one reported, as for codecs
    // that double their core rate while decoding.
    const auto audio = El(0xE1, {Real(0xB5, 24000), Real(0x78B5, 48000), UInt(0x6264, 24)});
    // The tracks are stored backwards, subtitle first and video last, so the stream order below
    // can only come from sorting by kind. The track of type 16, a logo, yields no stream, which
    // leaves three of the four.
    const auto tracks = El(kTracks, {Track(4, 17, "S_VOBSUB", {Str(0x22B59C, "fre")}), Track(3, 16, "B_LOGO"),
                                     Track(2, 2, "A_FLAC", {audio}), Track(1, 1, "V_MPEG2", {video})});
    const auto file = Extract(File({Info(2500), tracks, kOneFrame}), Alone());
    ASSERT_EQ(file.StreamCount(), 3u);
    // 2500 ms is rounded to 3 whole seconds, while the precise value keeps the half.
    EXPECT_TRUE(Holds(file, {{"Duration", "3"}, {"DurationPrecise", "2.5"}}));
    EXPECT_TRUE(Holds(file.Stream(0),
                      {{"StreamType", "VIDEO"}, {"Interlaced", "TRUE"}, {"AspectRatio", "2"}, {"Duration", "3"}}));
    // The audio track stores no language, and Matroska's default for that is English.
    EXPECT_TRUE(Holds(file.Stream(1), {{"SamplingRate", "48000"}, {"SampleSize", "24"}, {"StreamLanguage", "eng"}}));
    // The stored code "fre" comes out as its other ISO 639-2 form, "fra". The track number 4 is
    // kept although the stream now stands third.
    EXPECT_TRUE(Holds(file.Stream(2), {{"StreamType", "SUBPICTURE"},
                                       {"StreamFormat", "DVD"},
                                       {"StreamLanguage", "fra"},
                                       {"OriginalStreamNumber", "4"}}));
}

// Muxers leave out the elements that hold their default value; a stored 0 is a value.
TEST(MatroskaFactory, AnElementLeftOutHasItsDefault) {
    // The first list goes inside the audio element and the second beside it in the track entry,
    // where the language belongs.
    const auto audioOf = [](Children audio, Children more = {}) {
        return File({Info(1000), El(kTracks, {Track(1, 2, "A_FLAC", {El(0xE1, audio), Join(more)})}), kOneFrame});
    };
    // The 720 by 576 pixels are in each picture, so a case that adds no usable display size or
    // crop ends at 720 / 576 = 1.25.
    const auto videoOf = [](Children video) {
        const ByteVector size = Join({UInt(0xB0, 720), UInt(0xBA, 576)});
        return File({Info(1000), El(kTracks, {Track(1, 1, "V_MPEG2", {El(0xE0, {size, Join(video)})})}), kOneFrame});
    };
    // The crops of 80 and 64 leave 720 - 144 = 576 columns for 576 rows, a ratio of 1. With a
    // display height of 405 alone, the width falls back to the pixels: 720 / 405 = 1.77778. A
    // stored channel count or sampling rate of 0 stays a value and gives no property, where a
    // missing element gives 1 and 8000.
    const std::pair<ByteVector, Facts> cases[] = {
        {audioOf({}), {{"NumberOfChannels", "1"}, {"SamplingRate", "8000"}, {"StreamLanguage", "eng"}}},
        {audioOf({UInt(0x9F, 0), Real(0xB5, 0)}, {Str(0x22B59C, "und")}),
         {{"NumberOfChannels", kAbsent}, {"SamplingRate", kAbsent}, {"StreamLanguage", "und"}}},
        {audioOf({UInt(0x9F, 6), Real(0xB5, 48000)}), {{"NumberOfChannels", "6"}, {"SamplingRate", "48000"}}},
        {videoOf({}), {{"Interlaced", "FALSE"}, {"AspectRatio", "1.25"}}},
        {videoOf({UInt(0x9A, 2), UInt(0x54CC, 80), UInt(0x54DD, 64)}), {{"Interlaced", "FALSE"}, {"AspectRatio", "1"}}},
        {videoOf({UInt(0x54BA, 405)}), {{"AspectRatio", "1.77778"}}},
        {videoOf({UInt(0x54B2, 3), UInt(0x54B0, 16)}), {{"AspectRatio", "1.25"}}},  // a ratio needs both sides
        {videoOf({UInt(0x54CC, 800)}), {{"AspectRatio", "1.25"}}},                  // a crop past the picture
    };
    for (const auto& c : cases) {
        const auto file = Extract(c.first, Alone({Option::FastExtraction}));
        // The pointer difference is the index of the row, which names the failing case.
        ASSERT_EQ(file.StreamCount(), 1u) << &c - cases;
        EXPECT_TRUE(Holds(file.Stream(0), c.second)) << &c - cases;
    }
    EXPECT_EQ(Extract(File({Info(1000), kAudio, kOneFrame}, ""), Alone()).StreamCount(), 1u);  // DocType "matroska"
}

TEST(MatroskaFactory, StoresOnlyDurationsAndRatesThatMakeSense) {
    const auto sound = File({Info(1000), kAudio, kOneFrame});
    // The two heads are 5 bytes for the EBML header and 12 for the Segment. The DocType element
    // inside the header still counts. The file lasts exactly one second, so its bits are also its
    // bit rate.
    const auto dataBits = std::to_string((sound.size() - 17) * 8);  // all but the two outer heads
    // A bit rate needs a known Segment size and a duration other than zero. 1e300 ms is 1e297 s,
    // which a whole number of seconds cannot hold, so just the precise value remains. -2700 ms
    // rounds to -3, and a NaN leaves neither a duration nor a rate.
    const std::pair<ByteVector, Facts> cases[] = {
        {sound,
         {{"BitRate", dataBits},
          {"MimeType", "audio/x-matroska"},
          {"UPnPMediaClass", "object.item.audioItem.musicTrack"}}},
        {WithUnknownSegmentSize(sound), {{"Duration", "1"}, {"BitRate", kAbsent}}},
        {File({kAudio, kOneFrame}), {{"Duration", "0"}, {"BitRate", kAbsent}}},
        {File({Info(1e300), kAudio, kOneFrame}), {{"Duration", kAbsent}, {"DurationPrecise", "1e+297"}}},
        {File({Info(-2700), kAudio, kOneFrame}), {{"Duration", "-3"}, {"DurationPrecise", "-2.7"}}},
        {File({Info(NAN), kAudio, kOneFrame}), {{"DurationPrecise", kAbsent}, {"BitRate", kAbsent}}},
    };
    // Fast extraction takes the duration from the header. A deeper one would measure frames and
    // could hide what these headers hold.
    for (const auto& [bytes, facts] : cases) EXPECT_TRUE(Holds(Extract(bytes, Alone({Option::FastExtraction})), facts));
}

TEST(MatroskaFactory, FramesOutrankTagsAndTwentyClustersAreASample) {
    ByteVector clusters;
    // Makes 41 clusters 100 ms apart, so the frames run from 0 to 4 s. The first 20 frames hold 19
    // bytes and the other 21 hold 200, which lets the bit rate tell how many clusters were read.
    // The blocks of track 9 belong to no declared track and must not be counted.
    for (uint64_t i = 0; i <= 40; ++i) {
        Append(clusters, Cluster(i * 100, {Block(9, 0), Block(7, 0, kKey, ByteVector(i < 20 ? 19 : 200))}));
    }
    // The tag for UID 1 is a decoy: the track has number 7 and UID 107, so a lookup by number or
    // by position would go wrong.
    const auto tags =
        El(kTags, {TrackTag(1, {Simple("BPS", "1")}), TrackTag(107, {Simple("BPS", "77"), Simple("FPS", "7.5")})});
    // The header's 9 s disagrees with the frames' 4 s, and the stored frame duration of 1 ms would
    // mean 1000 frames a second. Each source therefore gives a different answer.
    const auto bytes =
        File({Info(9000), El(kTracks, {Track(7, 1, "V_VP8", {UInt(0x23E383, 1'000'000)})}), tags, clusters});

    // No frame is read here, so the tags decide, ahead of the stored frame duration.
    EXPECT_TRUE(
        Holds(Extract(bytes, Alone({Option::FastExtraction})).Stream(0), {{"BitRate", "77"}, {"FrameRate", "7.5"}}));
    // Twenty frames of 19 bytes are 3040 bits over a span of 1.9 s, which is 1600 bits a second.
    // The 19 gaps in that span make 10 frames a second. The duration still comes from the header,
    // since a sample says nothing about the end.
    EXPECT_TRUE(
        Holds(Extract(bytes, Alone()).Stream(0), {{"BitRate", "1600"}, {"FrameRate", "10"}, {"Duration", "9"}}));
    // The whole file counts now: 20 x 19 + 21 x 200 = 4580 bytes, or 36640 bits over 4 s, gives
    // 9160. The measured 4 s also replaces the header's 9 s for the file itself.
    const auto thorough = Extract(bytes, Alone({Option::ThoroughExtraction}));
    EXPECT_TRUE(Holds(thorough, {{"DurationPrecise", "4"}}));
    EXPECT_TRUE(Holds(thorough.Stream(0), {{"BitRate", "9160"}, {"DurationPrecise", "4"}}));
}

TEST(MatroskaFactory, MeasuresSpansOfNegativeLacedAndSingleTimes) {
    // Flag 0x04 marks lacing with frames of equal size. The first data byte is the number of
    // frames less one, so 03 announces four frames, here of one byte each.
    const auto laced = [](int time) { return Block(1, time, kKey | 0x04, Hex("03 01020304")); };
    // From -7 to 493 ms is 0.5 s. Laced blocks 400 ms apart with four frames each put 100 ms
    // between frames, so the last one starts at 800 + 300 ms = 1.1 s. Two frames at the same time
    // span nothing, and their time of 5 s counts instead. A lone frame at 0 leaves the header's 9
    // s.
    const std::pair<ByteVector, const char*> cases[] = {
        {Cluster(0, {Block(1, -7), Block(1, 493)}), "0.5"},
        {Cluster(0, {laced(0), laced(400), laced(800)}), "1.1"},
        {Cluster(5000, {Block(1, 0), Block(1, 0)}), "5"},
        {kOneFrame, "9"},
    };
    for (const auto& [cluster, seconds] : cases) {
        const auto file = Extract(File({Info(9000), kAudio, cluster}), Alone({Option::ThoroughExtraction}));
        EXPECT_TRUE(Holds(file.Stream(0), {{"DurationPrecise", seconds}}));
    }
    // The first frame lies 15 s in, too far for the search from the start of the file. Normal
    // extraction needs that frame and fails; the fast one does without it.
    const auto late = File({Info(9000), kAudio, Cluster(15'000, {Block(1, 0)})});
    EXPECT_EQ(Extract(late, Alone()).result, E_FAIL);
    EXPECT_EQ(Extract(late, Alone({Option::FastExtraction})).result, S_OK);
}

TEST(MatroskaFactory, FindsTheH264ParameterSetInTheRecordOrTheFirstFrame) {
    const auto code = Hex("00000001");
    // An avcC record that announces two parameter sets: e2 holds the count in its low five bits,
    // the first set has length 0 and the second 0x18 = 24 bytes, the size of kSps. The reader must
    // step over the empty one.
    const auto secondSps = Join({Hex("01 64000a ff e2 0000 0018"), kSps});
    const Facts found = {{"BitDepth", "8"}, {"FramerateNumerater", "50"}};
    EXPECT_TRUE(Holds(ExtractVideo("V_MPEG4/ISO/AVC", secondSps).Stream(0), found));
    EXPECT_TRUE(
        Holds(ExtractVideo("V_MPEG4/ISO/AVC", {}, Join({code, Hex("09f0"), code, kSps, code})).Stream(0), found));
    // With no start code behind it, the end of the set in the frame is not known, so it is not
    // used and the bit depth stays away.
    EXPECT_TRUE(Holds(ExtractVideo("V_MPEG4/ISO/AVC", {}, Join({code, kSps})).Stream(0), {{"BitDepth", kAbsent}}));
}

TEST(MatroskaFactory, HevcRecordsCanHideATrackOrEndTheExtraction) {
    // The low five bits of the second byte are the profile, and 7 is a scalable one that is not
    // shown as a stream. The record is 23 bytes long and ends with an array count of 0. With its
    // one video track hidden, the file is reported as audio.
    const auto scalable = ExtractVideo("V_MPEGH/ISO/HEVC", Join({Hex("01 07"), ByteVector(21)}));
    EXPECT_EQ(scalable.StreamCount(), 0u);
    EXPECT_TRUE(Holds(scalable, {{"MimeType", "audio/x-matroska"}}));
    // The byte after the 22 fixed ones counts the arrays. One is announced but nothing follows,
    // and that is tolerated.
    EXPECT_EQ(ExtractVideo("V_MPEGH/ISO/HEVC", Join({ByteVector(22), Hex("01")})).result, S_OK);
    // Here the array is there: type 0x21, a sequence parameter set, with one unit of 9 bytes of
    // which a single byte follows. A unit cut short like this ends the whole extraction.
    EXPECT_EQ(ExtractVideo("V_MPEGH/ISO/HEVC", Join({ByteVector(22), Hex("01 21 0001 0009 42")})).result, E_FAIL);
}

TEST(MatroskaFactory, NamesCodecs) {
    // An 18-byte WAVEFORMATEX in little-endian order: format tag 0x0055, two channels, 44100 Hz.
    // One byte less, and the codec is UNKNOWN.
    const auto wave = Join({Hex("5500 0200 44AC0000"), ByteVector(10)});
    // A 40-byte BITMAPINFOHEADER with its compression code at offset 16. The code is stored in
    // lower case and reported in upper case.
    const auto bitmap = Join({ByteVector(16), Raw("xvid"), ByteVector(20)});
    // For the MPEG audio ids the sampling rate picks the version: 32000 Hz belongs to MPEG-1,
    // 16000 to MPEG-2 and 12000 to MPEG-2.5. Ids are compared with their case, so "a_aac" is not
    // recognised.
    const struct {
        const char* id;
        Bytes codecPrivate;
        float rate;
        std::u16string_view name;
    } cases[] = {
        {"A_MPEG/L3", {}, 32000, u"MPEG1_L3"},
        {"A_MPEG/L2", {}, 16000, u"MPEG2_L2"},
        {"A_MPEG/L1", {}, 12000, u"MPEG25_L1"},
        {"A_DTS", {}, 0, u"HDA"},
        {"a_aac", {}, 0, u"UNKNOWN"},
        {"A_MS/ACM", wave, 0, u"MPEG1_L3"},
        {"A_MS/ACM", Slice(wave, 0, 17), 0, u"UNKNOWN"},
        {"V_MS/VFW/FOURCC", Slice(bitmap, 0, 39), 0, u"UNKNOWN"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(MatroskaCodecIdToStreamFormat(c.id, c.codecPrivate, c.rate).name == c.name) << c.id;
    }
    EXPECT_EQ(MatroskaCodecIdToStreamFormat("A_MS/ACM", wave, 0).formatTag, 0x55);
    EXPECT_TRUE(
        Holds(ExtractVideo("V_MS/VFW/FOURCC", bitmap).Stream(0), {{"StreamFormat", "XVID"}, {"FourCC", "XVID"}}));
}

TEST(MatroskaFactory, ReadsTheLastTopLevelTagOfAGlobalTarget) {
    // A UID of 0 still names a target, so this tag is not global. It stands behind the other
    // titles at level 30 and would win if it were taken for one.
    const auto forTrackZero = El(0x7373, {El(0x63C0, {UInt(0x68CA, 30), UInt(0x63C5, 0)}), Simple("TITLE", "track")});
    // Level 30 describes the track and level 50 the album, so the same name TITLE becomes Title or
    // Album. A later tag replaces just the names it repeats: the title changes, while the gain
    // from the first tag stays. The nested GENRE and the tag without Targets yield nothing.
    const auto tags =
        El(kTags, {Tag(30, {Simple("TITLE", "first"), Simple("REPLAYGAIN_GAIN", "-6.50 dB")}),
                   Tag(30, {Simple("TITLE", "Tône"), Simple("ARTIST", "Ann", {Simple("GENRE", "nested")})}),
                   Tag(50, {Simple("TITLE", "Album"), Simple("DATE_RECORDED", "2009-05-01")}), forTrackZero,
                   El(0x7373, {Simple("ARTIST", "no level")})});
    EXPECT_TRUE(
        Holds(Extract(IndexedFile({Info(1), kAudio, kOneFrame, tags}), Alone()), {{"Title", "Tône"},
                                                                                  {"Album", "Album"},
                                                                                  {"Creator", "Ann"},
                                                                                  {"ProductionYear", "2009"},
                                                                                  {"ReplayGainTrackGain", "-6.5"},
                                                                                  {"Genre", kAbsent},
                                                                                  {"AlbumArtist", kAbsent}}));
    // The bytes are a little-endian float: 0xC0D00000 is -1.625 x 4 = -6.5.
    EXPECT_EQ(MatroskaBinaryFloatText(Hex("0000D0C0")), "-6.500000");
}

TEST(MatroskaFactory, WritesTagsAndPutsTheRestIntoXmp) {
    const TempFolder folder;
    const std::string path = folder.Put("a clip.mkv", DataFile("matroska/clip.mkv"));
    // Starting from the extracted values matters: the set stands for the whole file, and a value
    // missing from it would count as removed.
    const auto values = ExtractFile(path, Alone());
    values.Set(Property::Title, u"Néw 標題");
    values.Set(Property::TrackNumber, 7);
    values.Set(Property::ReplayGainTrackGain, -6.5);
    values.Set(Property::HeadwordList, u"rock;live");
    ASSERT_EQ(WriteByPath(path, values, Alone()), S_OK);

    const ByteVector written = LoadFile(path);
    EXPECT_TRUE(
        Holds(Extract(written, Alone()), {{"Title", "Néw 標題"}, {"TrackNumber", "7"}, {"HeadwordList", "rock;live"}}));
    // The number -6.5 is stored as text with two decimals and its unit. The title has a tag of its
    // own, so it must not appear a second time in the XMP packet.
    EXPECT_NE(AsText(written).find("-6.50 dB"), std::string_view::npos);
    EXPECT_EQ(AsText(written).find("dc:title"), std::string_view::npos);
    // Writing the same values again finds nothing to change: the answer is S_FALSE and the file
    // keeps its bytes.
    EXPECT_EQ(WriteByPath(path, values, Alone()), S_FALSE);
    EXPECT_EQ(LoadFile(path), written);
}

TEST(MatroskaFactory, ThePacketFollowsTheTags) {
    // The artist is the same in the tag and the packet, so a search for "Old" after the write
    // notices a copy left in either place. The album differs between them, which shows that the
    // tag outranks the packet.
    const std::string packet(AsText(Packet("dm:artist='Old' dm:album='Packet'")));
    const auto tags =
        El(kTags, {Tag(30, {Simple("ARTIST", "Old"), Simple("XMP", packet)}), Tag(50, {Simple("TITLE", "Own")})});
    const TempFolder folder;
    const std::string path = folder.Put("a.mka", IndexedFile({Info(1), kAudio, kOneFrame, tags}));
    const auto values = ExtractFile(path, Alone());
    EXPECT_TRUE(Holds(values, {{"Creator", "Old"}, {"Album", "Own"}}));
    values.Set(Property::Creator, u"New");
    ASSERT_EQ(WriteByPath(path, values, Alone()), S_OK);

    // The old creator is gone; the album that the tags hold otherwise stays in the packet.
    const ByteVector written = LoadFile(path);
    EXPECT_EQ(AsText(written).find("Old"), std::string_view::npos);
    EXPECT_NE(AsText(written).find("Packet"), std::string_view::npos);
}

TEST(MatroskaFactory, RewritesOnlyTheRowsThatDiffer) {
    // A tag whose value is binary, not text. It has no property that could carry it through a
    // rewrite, so its row must be kept as it is.
    const auto binary = El(0x67C8, {Str(0x45A3, "GENRE"), El(0x4485, {Hex("0102")}), UInt(0x4484, 1)});
    // Rows that would change if they were written anew from properties: a part number with its
    // total, a second artist, text that is not valid UTF-8, and the binary one.
    const auto kept = Join({Simple("PART_NUMBER", "3/12"), Simple("ARTIST", "A"), Simple("ARTIST", "B\xFF"), binary});
    const TempFolder folder;
    const auto tags = El(kTags, {Tag(30, {kept, Simple("COMMENT", "gone")})});
    const std::string path = folder.Put("a.mka", IndexedFile({Info(1), kAudio, kOneFrame, tags}));
    const auto values = ExtractFile(path, Alone());
    values.Remove(Property::Comment);
    ASSERT_EQ(WriteByPath(path, values, Alone()), S_OK);
    // The search is for the complete Tags element, heads included. It succeeds just when the
    // comment has gone and the other rows are the same bytes in the same order.
    EXPECT_NE(AsText(LoadFile(path)).find(AsText(El(kTags, {Tag(30, {kept})}))), std::string_view::npos);
}

TEST(MatroskaFactory, NeverRemovesATagThatItHasNotShown) {
    const auto tags = El(kTags, {Tag(30, {Simple("COMMENT", "Precious")})});
    // The expected result differs by row, but "Precious" must survive in each, whether the write
    // goes through or is refused.
    const struct {
        ByteVector file;
        HRESULT written;
    } cases[] = {
        {IndexedFile({Info(1), kAudio, Cluster(60000, {Block(1, 0)}), tags}), S_OK},        // cannot be measured
        {IndexedFile({Info(1), kOneFrame, tags}), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},  // cannot be opened
        {File({Info(1), kAudio, kOneFrame, tags}), E_FAIL},                                 // no SeekHead leads to them
        // bytes behind the Segment, where grown tags cannot go
        {Join({IndexedFile({Info(1), kAudio, kOneFrame, tags}), Raw("stray")}),
         HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const TempFolder folder;
        const std::string path = folder.Put("a.mka", row.file);
        // The result of the extraction is not checked, as some of these files cannot be read in
        // full. Writing the values that came back must then not take a missing comment for a
        // deleted one.
        const auto values = ExtractFile(path, Alone());
        values.Set(Property::Title, u"New");
        EXPECT_EQ(WriteByPath(path, values, Alone()), row.written);
        EXPECT_NE(AsText(LoadFile(path)).find("Precious"), std::string_view::npos);
    }
}

TEST(MatroskaFactory, RefusesToWriteWebmForeignTypesAndBusyFiles) {
    const TempFolder folder;
    const std::string webm = folder.Put("a.webm", DataFile("matroska/clip.webm"));
    const std::string mkv = folder.Put("a.mkv", DataFile("matroska/clip.mkv"));
    const auto values = ExtractFile(mkv, Alone());
    values.Set(Property::Title, u"New");
    EXPECT_EQ(WriteByPath(webm, values, Alone()), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));  // only read
    EXPECT_EQ(WriteByPath(folder.Path() + "/missing.mkv", values, Alone()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    // Holds the file open so that the write finds it in use. It has to be closed before the next
    // write, or that one would report the sharing violation too and not the foreign MIME type.
    CMatroskaFile other;
    ASSERT_EQ(other.Open(FromUtf8(mkv)), S_OK);
    EXPECT_EQ(WriteByPath(mkv, values, Alone()), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    other.Close();

    values.Set(Property::MimeType, u"audio/mpeg");
    EXPECT_EQ(WriteByPath(mkv, values, Alone()), E_FAIL);
    // None of the refused writes may have touched a byte, so both files are compared with their
    // sources.
    EXPECT_EQ(LoadFile(webm), DataFile("matroska/clip.webm"));
    EXPECT_EQ(LoadFile(mkv), DataFile("matroska/clip.mkv"));
}

TEST(MatroskaAdapters, AStreamEndsWhereAFileMayGrow) {
    CStream stream(MakeRef<TestStream>(Raw("abcd")).Get());
    CMatroskaStream input(stream);
    // In a stream of 4 bytes, one back from the end is 3. Two further would be 5, past the end, so
    // that seek returns -1 and the position stays at 3.
    EXPECT_EQ(input.Seek(-1, iFile::Origin::End), 3);
    EXPECT_EQ(input.Seek(2, iFile::Origin::Current), -1);
    EXPECT_EQ(input.Tell(), 3);

    const TempFolder folder;
    const std::string path = folder.Put("a", Raw("abcd"));
    CMatroskaFile file;
    // Before Open there is nothing to write to, and 0 bytes are taken.
    EXPECT_EQ(file.Write("x", 1), 0);
    ASSERT_EQ(file.Open(FromUtf8(path)), S_OK);
    // Unlike the stream, the file accepts a position past its end, which a writer needs for
    // appending. GetSize still answers 4 after the byte is written at 6, and truncating to 4
    // brings back the first content.
    EXPECT_EQ(file.Seek(2, iFile::Origin::End), 6);
    EXPECT_EQ(file.Write("x", 1), 1);
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_TRUE(file.Truncate(4));
    EXPECT_EQ(LoadFile(path), Raw("abcd"));
}

}  // namespace
}  // namespace KvMetaData::Matroska

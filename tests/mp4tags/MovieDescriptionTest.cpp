/*
 * Runs the MP4 metadata factory over real and built files and compares the facts it gives for the
 * file and its streams. Describe does the extraction, Holds checks selected facts, where kAbsent
 * demands that one is missing, and StreamsOf condenses the streams into one line when their order
 * and number matter. The last test goes past the factory and asks for the format name of a track
 * directly.
 */
#include "mp4container/Movies.h"
#include "mp4tags/Factories.h"
#include "mp4tags/TrackFormat.h"
#include "support/Harness.h"

namespace KvMetaData::Mp4::Movies {
namespace {

// The MIME type is what the caller claims about the file, and the result may correct it:
// h264-aac.mp4 goes in as audio/mp4 and comes out as video/mp4.
Extracted Describe(Bytes bytes, const char16_t* mimeType = u"video/mp4") {
    return Extract(bytes, {.factory = CreateMetaDataFactoryMP4, .mimeType = mimeType});
}

std::string StreamsOf(const Description& file) {
    std::string text;
    for (uint32_t i = 0; i < file.StreamCount(); ++i) {
        Facts facts = FactsOf(file.Stream(i));
        // A missing fact adds nothing to the text, so a stream without a language ends in its
        // number, as in "SLIDESHOW.PNG#4 ".
        text += facts["StreamType"] + "." + facts["StreamFormat"] + "#" + facts["OriginalStreamNumber"] +
                facts["StreamLanguage"] + " ";
    }
    return text;
}

// Streams are listed in the order they are reported, and facts that are not named go unchecked.
// The first aspect ratio includes the pixel shape: 64 / 48 * 16 / 11 = 1.93939.
const struct {
    const char* name;
    const char16_t* mimeType;
    Facts file;
    std::vector<Facts> streams;
} kRealFiles[] = {
    {"h264-aac.mp4",
     u"audio/mp4",
     {{"MimeType", "video/mp4"},
      {"UPnPMediaClass", "object.item.videoItem.movie"},
      {"ContainerFormat", "MPEG4"},
      {"DurationPrecise", "0.4"},
      {"MP4CreationTime", "2020-01-02 03:04:05"}},
     {{{"StreamFormat", "MPEG4_H264"},
       {"Resolution", "64 x 48"},
       {"AspectRatio", "1.93939"},
       {"BitDepth", "8"},
       {"FrameRate", "25"},
       {"FramerateNumerater", "50"},
       {"FramerateDonominator", "2"},
       {"Duration", kAbsent}},
      {{"StreamFormat", "AAC"}, {"SamplingRate", "8000"}, {"StreamLanguage", "deu"}, {"SampleSize", kAbsent}}}},
    {"hevc-hdr.mp4",
     u"video/mp4",
     {{"UPnPMediaClass", kAbsent}},
     {{{"StreamFormat", "MPEGH_H265"},
       {"BitDepth", "10"},
       {"HDR", "1"},
       {"GeneralProfileIdc", "2"},
       {"FrameRate", "25"}}}},
    {"fragmented.mp4",
     u"video/3gpp",
     {{"ContainerFormat", "3GPP"}, {"MP4CreationTime", "1904-01-01 00:00:00"}},
     {{{"StreamFormat", "MPEG4_H264"}}, {{"StreamFormat", "AAC"}}}},
    {"mpeg4-ima4.mov",
     u"video/quicktime",
     {{"ContainerFormat", "MOV"}},
     {{{"StreamFormat", "MPEG4_P2"}, {"AspectRatio", "1.33333"}}, {{"StreamFormat", "ADPCM"}, {"BitRate", "34000"}}}},
    {"xvid-mp3.avi",
     u"video/avi",
     {{"ContainerFormat", "AVI"}, {"MP4CreationTime", kAbsent}},
     {{{"StreamFormat", "XVID"}, {"FourCC", "XVID"}, {"FrameRate", "25"}, {"FormatTag", kAbsent}},
      {{"FormatTag", "85"}, {"BitRate", "8000"}, {"NumberOfChannels", "1"}}}},
};

TEST(MovieDescription, OfRealFiles) {
    for (const auto& c : kRealFiles) {
        SCOPED_TRACE(c.name);
        const Extracted file = Describe(DataFile(std::string("mp4container/") + c.name), c.mimeType);
        EXPECT_TRUE(Holds(file, c.file));
        // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
        ASSERT_EQ(file.StreamCount(), c.streams.size());
        for (uint32_t i = 0; i < c.streams.size(); ++i) EXPECT_TRUE(Holds(file.Stream(i), c.streams[i]));
    }
}

TEST(MovieDescription, NoDamagedWordMakesUpStreams) {
    for (const auto& c : kRealFiles) {
        const ByteVector whole = DataFile(std::string("mp4container/") + c.name);
        // Small files are damaged in steps of 3, so the 4-byte patches overlap and touch nearly
        // the whole file; files above 4000 bytes go in steps of 12 to save time.
        for (size_t at = 0; at + 4 <= whole.size(); at += whole.size() > 4000 ? 12 : 3) {
            ByteVector bytes = whole;
            // Even positions get FF and odd ones 0. Steps of 12 stay on even positions, so the
            // zeros occur in small files alone.
            std::fill_n(bytes.data() + at, 4, at % 2 ? 0 : 0xFF);
            // Losing streams to the damage is fine; the count must not exceed that of the intact
            // file.
            ASSERT_LE(Describe(bytes, c.mimeType).StreamCount(), c.streams.size()) << c.name << " " << at;
        }
    }
}

TEST(MovieDescription, StreamsComeByKindAndSomeTracksGiveNone) {
    // Three letters of 5 bits, counted from a = 1: f is 6, r is 18 and e is 5, so 6 * 1024 + 18 *
    // 32 + 5 = 0x1A45.
    constexpr uint16_t kFre = 0x1A45;
    const Extracted file = Describe(Join(
        {Ftyp("isomVXXHvxam"),
         Moov({Trak({.id = 1, .handler = "sbtl", .entry = Box("tx3g"), .language = kFre}),
               Trak({.id = 2, .handler = "subt", .language = kFre}),
               Trak({.id = 3, .handler = "subp", .entry = Box("mp4s", {Zeros(8), Esds(0xE0, {})}), .language = kFre}),
               Trak({.id = 4, .entry = VisualEntry("PNG ")}),
               Trak({.id = 5, .handler = "soun", .entry = SoundEntry("drms", {Esds(0x40, Hex("12 10"))})}),
               Trak({.id = 6, .entry = VisualEntry("avc1")}),
               Trak({.id = 7, .entry = VisualEntry("hvc1", {Box("hvcC", {Hex("01 07")})})}),
               Trak({.id = 8, .entry = VisualEntry("dvsd", {Zeros(31)})}), Trak({.id = 9, .handler = "tmcd"})})}));
    // Nine tracks give six streams. The avc1 track without a configuration, the hvc1 track with a
    // cut one and the time code track are left out. The order follows the kind of stream, while
    // the number after # is still the track's.
    EXPECT_EQ(StreamsOf(file),
              "VIDEO.UNKNOWN#8 AUDIO.AAC#5und SLIDESHOW.PNG#4 SUBPICTURE.DVD#3fra SUBTITLE.UNKNOWN#2fre "
              "SUBPICTURE.TIMED_TXT#1fre ");
    EXPECT_TRUE(Holds(
        file,
        {{"KelvraDigitalVideoProfile", "avc_hdtv"}, {"ProtectedContent", "TRUE"}, {"ProtectionScheme", "Apple"}}));
    // Stream 1 is the sound of track 5, as streams are indexed in the order above.
    EXPECT_TRUE(Holds(file.Stream(1), {{"Duration", "3"}, {"BitRate", "32"}}));
}

TEST(MovieDescription, WithoutVideoItIsAudioAndWithoutATimeScaleItHasNoLength) {
    const ByteVector sound = Trak({.handler = "soun", .entry = SoundEntry("twos")});
    // The 0 is the movie's time scale. Lengths cannot be worked out from it, so duration and bit
    // rate must be left out instead of dividing by zero.
    const Extracted one = Describe(Join({Ftyp("vxaa"), Moov({sound}, 0)}));
    EXPECT_TRUE(Holds(one, {{"MimeType", "audio/mp4"},
                            {"UPnPMediaClass", "object.item.audioItem.musicTrack"},
                            {"KelvraDigitalAudioProfile", "audiophile"},
                            {"Duration", kAbsent},
                            {"BitRate", kAbsent}}));
    EXPECT_TRUE(Holds(one.Stream(0), {{"SampleSize", "16"}}));
    // A second sound track is enough to lose the audio profile.
    EXPECT_TRUE(Holds(Describe(Join({Ftyp("vxaa"), Moov({sound, sound})})), {{"KelvraDigitalAudioProfile", kAbsent}}));
    EXPECT_EQ(Describe(MovieFile({sound}), u"audio/mpeg").result, E_FAIL);
    // A file type box alone is still accepted: there is no movie to classify, and the MIME type
    // remains video/mp4.
    EXPECT_TRUE(Holds(Describe(Ftyp()), {{"ContainerFormat", kAbsent}, {"MimeType", "video/mp4"}}));
}

// The matrix values are 16.16 fixed point, so 0x10000 is 1. In the last case the edit list shows
// 250 units from 850, which takes in the frames at 900, 1000, 1020, 1040, 1060 and 1080: five
// steps in 180 ms are 27.7778 per second. Its time table claims four billion frames, too many to
// step through one at a time.
TEST(MovieDescription, RotationAndTheFrameRateOfWhatIsShown) {
    const auto movie = [](const TrackRecipe& recipe) { return Describe(MovieFile({Trak(recipe)})); };
    EXPECT_TRUE(Holds(movie({}).Stream(0), {{"Rotation", kAbsent}, {"FrameRate", "1"}}));
    EXPECT_TRUE(Holds(movie({.matrix = {0, 0x10000, 0, -0x10000}}).Stream(0), {{"Rotation", "90"}}));
    EXPECT_TRUE(Holds(movie({.matrix = {0, -0x10000, 0, 0x10000}}).Stream(0), {{"Rotation", "270"}}));
    EXPECT_TRUE(Holds(movie({.matrix = {-0x10000, 0, 0, 0, -0x10000}}).Stream(0), {{"Rotation", "180"}}));
    // Of 0, 100 ... 900, 1000, 1020 ... the window holds 900 to 1080.
    EXPECT_TRUE(Holds(movie({.tables = Table("stts", {2, 10, 100, 4'000'000'000, 20}),
                             .more = Box("edts", {Table("elst", {1, 250, 850, 0})})})
                          .Stream(0),
                      {{"FrameRate", "27.7778"}}));
}

TEST(MovieDescription, DvTakesItsShapeFromTheFrameOrFromTheStreamFormat) {
    // A 625-line DV frame has 12 sequences of 12000 bytes.
    ByteVector frame(144000);
    frame[3] = 0x80;
    for (size_t sequence = 0; sequence < 12; ++sequence) {
        // The packs that state the picture shape sit at different places in even and odd
        // sequences. A sequence consists of 80-byte blocks, so 243 is 3 bytes into block 3 and 448
        // is 48 bytes into block 5.
        std::ranges::copy(Hex("60 FFFF20FF 61 0002FCFF"), frame.data() + sequence * 12000 + (sequence % 2 ? 243 : 448));
    }
    const auto avi = [&](Bytes stream) {
        return Describe(AviFile({stream}, {Chunk("LISTmovi", {Chunk("00dc", {frame})}),
                                           Chunk("idx1", {Raw("00dc"), LittleWords({0x10, 4, 144000})})}),
                        u"video/avi");
    };
    EXPECT_TRUE(Holds(avi(AviStream("vidsdvsd", Bitmap("dvsd"))).Stream(0),
                      {{"AspectRatio", "1.77778"}, {"Resolution", "720 x 576"}}));
    // An interleaved DV stream carries picture and sound together, so one AVI stream is reported
    // as two, numbered 0 and 1. Its format is eight words, 32 bytes.
    EXPECT_EQ(StreamsOf(avi(AviStream("iavsdvsd", LittleWords({0, 0, 0x100, 0, 0, 0, 0, 0})))),
              "VIDEO.DVSD#0 AUDIO.LPCM#1 ");
    // One byte short of the 32, the format is refused, and with no other stream the whole
    // extraction fails.
    EXPECT_EQ(avi(AviStream("iavsdvsd", Zeros(31))).result, E_FAIL);
    EXPECT_EQ(StreamsOf(avi(AviStream("vidsDXSB", Bitmap("DXSB")))), "");
}

TEST(MovieDescription, Mpeg4AudioIsNamedByItsObjectType) {
    // Object type 0x40 needs the configuration to tell the formats apart. Its first 5 bits are the
    // audio type, and 31 means that 6 more bits follow, to be added to 32: F8 A0 gives 32 + 5 =
    // 37, which is SLS, and F8 E0 gives 39, which has no name here. 0x6B is named without a
    // configuration.
    const std::tuple<uint8_t, ByteVector, std::u16string_view> cases[] = {{0x67, Hex("12 10"), u"AAC"},
                                                                          {0x40, Hex("F8 A0"), u"SLS"},
                                                                          {0x40, Hex("F8 E0"), u"UNKNOWN"},
                                                                          {0x40, {}, u"UNKNOWN"},
                                                                          {0x6B, {}, u"MPEG"}};
    for (const auto& [objectType, config, name] : cases) {
        const TrackInfo track{
            .handlerType = HandlerType::Sound, .format = "mp4a"_4cc, .objectType = objectType, .decoderConfig = config};
        EXPECT_EQ(GetMp4TrackFormatName(track, ContainerFileKind::Iso).name, name);
    }
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies

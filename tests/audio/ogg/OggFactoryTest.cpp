/*
 * Runs the Ogg reader and writer over sample files and over songs built in memory page by page.
 * The usual path is to build a song, extract or edit its properties, and then compare either the
 * reported values or the raw comments and bytes of the result. Reading is checked for several
 * codecs, damaged input and the amount read; writing is checked for leaving unrelated comments,
 * pages and trailing bytes as they were, and for refusing a file without changing it.
 */
#include "audio/TagTesting.h"
#include "audio/ogg/CommentPacket.h"
#include "foundation/Base64.h"
#include "platform/SystemError.h"
#include "streams/ogg/Scan.h"
#include "support/OggBuilder.h"

namespace KvMetaData::Testing {
namespace {

using Comments = std::vector<std::string>;

const How kOggAlone{.factory = CreateMetaDataFactoryOgg_Lib, .mimeType = u"audio/ogg"};

// Builds a Vorbis stream of one second per audio page. At 8000 samples a second, page i ends at
// granule i * 8000, so the default song ends at 16000 and lasts 2 seconds. Sequence numbers run
// without a gap: 0 and 1 for the headers, then 2 and 3 for the audio. The header is taken as bytes
// so that a test can pass a damaged one.
ByteVector Song(const ByteVector& commentHeader, uint32_t seconds = 2) {
    ByteVector file = Join({FirstOggPage(1, VorbisHeader(8000)),
                            OggPage({.serial = 1, .sequence = 1}, {commentHeader, Raw("\x05vorbis")})});
    for (uint32_t i = 1; i <= seconds; ++i) {
        Append(file, OggPage({.granule = i * 8000, .serial = 1, .sequence = i + 1}, {kAudio}));
    }
    return file;
}

ByteVector SongWith(const Comments& comments) {
    return Song(VorbisCommentHeader(comments));
}

// Reads the comments of the first stream through the demuxer and the packet parser, past the
// property layer, so that order, spelling of names and unreported entries stay visible. The file
// must hold at least one stream.
Comments CommentsOf(Bytes file) {
    const auto contents = MakeRef<TestStream>(file);
    CStream stream(contents.Get());
    OggStreamInput input(stream);
    OggDemuxContext context = OggCreate(input);
    const VorbisCommentList list = ParseCommentPacket(OggScanStreams(context)[0].Comment());
    return {list.comments.begin(), list.comments.end()};
}

// Lays out a FLAC picture block, big endian throughout: the 9 is the length of "image/png", and
// the zeros are an empty description and the colour count. Width, height and depth stay 0 unless
// given, which tells a block copied as it was from one whose image has been measured.
std::string Picture(uint32_t type, Bytes image, uint32_t width = 0, uint32_t height = 0, uint32_t depth = 0) {
    ByteWriter out;
    out.U32Be(type).U32Be(9).Text("image/png").U32Be(0).U32Be(width).U32Be(height).U32Be(depth).U32Be(0);
    return "METADATA_BLOCK_PICTURE=" + Base64Encode(out.U32Be(image.size()).Put(image).View());
}

TEST(OggFactory, DescribesVorbisAlsoBehindLeadingBytes) {
    // The second round puts 40,000 bytes of no Ogg page in front, and the values must come out the
    // same.
    for (const size_t junk : {0u, 40'000u}) {
        const Extracted file = Extract(Join({ByteVector(junk, 'x'), DataFile("ogg/tone.ogg")}));
        // Duration is in whole seconds, so the precise 1.6 shows as 2.
        EXPECT_TRUE(Holds(file, {{"MimeType", "audio/ogg"},
                                 {"ContainerFormat", "OGG"},
                                 {"Title", "Tône"},
                                 {"Duration", "2"},
                                 {"DurationPrecise", "1.6"},
                                 {"UPnPMediaClass", "object.item.audioItem"}}));
        ASSERT_EQ(file.StreamCount(), 1u);
        EXPECT_TRUE(Holds(file.Stream(0),
                          {{"StreamFormat", "VORBIS"}, {"SamplingRate", "8000"}, {"CodecVersionInfo", "ffmpeg"}}));
    }
}

TEST(OggFactory, GivesEachOfSeveralStreamsItsOwnTags) {
    const Extracted file = Extract(DataFile("ogg/clip.ogv"), kOggAlone);
    // With two streams, each title belongs to its stream and the file itself has none. The type
    // follows the content, though kOggAlone names audio/ogg.
    EXPECT_TRUE(Holds(file, {{"MimeType", "video/ogg"}, {"Title", kAbsent}, {"Duration", "2"}}));
    ASSERT_EQ(file.StreamCount(), 2u);
    // The ratio is not the plain 36 / 20 = 1.8 of the resolution.
    EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "THEORA"},
                                       {"Title", "Picture"},
                                       {"Resolution", "36 x 20"},
                                       {"AspectRatio", "2.4"},
                                       {"FrameRate", "5"}}));
    EXPECT_TRUE(Holds(file.Stream(1), {{"Title", "Sound"}, {"BitRate", "12000"}, {"MinBitRate", kAbsent}}));
}

TEST(OggFactory, DescribesFlac) {
    const Extracted file = Extract(DataFile("ogg/silence.oga"));
    ASSERT_EQ(file.StreamCount(), 1u);
    EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "FLAC"},
                                       {"OriginalStreamNumber", "7"},
                                       {"BitRate", "128000"},
                                       {"NumberOfChannels", "2"},
                                       {"DurationPrecise", "0.5"}}));
}

TEST(OggFactory, DescribesOgmAndKeepsWhatThePacketsDoNotTell) {
    // The format tag is written as hexadecimal text, so "2000" is reported as 8192. The 100 is
    // bytes per second, hence the bit rate of 800, and 96000 samples at 48000 a second make the 2
    // seconds of the file.
    const ByteVector audio = OgmHeader("audio", "2000", 10'000'000, 48000).U16Le(6).U16Le(1).U32Le(100).Take();
    const ByteVector frames = DataFile("tags/cover.png");  // yields a resolution, but no frame rate
    const ByteVector ogm =
        Join({FirstOggPage(1, OgmVideoHeader()), FirstOggPage(2, audio),
              FirstOggPage(3, OgmHeader("text", "    ", 0, 0).Take()), OggPage({.granule = 1, .serial = 1}, {frames}),
              OggPage({.granule = 96000, .serial = 2}, {kAudio})});
    const Extracted file = Extract(ogm);
    EXPECT_TRUE(Holds(file, {{"MimeType", "video/ogg"}, {"Duration", "2"}}));
    ASSERT_EQ(file.StreamCount(), 3u);
    // Without thorough extraction the stream header alone is used, so the resolution is its 320 x
    // 240.
    EXPECT_TRUE(Holds(file.Stream(0), {{"FourCC", "XVID"}, {"Resolution", "320 x 240"}, {"Duration", kAbsent}}));
    EXPECT_TRUE(Holds(file.Stream(1), {{"FormatTag", "8192"}, {"NumberOfChannels", "6"}, {"BitRate", "800"}}));
    EXPECT_TRUE(Holds(file.Stream(2), {{"StreamType", "TEXT"}}));
    // Thorough extraction looks into the packets: the image replaces the resolution, while the
    // frame rate it lacks stays as the header gave it. The bit rate is the packet bytes times 8
    // over 2 seconds, thus size * 4.
    EXPECT_TRUE(Holds(Extract(ogm, {.options = {Option::ThoroughExtraction}}).Stream(0),
                      {{"Resolution", "6 x 4"}, {"FrameRate", "25"}, {"BitRate", std::to_string(frames.size() * 4)}}));
}

TEST(OggFactory, ReadsOnlyTheTwoEndsOfASong) {
    // The length follows from the last page's granule, 200 * 8000, so the pages between need not
    // be read. The stream counts what is fetched, and a full scan creeping in would show there.
    const auto stream = MakeRef<TestStream>(Song(VorbisCommentHeader({}), 200));
    EXPECT_TRUE(Holds(Extract(*stream, kOggAlone), {{"Duration", "200"}}));
    EXPECT_LE(stream->bytesRead, 32 * KiB);
}

TEST(OggFactory, SkipsBadPicturesAndKeepsThemInAWrite) {
    const ByteVector png = DataFile("tags/cover.png");
    // None of these four is reported as a property, yet each must survive a write unchanged and in
    // its order.
    const Comments unreported{"METADATA_BLOCK_PICTURE=bad", "COVERART=AAAA", Picture(8, png), "MOOD=\xFF"};
    Comments comments = unreported;
    // The lower-case name counts as COVERART too, which holds the bare image with no type. "TITLE"
    // without an equals sign is read as an empty title.
    comments.insert(comments.end(), {"coverart=" + Base64Encode(png), Picture(4, png), Picture(5, {}), "TITLE"});
    const ByteVector song = SongWith(comments);
    EXPECT_TRUE(Holds(Extract(song), {{"Title", ""},
                                      {"CoverArtOtherMimeType.0", "image/png"},
                                      {"CoverArtOtherCount", "1"},
                                      {"CoverArtBackCount", "1"},
                                      {"CoverArtBookletImage.0", ""}}));

    // Pictures are written anew behind the other comments, as front, back and other. The bare
    // image becomes a block of type 0 with the measured 6 x 4 at 24 bits, the back cover keeps its
    // zeros, and the block with an empty image is gone.
    Comments expected = unreported;
    expected.insert(expected.end(), {"TITLE", Picture(3, kAudio), Picture(4, png), Picture(0, png, 6, 4, 24)});
    const auto addCover = [](const Properties& file) { StorePicture(file, kFrontCover, 0, u"image/png", kAudio, u""); };
    EXPECT_EQ(CommentsOf(Edited(song, {}, addCover)), expected);

    // With cover art ignored, pictures are neither reported nor written, so adding one leaves the
    // song the same byte for byte.
    const How ignoring{.options = {Option::IgnoreCoverArt}};
    EXPECT_TRUE(Holds(Extract(song, ignoring), {{"CoverArtBackCount", kAbsent}}));
    EXPECT_EQ(Edited(song, ignoring, addCover), song);
}

TEST(OggFactory, ChangesOnlyTheCommentsOfChangedValues) {
    // A changed value takes the place and the spelling of its first comment, "title", and the
    // second title goes. Both artists and the full date are untouched. The new album artist is
    // added at the end under three names.
    const ByteVector song = SongWith({"ARTIST=A", "title=Old", "ARTIST=B", "DATE=2004-05-01", "GENRE=Pop", "TITLE=2"});
    const auto change = [](const Properties& file) {
        file.Set(Property::Title, u"New");
        file.Set(Property::AlbumArtist, u"V");
        file.Remove(Property::Genre);
    };
    EXPECT_EQ(Edited(song, {}, change), SongWith({"ARTIST=A", "title=New", "ARTIST=B", "DATE=2004-05-01",
                                                  "ALBUM ARTIST=V", "ALBUMARTIST=V", "BAND=V"}));

    // The rating goes into an XMP packet, appended as the last comment, and is read back from
    // there. Writing once more without a change must give the same bytes.
    const ByteVector rated = Edited(song, {}, [](const Properties& file) { file.Set(Property::Rating, 4.0); });
    EXPECT_TRUE(CommentsOf(rated).back().starts_with("XMP="));
    EXPECT_TRUE(Holds(Extract(rated), {{"Rating", "4"}}));
    EXPECT_EQ(Rewritten(rated, {}), rated);
}

// A page that holds the comment header again, as a damaged copy has it: the first is read, and a write changes it.
TEST(OggFactory, ReadsTheFirstOfRepeatedCommentHeaders) {
    const ByteVector comments = OggPage({.serial = 1, .sequence = 1}, {VorbisCommentHeader({"TITLE=Old"})});
    // Both comment pages carry sequence number 1, as a page stored twice would, and the setup
    // header follows on page 2.
    const ByteVector song = Join({FirstOggPage(1, VorbisHeader(8000)), comments,
                                  OggPage({.serial = 1, .sequence = 1}, {VorbisCommentHeader({"TITLE=Copy"})}),
                                  OggPage({.serial = 1, .sequence = 2}, {Raw("\x05vorbis")}),
                                  OggPage({.granule = 8000, .serial = 1, .sequence = 3}, {kAudio})});
    EXPECT_TRUE(Holds(Extract(song), {{"Title", "Old"}}));
    const ByteVector written = Edited(song, {}, [](const Properties& file) { file.Set(Property::Title, u"New"); });
    EXPECT_TRUE(Holds(Extract(written), {{"Title", "New"}}));
}

TEST(OggFactory, ThePacketFollowsTheComments) {
    ExpectPacketFollowsTags(SongWith({"ARTIST=Old", "ALBUM=Own", "XMP=" + kPacketBesideTags}), kOggAlone);
}

TEST(OggFactory, RenumbersLaterPagesSafely) {
    // The trailing text belongs to no page and has to stay behind the last one as the file grows
    // and shrinks.
    const ByteVector song = Join({SongWith({}), Raw("trailer")});
    const Extracted values = Extract(song, kOggAlone);
    // An Ogg page holds at most 255 * 255 = 65,025 bytes of packet data, so this comment needs
    // three pages where one was enough, and the audio pages behind must move up.
    values.Set(Property::Comment, std::u16string(140'000, u'x'));
    ExpectSafeWrite(song, values, kOggAlone);

    // Compares the whole last page with a freshly built one. An Ogg checksum covers the sequence
    // number too, so a page with just its number replaced would not match.
    const auto endsWithPage = [](const ByteVector& file, uint32_t sequence) {
        const ByteVector last = OggPage({.granule = 16000, .serial = 1, .sequence = sequence}, {kAudio});
        return AsText(file).ends_with(AsText(Join({last, Raw("trailer")})));
    };
    ByteVector grown = song;
    ASSERT_EQ(Write(grown, values, kOggAlone), S_OK);
    EXPECT_EQ(CommentsOf(grown), Comments{"COMMENT=" + std::string(140'000, 'x')});
    // Header page 0, comment pages 1 to 3 and two audio pages make 5 the last number. After the
    // removal it is 4 and not the original 3, as the headers then take one page more than Song
    // gives them.
    EXPECT_TRUE(endsWithPage(grown, 5));
    EXPECT_TRUE(
        endsWithPage(Edited(grown, kOggAlone, [](const Properties& file) { file.Remove(Property::Comment); }), 4));
}

TEST(OggFactory, LeavesAloneWhatItCannotWrite) {
    // Cutting three bytes leaves the last comment shorter than its stated length. The pages around
    // the packet are still whole, so the title and the duration can be read and the album is left
    // out.
    ByteVector cutComments = VorbisCommentHeader({"TITLE=Kept", "ALBUM=Lost"});
    cutComments.resize(cutComments.size() - 3);
    EXPECT_TRUE(Holds(Extract(Song(cutComments)), {{"Title", "Kept"}, {"Album", kAbsent}, {"Duration", "2"}}));

    const HRESULT onlyRead = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    // The first two, a file of two streams and a FLAC stream, can be read but not written. The cut
    // header is refused as corrupt, since a rewrite would have to rebuild a list that could not be
    // read to its end.
    const std::pair<ByteVector, HRESULT> cases[] = {
        {DataFile("ogg/clip.ogv"), onlyRead},
        {DataFile("ogg/silence.oga"), onlyRead},
        {Song(cutComments), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
    };
    for (const auto& [original, refusal] : cases) {
        ByteVector file = original;
        // Extraction has to work on each of these; the refusal comes with the write, which must
        // leave the file's bytes as they were.
        const Extracted values = Extract(file, kOggAlone);
        values.Set(Property::Title, u"New");
        EXPECT_EQ(Write(file, values, kOggAlone), refusal) << original.size() << " bytes";
        EXPECT_EQ(file, original);
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

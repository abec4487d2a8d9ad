/*
 * Checks how boxes become a tree: which damage makes opening fail, which only costs a track, and
 * what is read from headers and sample entries. Nearly every test builds a file in memory, opens
 * it and compares the status, the movie's facts or a track's info with what the bytes were made to
 * say. Some work on boxes without opening a file: they create and free children, or read a handler
 * box directly. The tests of sample entries depend on the brand as well, since QuickTime and ISO
 * files lay out the same sound entry differently.
 */
#include "Movies.h"
#include "foundation/Zlib.h"
#include "mp4container/BoxList.h"

namespace KvMetaData::Mp4::Movies {
namespace {

// `moov` must be a whole box with its header, as that is what has to come out when inflated. The
// default `size` claims 4,294,967,295 bytes and still opens, so the claim serves as a limit and
// not as the exact length; a claim of 20 is too low and fails.
ByteVector Cmov(Bytes moov, std::string_view method = "zlib", int64_t size = -1) {
    return Box("moov", {Box("cmov", {Box("dcom", {Raw(method)}), Box("cmvd", {Words({size}), Deflate(moov)})})});
}

TEST(BoxTree, OpensWhatItCanAndSaysWhyNot) {
    const ByteVector moov = Moov({Trak()});
    ByteVector nested = moov;
    // Each round wraps the compressed movie in another one. Ten levels must be refused as
    // malformed rather than followed to the end.
    for (int i = 0; i < 10; ++i) nested = Cmov(nested);
    ByteVector mediaToTheEnd = Trak();  // the last child of the track, which ends before the movie does
    // The size field is the four bytes before the type. A size of 0 means that the box reaches to
    // the end of what holds it, here the track and not the file, so the second track must still be
    // found.
    std::fill_n(mediaToTheEnd.begin() + ptrdiff_t(AsText(mediaToTheEnd).find("mdia")) - 4, 4, 0);
    // A bad child ends the list it is in: what came before is kept, and what follows is lost. A
    // track with bad tables or a bad sample entry may be dropped while opening still succeeds, so
    // the cases with `Ok` differ mainly in how many tracks are left. A 64-bit size counts a header
    // of 16 bytes, hence the 8 added to the movie's own size. In "table too short", 0x20000000
    // entries of 8 bytes come to 2^32, which is 0 in 32 bits.
    const struct {
        const char* what;
        ByteVector bytes;
        Status status;
        // Left out where opening fails, which makes it 0, the count that the loop compares with in
        // that case.
        size_t tracks;
    } cases[] = {
        {"free first", Join({Box("free"), moov}), Status::Ok, 1},
        {"size 0", Join({Ftyp(), Words({0}), Slice(moov, 4)}), Status::Ok, 1},
        {"size 0 inside", Join({Moov({mediaToTheEnd, Trak({.id = 2})}), Box("mdat")}), Status::Ok, 2},
        {"64-bit size", Join({Words({1}), Raw("moov"), Words({0, std::ssize(moov) + 8}), Slice(moov, 8)}), Status::Ok,
         1},
        {"second movie", Join({moov, Moov({Trak(), Trak()})}), Status::Ok, 1},
        {"child overruns", MovieFile({Trak(), Words({999}), Raw("junk"), Trak()}), Status::Ok, 1},
        {"size below the header's", MovieFile({Trak(), Words({4}), Trak()}), Status::Ok, 1},
        {"size wraps", Join({moov, Words({1}), Raw("mdat"), Words({-1, -1})}), Status::Ok, 1},
        {"table too short", MovieFile({Trak({.tables = Table("stts", {0x20000000, 1, 1})}), Trak()}), Status::Ok, 1},
        {"two configurations", MovieFile({Trak({.entry = VisualEntry("avc1", {Box("avcC"), Box("avcC")})})}),
         Status::Ok, 0},
        {"two pixel aspects", MovieFile({Trak({.entry = VisualEntry("test", {Box("pasp"), Box("pasp")})})}), Status::Ok,
         1},
        {"foreign text", MovieFile({Trak({.handler = "text"})}), Status::Ok, 0},
        {"short alac", MovieFile({Trak({.handler = "soun", .entry = SoundEntry("alac", {Table("alac", {0})})})}),
         Status::Ok, 0},
        {"compressed", Cmov(moov), Status::Ok, 1},
        {"compressed otherwise", Cmov(moov, "lzo "), Status::UnsupportedCompression},
        {"inflates beyond its size", Cmov(moov, "zlib", 20), Status::InflateFailed},
        {"inflates to no movie", Cmov(Box("free")), Status::Malformed},
        {"compressed without end", nested, Status::Malformed},
        {"no movie", Join({Ftyp(), Box("mdat")}), Status::NotFound},
        {"no track header", MovieFile({Box("trak")}), Status::NotFound},
        {"bad iods", MovieFile({Box("iods", {Hex("00000000 10 0E 004F FFFFFFFFFF 0E 05 00000001")})}),
         Status::Malformed},
        {"bad profile", Join({Box("uuid", {ProfileBox::kUuid, Words({0, 1}), Box("APRF")}), moov}), Status::Malformed},
        {"long MTDF text", MovieFile({Box("uuid", {UserMetadata::kUuid, Box("MTDF", {Hex("0001 002B"), Zeros(41)})})}),
         Status::Malformed},
        {"no box file", Raw("just some text"), Status::UnknownFormat},
    };
    for (const auto& c : cases) {
        // Results must not depend on whether the stream is buffered, so each case runs both ways.
        for (const bool noBuffering : {false, true}) {
            const Opened movie(c.bytes, ContainerMode::Read, {.noBuffering = noBuffering});
            // This has to stop the test, since `Facts` throws when no file was opened.
            ASSERT_EQ(movie.status, c.status) << c.what;
            EXPECT_EQ(Failed(c.status) ? 0 : movie.Facts().trackCount, c.tracks) << c.what;
        }
    }
}

TEST(BoxTree, SumsUpTheMovieAndIteratesPastATrackThatCannotBeDescribed) {
    // Track 4 is 'avc1' without an 'avcC', so it can't be described, though it still counts as a
    // video track.
    const Opened movie(Join({Ftyp("MSNV"), Moov({Trak({.id = 4, .entry = VisualEntry("avc1")}),
                                                 Trak({.id = 2, .handler = "soun", .entry = SoundEntry("test")}),
                                                 Trak({.id = 3}), Box("udta", {Box("vxrm")})})}));
    const MovieInfo facts = movie.Facts();
    EXPECT_EQ(facts.kind, ContainerFileKind::Iso);
    EXPECT_EQ(facts.flags, MovieInfo::kPortableBrand | MovieInfo::kHasVxrm);
    // The first track is the first in the file, not the one with the lowest id: 4 comes before 3.
    EXPECT_EQ(std::tuple(facts.video.count, facts.video.firstTrackId, facts.audio.firstTrackId),
              std::tuple(2u, 4u, 2u));

    TrackIterator videos(movie.File(), HandlerType::Video);
    TrackInfo info;
    // The iterator moves on even when it fails, so the caller may call it again. Only `End` means
    // that there are no more tracks; a loop that stops at any failure would miss track 3.
    EXPECT_EQ(videos.Next(info), Status::NotFound);
    EXPECT_EQ(videos.Next(info), Status::Ok);
    EXPECT_EQ(info.trackId, 3u);
    EXPECT_EQ(videos.Next(info), Status::End);
    EXPECT_EQ(Opened(Join({Ftyp("qt  "), Moov({})})).Facts().kind, ContainerFileKind::QuickTime);
}

TEST(BoxTree, CreatesAndFreesChildrenById) {
    MediaBox media;
    // The same list serves to create, free and measure children. It decides which ids are allowed,
    // which is why 'tkhd', a child of the track, is refused below.
    const auto list = ChildrenOf<MediaBox>();
    EXPECT_EQ(BoxCreateChild(media, list, BoxId::Mdhd), Status::Ok);
    EXPECT_EQ(BoxCreateChild(media, list, BoxId::Mdhd), Status::AlreadyPresent);
    EXPECT_EQ(BoxCreateChild(media, list, BoxId::Tkhd), Status::BadArgument);
    BoxCreateChild(media, list, BoxId::Hdlr);
    BoxFreeChildrenExcept(media, list, std::array{"mdhd"_4cc});
    // Only 'mdhd' is left: 8 bytes of header, 4 of version and flags, and 20 of fields in version
    // 0. A 'hdlr' that was still there would add to the 32.
    EXPECT_EQ(BoxChildrenSize(ContainerFile(), media, list), 32u);
    BoxFreeChildren(media, list);
    EXPECT_FALSE(media.mdhd);
}

TEST(Headers, HandlerNamesLanguagesEditsAndReferences) {
    ContainerFile file;
    const auto handlerName = [&](std::string_view maker, std::string_view name) {
        const ByteVector body = Join({Zeros(8), Raw("text"), Raw(maker), Zeros(8), Raw(name)});
        BoxReader in(file, body);
        HandlerBox box;
        ReadHandlerBox(in, box);
        return box.name;
    };
    // The last byte is taken for the terminator and dropped, whatever it is. With the maker
    // "appl", the name begins with its length instead: 4 leaves out the "s", and octal 77, which
    // is 63, is cut to the 4 bytes there are.
    EXPECT_EQ(handlerName("none", "Name!"), "Name");
    EXPECT_EQ(handlerName("appl", "\4Names"), "Name");
    EXPECT_EQ(handlerName("appl", "\77Name"), "Name");
    EXPECT_EQ(handlerName("none", ""), std::nullopt);

    // 0x15C7 holds 5, 14 and 7, the letters "eng" less 0x60. All zeros and all ones name no
    // language and give "und".
    for (const auto& [word, language] :
         {std::pair<uint16_t, const char*>{0x15C7, "eng"}, {0, "und"}, {0x7FFF, "und"}}) {
        EXPECT_EQ(Opened(MovieFile({Trak({.language = word})})).Info().language, language);
    }

    // The edit list claims 1000 entries but holds two, and these are used rather than the track
    // being refused. Of the two kinds of reference only the first, 'chap', is kept.
    const Opened movie(
        MovieFile({Trak({.more = Join({Box("edts", {Table("elst", {1000, 3000, -1, 0, 90000, 1024, 0})}),
                                       Box("tref", {Box("chap", {Words({5, 6})}), Box("hint", {Words({7})})})})})}));
    const EditList& edits = *TrackGetBox<BoxId::Elst>(movie.TrackAt());
    EXPECT_EQ(std::tuple(edits.InitialDelay(), edits.MediaStart(), edits.TotalDuration()),
              std::tuple(3000u, 1024, 93000u));
    EXPECT_EQ(movie.TrackAt().tref->type, ReferenceType::Chapter);
    EXPECT_EQ(movie.TrackAt().tref->trackIds, (std::vector<uint32_t>{5, 6}));
}

TEST(SampleEntries, SoundOfEveryVersion) {
    // The fields are samples per packet, then bytes per packet, per frame and per sample. The 3
    // bytes per packet give the 24 bits expected below, in place of the 16 that the entry states.
    const ByteVector version1 = Words({1, 3, 6, 2});
    const ByteVector version2 = Join({Words({72}), ByteWriter().F64Be(96000.5).View(), Words({6, 0, 32, 0, 24, 1})});
    // The four zero bytes at the end are too few for a box header, so the walk over the children
    // must stop there without failing.
    const ByteVector wave = Box("wave", {Box("frma", {Raw("mp4a")}), Esds(0x40, Raw("ES")), Zeros(4)});
    const ByteVector alac = Box("alac", {Zeros(4), Words({4096}), Hex("00 18 28 0A 0E 02 00FF"), Words({0, 0, 44100})});
    // Version 1 adds four words in a QuickTime file but none in an ISO file, where 'esds' follows
    // at once. With compression 0xFFFE, the words may be there even in version 0, or be missing,
    // and both must work. The 'twos' entry ends before its rate, which is then 0 while the
    // channels and bits before it are kept.
    const struct {
        std::string_view brand;
        ByteVector entry;
        std::tuple<uint32_t, uint32_t, uint32_t, std::string_view> rateChannelsBitsAndConfig;
    } cases[] = {
        {"isom", SoundEntry("test", {Raw("tail")}), {44100, 2, 16, "tail"}},
        {"isom", SoundEntry("ac-3", {Box("dac3", {Hex("10 3D E0")})}), {44100, 6, 16, ""}},
        {"isom", SoundEntry("mp4a", {Esds(0x40, Raw("ES"))}, 1), {44100, 2, 16, "ES"}},
        {"qt  ", SoundEntry("mp4a", {version1, wave}, 1), {44100, 2, 24, "ES"}},
        {"qt  ", SoundEntry("mp4a", {version1, wave}, 0, 0xFFFE), {44100, 2, 24, "ES"}},
        {"qt  ", SoundEntry("mp4a", {wave}, 0, 0xFFFE), {44100, 2, 16, "ES"}},
        {"qt  ", SoundEntry("lpcm", {version2, Raw("tail")}, 2), {96000, 6, 32, "tail"}},
        {"qt  ", SoundEntry(".mp3", {Box("wave", {Box(".mp3", {Raw("WAVE")})})}), {44100, 2, 16, "WAVE"}},
        {"qt  ", Box("twos", {Words({0, 1, 0, 0, 1 << 16 | 8})}), {0, 1, 8, ""}},
        // ALAC: a version-1 entry counts no bytes per packet, and an ISO entry says 16; the codec's box knows.
        {"qt  ",
         SoundEntry("alac", {Words({4096, 0, 0, 2}), Box("wave", {Box("frma", {Raw("alac")}), alac})}, 1, 0xFFFE),
         {44100, 2, 24, ""}},
        {"isom", SoundEntry("alac", {alac}), {44100, 2, 24, ""}},
    };
    for (const auto& c : cases) {
        const Opened movie(Join({Ftyp(c.brand), Moov({Trak({.handler = "soun", .entry = c.entry})})}));
        const TrackInfo info = movie.Info();
        EXPECT_EQ(std::tuple(info.samplingRate, info.channels, info.sampleSize, AsText(info.decoderConfig)),
                  c.rateChannelsBitsAndConfig);
    }
}

// Every entry here says stereo, as many writers put in whatever the stream holds.
TEST(SampleEntries, ChannelsFromTheCodecConfiguration) {
    const ByteVector alac = Box("alac", {Zeros(4), Words({4096}), Hex("00 10 28 0A 0E 01 00FF"), Words({0, 0, 44100})});
    const ByteVector amr = Box("damr", {Raw("test"), Hex("00 81FF 00 01")});
    // Channel configuration 7 of AAC means eight channels, so the number can't be used as a count.
    // Configuration 0 gives no count, and the entry's own 2 stands. AMR and EVRC speech is mono
    // whatever the entry says.
    const struct {
        std::string_view brand;
        ByteVector entry;
        uint32_t channels;
    } cases[] = {
        {"isom", SoundEntry("mp4a", {Esds(0x40, Hex("12 08"))}), 1},
        {"isom", SoundEntry("mp4a", {Esds(0x67, Hex("11 B8"))}), 8},
        {"qt  ", SoundEntry("mp4a", {Box("wave", {Box("frma", {Raw("mp4a")}), Esds(0x40, Hex("12 08"))})}), 1},
        {"isom", SoundEntry("mp4a", {Esds(0x40, Hex("EB 09 88 00"))}), 2},  // parametric stereo
        {"isom", SoundEntry("mp4a", {Esds(0x40, Hex("12 00"))}), 2},        // no count in the configuration
        {"isom", SoundEntry("mp4a", {Esds(0x6B, {})}), 2},                  // MPEG audio has no configuration
        {"3gp6", SoundEntry("samr", {amr}), 1},
        {"3gp6", SoundEntry("sawb", {amr}), 1},
        {"3g2a", SoundEntry("sevc", {Box("devc", {Zeros(6)})}), 1},
        {"M4A ", SoundEntry("alac", {alac}), 1},
        {"isom", SoundEntry("ec-3", {Box("dec3", {Hex("03 00 20 02 00")})}), 1},
        {"isom", SoundEntry("ec-3", {Box("dec3", {Hex("03 00 20 0F 02 80")})}), 8},  // 5.1 and a rear pair
    };
    for (const auto& c : cases) {
        const Opened movie(Join({Ftyp(c.brand), Moov({Trak({.handler = "soun", .entry = c.entry})})}));
        EXPECT_EQ(movie.Info().channels, c.channels) << &c - cases;
        // The codec's count goes only into the track info. The entry keeps the 2 that the file
        // states.
        EXPECT_EQ(TrackGetSampleEntry(movie.TrackAt())->sound.channels, 2u);
    }
}

TEST(SampleEntries, VideoConfigurations) {
    // For AVC, the fixed header and the counts are removed, and each parameter set keeps its
    // 2-byte length. Where a set claims 65535 bytes and only one is there, the length becomes 1.
    // HEVC hands over its box's body whole, and an unknown format all that follows the fixed
    // fields, box headers included.
    const std::pair<ByteVector, ByteVector> cases[] = {
        {VisualEntry("avc1", {Box("avcC", {Hex("01 42 00 0A FF E1 0002 6742 01 0001 68")})}), Hex("0002 6742 0001 68")},
        {VisualEntry("avc1", {Box("avcC", {Hex("01 42 00 0A FF FF FFFF 67")})}), Hex("0001 67")},
        {VisualEntry("hvc1", {Box("hvcC", {Hex("01 02 03")})}), Hex("01 02 03")},
        {VisualEntry("vc-1", {Box("dvc1", {Hex("C2 0000 00000019 0000010F")})}), Hex("0000010F")},
        {VisualEntry("mp4v", {Esds(0x20, Hex("B0")), Box("junk")}), Hex("B0")},
        {VisualEntry("test", {Box("junk")}), Box("junk")},
    };
    for (const auto& [entry, config] : cases) {
        // The bytes are copied within this expression, before the temporary `Opened` and its file
        // are gone.
        EXPECT_EQ(ToVector(Opened(MovieFile({Trak({.entry = entry})})).Info().decoderConfig), config);
    }
    // The entry's own format decides how it is read, so a handler that isn't known doesn't keep
    // the 'avcC' from being found.
    const Opened unknownHandler(MovieFile({Trak({.handler = "what", .entry = cases[0].first})}));
    EXPECT_TRUE(TrackGetSampleEntry(unknownHandler.TrackAt())->avcC);
}

TEST(SampleEntries, OneFourByteDescriptorLengthMakesAllOfThemLong) {
    const Opened movie(DataFile("mp4container/h264-aac.mp4"));
    EXPECT_TRUE(movie.Facts().flags & MovieInfo::kFourByteLengths);
    // The writer takes the form of the lengths from the file it is given, so the flag checked
    // above decides what comes out below.
    BoxWriter out(movie.File());
    EsDescriptor descriptor;
    ASSERT_EQ(WriteEsDescriptor(out, descriptor), Status::Ok);
    // A length of 27 is written as 80 80 80 1B, with the top bit set on all bytes but the last.
    // The 27 are 3 bytes of fields, 18 for the decoder descriptor and 6 for the sync layer, with
    // their long lengths counted.
    EXPECT_EQ(out.Take(),
              Join({Hex("00000000 03 8080801B 0000 00 04 8080800D 00 01"), Zeros(11), Hex("06 80808001 02")}));
    descriptor.syncLayer.predefined = SyncLayerConfig::kCustom;
    EXPECT_EQ(WriteEsDescriptor(out, descriptor), Status::NotFound);
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies

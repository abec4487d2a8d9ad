/*
 * Writes small movies into memory with the container writer and opens the bytes again, so that
 * what was put in can be compared with what a reader finds. Writing owns the stream and the
 * ContainerFile over it; a test adds tracks, puts samples, closes, and hands the bytes to Opened,
 * to Outline or to a second Writing that updates them. Tracks come before their samples, and no
 * sample is taken once the headers are finalized. SmallMovie supplies the existing file for the
 * update tests.
 */
#include "mp4container/writer/Writer.h"

#include "Movies.h"
#include "mp4container/writer/CodecHeaders.h"
#include "mp4tags/StreamIo.h"
#include "support/TestStream.h"

namespace KvMetaData::Mp4::Movies {
namespace {

const TrackParams kVideo{.codec = Codec::MotionJpeg{}, .width = 64, .height = 48, .setup = {.timeScale = 1000}};
const TrackParams kAudio{.codec = Codec::MpegAudio{}, .setup = {.timeScale = 1000}};

// A new file, or an update of the given one.
class Writing {
public:
    // Empty `existing` creates a file, other content is opened for update. The outcome is kept in
    // status and not checked here, because some tests expect the opening to fail.
    explicit Writing(ContainerFileParams params = {}, Bytes existing = {})
        : stream(MakeRef<TestStream>(existing)), m_io(stream.Get()) {
        params.io = &m_io;
        params.fileType = {"isom"_4cc, 0, {"isom"_4cc}};
        params.movieTimeScale = 600;
        status = OpenContainerFile(file, params, existing.empty() ? ContainerMode::Create : ContainerMode::Update);
    }

    // Each sample lasts 10 units, so consecutive ones go at 0, 10, 20. The tests may ignore the
    // returned status; a refused sample is then missing when the movie is read back.
    Status Put(uint32_t trackId, std::string_view data, uint64_t time, int32_t offset = 0, bool isSync = true) {
        return ContainerWriteSample(*file, trackId, {AsBytes(data), time, 10, offset, isSync});
    }

    // Reads at most 1 MiB from the start, which limits the size of a test movie. It also works
    // while the file is still open, as the full-disk test needs after a failed close.
    ByteVector Contents() const { return CStream(stream.Get()).ReadAt(0, 1 * MiB); }

    ByteVector Close() {
        EXPECT_EQ(ContainerClose(file), Status::Ok);
        return Contents();
    }

    Ref<TestStream> stream;

private:
    // The place between stream and file matters: it is built from stream, and file, which was
    // given its address, is destroyed before it.
    StreamIo m_io;

public:
    std::unique_ptr<ContainerFile> file;
    Status status;
};

// The types of the file-level boxes, which must cover the file exactly.
std::string Outline(Bytes bytes) {
    std::string types;
    ByteReader in(bytes);
    while (!in.AtEnd()) {
        const uint32_t size = in.U32Be();
        types += std::string(in.Text(4)) + " ";
        // The size counts the 8 bytes just read. A smaller value, such as the 0 of a box that runs
        // to the end, wraps round to nearly 4 GiB, so the reader fails and the result is "broken".
        in.Skip(size - 8);
    }
    return in.Ok() ? types : "broken";
}

// The chapter time of 2^33 does not fit 32 bits, so an update that narrowed it would show. Several
// tests search these bytes for box types and depend on the boxes this movie produces.
ByteVector SmallMovie(ContainerFileParams params = {}) {
    Writing out(params);
    ContainerAddTrack(*out.file, kVideo);
    out.Put(1, "one", 0);
    out.Put(1, "two", 10);
    ContainerAddChapter(*out.file, 1ull << 33, "Start");
    ContainerAddMetadataItem(*out.file, "own name", ItemKind::ItemList, 1, MetadataItem::kFreeform);
    ContainerAddMetadataValue(*out.file, "own name", ItemKind::ItemList, Raw("text."));
    return out.Close();
}

TEST(Writer, SamplesComeBackWithTheirTimesInTheirChunks) {
    Writing out({.maxSamplesPerChunk = 2});
    ASSERT_EQ(ContainerAddTrack(*out.file, kVideo), 1u);
    ASSERT_EQ(ContainerAddTrack(*out.file, kAudio), 2u);
    out.Put(1, "I", 0);
    out.Put(1, "PP", 10, 20, false);
    out.Put(1, "B", 20, 0, false);
    out.Put(2, "late", 3000);
    // The lowest offset, -10, shifts those of the whole track so that none is negative: 0, 20, 0
    // and -10 are read back as 10, 30, 10 and 0.
    out.Put(1, "bbb", 30, -10, false);
    // 29 lies before the 30 of the last accepted sample of this track. That track 2 is already at
    // 3000 makes no difference to track 1.
    EXPECT_EQ(out.Put(1, "backwards", 29), Status::WrongState);
    EXPECT_EQ(out.Put(3, "nowhere", 40), Status::NotFound);
    EXPECT_EQ(ContainerSetTrackDecoderConfig(*out.file, 2, 1000, Raw("c")), Status::WrongState);
    ASSERT_EQ(ContainerFinalize(*out.file), Status::Ok);
    EXPECT_EQ(out.Put(1, "too late", 40), Status::WrongState);
    const SizeEstimate sizes = ContainerEstimateSizes(*out.file);

    const ByteVector bytes = out.Close();
    // The estimate has to match the file to the byte, so the samples refused above must neither
    // count in it nor leave anything behind.
    EXPECT_EQ(bytes.size(), sizes.headersSize + kLargeBoxHeaderSize + sizes.mediaSize);
    const Opened movie(bytes);
    EXPECT_EQ(movie.Samples(1), "I@0+10/10* PP@10+30/10 B@20+10/10 bbb@30/10");
    EXPECT_EQ(movie.Samples(2), "late@3000/10*");
    EXPECT_EQ(movie.Tables().stsc->entries, (std::vector<SampleToChunkTable::Entry>{{1, 2, 1}, {2, 1, 1}}));
    // Track 2 starts at 3000 ms, which is 1800 in 600ths of a second, and its end at 3010 ms gives
    // the movie's 1806.
    EXPECT_EQ(std::pair(movie.Info(2).initialDelay, movie.Facts().duration), std::pair(uint64_t(1800), uint64_t(1806)));
    // Four bytes in 10 ms are 32 bits in a hundredth of a second.
    EXPECT_EQ(movie.Info(2).avgBitRate, 3200u);
}

TEST(Writer, PcmIsCountedInFrames) {
    Writing out;
    ContainerAddTrack(*out.file, {.codec = Codec::Pcm{}, .channels = 1, .setup = {.timeScale = 96000}});
    // Twenty bytes lasting 10 units in one channel make two bytes a frame.
    out.Put(1, "0.1.2.3.4.5.6.7.8.9.", 0);
    const Opened movie(out.Close());
    EXPECT_EQ(movie.Samples(), "0.1.2.3.4.5.6.7.8.9.@0/10*");
    // The sample entry holds the rate as 16.16 fixed point, whose whole part ends at 65535, so
    // 96000 cannot be stated and is read back as 0.
    EXPECT_EQ(movie.Info().samplingRate, 0u);
}

TEST(Writer, TheMovieBoxGoesInFrontOnlyWhenItFits) {
    const ByteVector plain = SmallMovie();
    // The plain movie ends with its moov box, so the box reaches from its size field, 4 bytes
    // before the type, to the end of the file.
    const auto size = uint32_t(plain.size() - (AsText(plain).find("moov") - 4));
    // An exact fit needs no filler. With 7 bytes to spare the movie box goes behind, because the
    // rest is too small for a free box with its 8-byte header; with 8 to spare an empty free box
    // closes the gap. The last case announces 8 GiB but gets six bytes, and the mdat still ends up
    // with an ordinary 32-bit size.
    const std::pair<ContainerFileParams, const char*> cases[] = {
        {{.reservedHeaderSize = 8}, "ftyp mdat moov "},
        {{.reservedHeaderSize = size - 1}, "ftyp free mdat moov "},
        {{.reservedHeaderSize = size}, "ftyp moov mdat "},
        {{.reservedHeaderSize = size + 7}, "ftyp free mdat moov "},
        {{.reservedHeaderSize = size + 8}, "ftyp moov free mdat "},
        {{.flags = ContainerFlag::kProfile, .expectedMediaSize = 1ull << 33}, "ftyp uuid free mdat moov "},
    };
    for (const auto& [params, outline] : cases) {
        const ByteVector bytes = SmallMovie(params);
        EXPECT_EQ(Outline(bytes), outline);
        EXPECT_EQ(Opened(bytes).Samples(), "one@0/10* two@10/10*");
    }
    EXPECT_EQ(Outline(Writing({.reservedHeaderSize = 4096}).Close()), "ftyp moov free ");
}

TEST(Writer, EveryCodecGetsItsEntryAndSurvivesAnUpdate) {
    const ByteVector config = Hex("12 10");
    const ByteVector mpeg4 = Hex("000001B0 03 000001B2 5858 00000120 00 8C 00");  // pixels of 10:11
    // `child` is searched for as text in the whole file, so it can carry payload bytes after the
    // type, as for fiel. A left-out objectType is 0, which is expected of the formats without an
    // esds box.
    const struct {
        CodecParams codec;
        std::string_view format, child;
        uint8_t objectType;
    } cases[] = {
        {Codec::Mpeg4Visual{mpeg4}, "mp4v", "esds", 0x20},
        {H263Config{.level = 10}, "s263", "d263"},
        {Codec::Aac{config}, "mp4a", "esds", 0x40},
        {Codec::Amr{.variant = Codec::Amr::Variant::WideBand}, "sawb", "damr"},
        {Codec::Amr{.variant = Codec::Amr::Variant::WideBandPlus}, "sawp", "dawp"},
        {Codec::Subpicture{config}, "mp4s", "esds", 0xE0},
        {Ac3Config{.bsid = 8, .acmod = 2}, "ac-3", "dac3"},
        {Ac3Config{.shortForm = true, .bsid = 8}, "sac3", "dac3"},
        {Vc1Config{.profile = Vc1Config::kMain, .hrdBuffer = 5}, "vc-1", "dvc1"},
        {Vc1Config{.profile = Vc1Config::kAdvanced, .sequenceHeader = config}, "vc-1", "dvc1"},
        {Codec::MotionJpeg{.variant = Codec::MotionJpeg::Variant::B, .interlaced = true}, "mjpb", "fiel\2\6"},
        {Eac3Config{.lastSubstream = 1, .substreams = {{{.dependentCount = 1, .channelLocations = 257}}}}, "ec-3",
         "dec3"},
        {Codec::Mpeg1Video{config}, "mp4v", "esds", 0x6A},
        {Codec::Mpeg2Video{config, 0x48}, "mp4v", "esds", 0x61},
        {Codec::Mpeg2Video{config, 133}, "mp4v", "esds", 0x65},
        {Codec::Dts{.variant = Codec::Dts::Variant::Lossless, .config = {.coreSize = 9999}}, "dtsl", "ddts"},
        {Codec::Alac{}, "alac", "chan"},
        {Codec::TimedText{}, "tx3g", "ftab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Writing out({.flags = ContainerFlag::kProfile | ContainerFlag::kUserData});
        ASSERT_EQ(ContainerAddTrack(*out.file, {.codec = c.codec, .channels = 6, .setup = {.timeScale = 1000}}), 1u);
        out.Put(1, "data", 0);
        const ByteVector bytes = out.Close();
        const TrackInfo info = Opened(bytes).Info();
        EXPECT_EQ(FourCcText(info.format), c.format);
        EXPECT_EQ(info.objectType, c.objectType);
        EXPECT_NE(AsText(bytes).find(c.child), std::string_view::npos);
        // Opening and closing without a change must give identical bytes. This covers fields that
        // no check above looks at.
        EXPECT_EQ(Writing({}, bytes).Close(), bytes);
    }
    Writing out;
    for (const CodecParams& codec :
         std::vector<CodecParams>{Codec::Mpeg2Video{config, 0x68}, Codec::Hevc{}, Codec::Avc{},
                                  Vc1Config{.profile = Vc1Config::kAdvanced}}) {
        EXPECT_EQ(ContainerAddTrack(*out.file, {.codec = codec}), 0u);
    }
    // One file takes the four refused tracks, so a leftover of any of them would be counted here.
    EXPECT_EQ(ContainerGetTrackCount(out.file->root), 0u);
}

TEST(Writer, ParameterSetsDescribeTheirTracks) {
    // Both must outlive the writing below: avc, hevc and the results of `set` refer to data they
    // hold.
    const Opened avcSource(DataFile("mp4container/h264-aac.mp4")), hevcSource(DataFile("mp4container/hevc-hdr.mp4"));
    const AvcConfig& avc = *TrackGetSampleEntry(avcSource.TrackAt())->avcC;
    const HevcConfig& hevc = *TrackGetSampleEntry(hevcSource.TrackAt())->hvcC;
    const auto set = [&](size_t kind) { return std::vector<Bytes>{hevc.arrays.at(kind).units.at(0).bytes}; };

    Writing out({.flags = ContainerFlag::kProfile | ContainerFlag::kAvcCompatibilityBox});
    ContainerAddTrack(
        *out.file,
        {Codec::Avc{.sequenceSets = avc.SequenceSets(), .pictureSets = avc.PictureSets()}, 55, 48, 0, {1000}});
    // The first two sets are exchanged, which has to be noticed. The refusal leaves no track, as
    // the valid one added next is found at index 1.
    EXPECT_EQ(ContainerAddTrack(*out.file, {Codec::Hevc{4, set(1), set(0), set(2)}}), 0u);
    ContainerAddTrack(*out.file, {Codec::Hevc{4, set(0), set(1), set(2)}});
    out.Put(1, "frame", 0);
    const Opened movie(out.Close());

    const SampleEntry& entry = *TrackGetSampleEntry(movie.TrackAt());
    EXPECT_EQ(std::tuple(entry.avcC->level, entry.avcC->parameterSets), std::tuple(avc.level, avc.parameterSets));
    // 55 pixels of 16:11 are as wide as 55 * 16 / 11 = 80 square ones; tkhd holds this as 16.16
    // fixed point.
    EXPECT_EQ(std::tuple(entry.pasp->hSpacing, entry.pasp->vSpacing, movie.TrackAt().tkhd->width),
              std::tuple(16u, 11u, 80u << 16));
    EXPECT_TRUE(movie.Facts().flags & MovieInfo::kHasCompatibilityBox);
    const VideoProfile& row = movie.File().root.profile->video.at(0);
    // Five bytes in 10 ms make 4000 bits per second, and one frame in 10 ms makes 100 per second,
    // kept as 16.16.
    EXPECT_EQ(std::pair(row.avgKbps, row.avgFrameRate), std::pair(4u, 100u << 16));
    EXPECT_EQ(TrackGetBox<BoxId::Mtdt>(movie.TrackAt())->entries.at(0).type, 10u);

    const HevcConfig& written = *TrackGetSampleEntry(movie.TrackAt(1))->hvcC;
    // The track was given parameter sets, not these values, so the writer must have parsed them
    // out of the sets.
    const auto facts = [](const HevcConfig& c) {
        return std::tuple(c.profileIdc, c.compatibilityFlags, c.constraintFlags, c.levelIdc, c.bitDepthLumaMinus8,
                          c.arrays.size());
    };
    EXPECT_EQ(facts(written), facts(hevc));
    bool usesCabac = false;
    // The slice drops the 16-bit length and the NAL header byte that stand before the set in an
    // avcC box.
    EXPECT_TRUE(!Failed(ParseAvcPps(usesCabac, Slice(avc.PictureSets(), 3))) && usesCabac);
}

// profile_idc to frame_mbs_only_flag of a 320x240 sequence, then the VUI's aspect_ratio_idc.
ByteVector AvcSequenceSet(uint8_t profile, uint32_t chromaFormat, uint8_t aspectCode) {
    BitWriter set;
    set.Put(8, profile).Put(8, 0).Put(8, 30).Ue(0);
    // The width of the Put is the comparison itself: one bit for 4:4:4, none for other formats.
    if (profile != 66) set.Ue(chromaFormat).Put(chromaFormat == 3, 0).Ue(0).Ue(0).Flag(false).Flag(false);
    // Dimensions are in macroblocks less one: (19 + 1) * 16 = 320 and (14 + 1) * 16 = 240.
    set.Ue(0).Ue(0).Ue(4).Ue(1).Flag(false).Ue(19).Ue(14).Flag(true).Flag(true).Flag(false);
    set.Flag(true).Flag(true).Put(8, aspectCode);  // VUI with an aspect ratio
    return set.Put(8, 0x80).Take();
}

// The aspect code comes after the fields that depend on the profile, so a parser that reads one
// too many or too few of them takes its bits from the wrong place.
TEST(Writer, FindsTheSampleAspectOfEveryProfile) {
    struct Case {
        uint8_t profile;
        uint32_t chromaFormat;
        uint8_t aspectCode;
        AspectPair aspect;
    };
    const Case cases[] = {
        {66, 0, 2, {12, 11}},   // baseline, without chroma fields
        {100, 1, 4, {16, 11}},  // high
        {244, 3, 2, {12, 11}},  // high 4:4:4, with separate_colour_plane_flag
        {44, 3, 4, {16, 11}},   // CAVLC 4:4:4 intra
        {118, 1, 2, {12, 11}},  // multiview
        {100, 1, 14, {1, 1}},   // codes past the table are taken as square
    };
    for (const Case& c : cases) {
        AvcSpsSummary summary;
        EXPECT_EQ(ParseAvcSps(summary, AvcSequenceSet(c.profile, c.chromaFormat, c.aspectCode)), Status::Ok);
        EXPECT_EQ(std::tuple(summary.profile, summary.sampleAspect), std::tuple(c.profile, c.aspect)) << +c.profile;
    }
    AvcSpsSummary summary;
    // In this set 43 bits precede the width, whose code takes 9 more. Six bytes are 48 bits, so
    // the cut falls inside the width and has to be reported.
    EXPECT_EQ(ParseAvcSps(summary, Slice(AvcSequenceSet(100, 1, 4), 0, 6)), Status::End);
}

TEST(Writer, Mpeg4HeadersAreTidiedOnRequest) {
    const ByteVector headers = Hex("000001B0 03 000001B2 5858 00000120 00 8C 00 000001B2 58");
    Writing out({.flags = ContainerFlag::kStripMpeg4UserData | ContainerFlag::kPatchMpeg4Profile |
                          ContainerFlag::kNoPixelAspectBox});
    ContainerAddTrack(*out.file, {Codec::Mpeg4Visual{headers}, 64, 40});
    const Opened movie(out.Close());
    // Both user data sections are gone, the one at the end too, and the profile byte went from 3
    // to 1.
    EXPECT_EQ(ToVector(movie.Info().decoderConfig), Hex("000001B0 01 00000120 00 8C 00"));
    // Pixels of 10:11 are taller than wide, so the height grows, 40 * 11 / 10 = 44, even though
    // the pasp box is suppressed.
    EXPECT_EQ(movie.TrackAt().tkhd->height, 44u << 16);
    EXPECT_FALSE(TrackGetSampleEntry(movie.TrackAt())->pasp);
}

TEST(Writer, OnlyTheFirstOfSeveralSoundTracksPlays) {
    Writing out;
    ContainerAddTrack(*out.file, {.codec = Codec::Aac{}, .setup = {.trackId = 7}});
    ContainerAddTrack(*out.file, {.codec = Codec::Aac{}, .setup = {.trackId = 3}});
    EXPECT_EQ(ContainerAddTrack(*out.file, {.codec = Codec::Aac{}, .setup = {.trackId = 3}}), 0u);
    ContainerAddTrack(*out.file, {.codec = Codec::Aac{}, .setup = {.reference = {ReferenceType::Depends, {3}}}});
    const Opened movie(out.Close());
    // Track 3 is the enabled one although 7 was added before it. The track added without a number
    // got 8, one past the highest, and stays enabled beside track 3, on which it depends.
    EXPECT_EQ(std::tuple(movie.Info(3).IsEnabled(), movie.Info(7).IsEnabled(), movie.Info(8).IsEnabled()),
              std::tuple(true, false, true));
    EXPECT_EQ(movie.Info(8).format, "m4ae"_4cc);
}

TEST(Update, AddsToTheFileAndLeavesTheRestAsItWas) {
    Writing out({}, SmallMovie());
    ASSERT_EQ(ContainerAddTrack(*out.file, kAudio), 2u);
    out.Put(2, "new", 0);
    const ByteVector bytes = out.Close();
    EXPECT_EQ(Outline(bytes), "ftyp mdat mdat moov ");

    Writing again({}, bytes);
    // The update has to pick up where the track stopped: its last sample is at 10, so 5 is too
    // early and 20 continues it.
    EXPECT_EQ(again.Put(1, "early", 5), Status::WrongState);
    again.Put(1, "three", 20, 0, false);
    const Opened movie(again.Close());
    EXPECT_EQ(movie.Samples(1), "one@0/10* two@10/10* three@20/10");
    EXPECT_EQ(movie.Samples(2), "new@0/10*");
    EXPECT_EQ(movie.Tables(1).stts->entries, (std::vector<SampleTimeTable::Run>{{1, 10}}));
    ChapterEntry chapter;
    MetadataValue value;
    ContainerGetChapter(movie.File(), 0, chapter);
    ContainerGetMetadataItem(movie.File(), "own name", ItemKind::ItemList, 0, value);
    EXPECT_EQ(chapter.startTime, 1ull << 33);
    EXPECT_EQ(AsText(value.data), "text");
}

// Media data that run to the end of the file would take in what the update puts behind them.
TEST(Update, GivesMediaDataThatRunToTheEndTheirSize) {
    ByteVector bytes = SmallMovie({.reservedHeaderSize = 4096});
    // The reserve puts the movie box in front, so the last mdat ends the file. Its size field lies
    // 4 bytes before the type, and a 0 there means up to the end of the file.
    const size_t mediaData = AsText(bytes).rfind("mdat") - 4;
    std::fill_n(bytes.begin() + ptrdiff_t(mediaData), 4, 0);
    Writing out({}, bytes);
    ASSERT_EQ(out.status, Status::Ok);
    ASSERT_EQ(ContainerAddTrack(*out.file, kAudio), 2u);
    out.Put(2, "new", 0);
    const ByteVector updated = out.Close();
    // Outline cannot step over a size of 0, so this also shows that the old box got a real one.
    EXPECT_EQ(Outline(updated), "ftyp moov free mdat mdat ");
    const Opened movie(updated);
    EXPECT_EQ(movie.Samples(1), "one@0/10* two@10/10*");
    EXPECT_EQ(movie.Samples(2), "new@0/10*");
}

TEST(Update, RefusesAFileThatItWouldDamage) {
    // `from` has to occur in the small movie, and its first occurrence is overwritten without
    // changing the length. `offset` counts from there: with "mdat", -4 reaches the size field, and
    // a 0 there makes the media data swallow the movie box behind them.
    const auto changed = [](std::string_view from, std::string_view to, ptrdiff_t offset = 0) {
        ByteVector bytes = SmallMovie();
        std::ranges::copy(to, bytes.begin() + ptrdiff_t(AsText(bytes).find(from)) + offset);
        return bytes;
    };
    const ByteVector cases[] = {
        changed("chpl", "junk"),
        changed("chpl", "titl"),
        changed("fiel", "colr"),
        changed("vide", "tmcd"),
        changed("dinf", "sgpd"),
        changed("mdir", "ID32"),
        changed("url ", "alis"),
        changed("com.apple", "org"),
        changed("data", "\1", 11),
        changed("mdat", std::string(4, 0), -4),
        Join({SmallMovie(), Box("moof")}),
        Join({SmallMovie(), Raw("tail")}),
        MovieFile({Box("iods", {Hex("00000000 10 00")})}),
        DataFile("mp4container/xvid-mp3.avi"),
        DataFile("mp4container/mpeg4-ima4.mov"),
        Join({Ftyp(), Box("mdat")}),
    };
    for (const ByteVector& bytes : cases) {
        const Writing out({}, bytes);
        EXPECT_TRUE(Failed(out.status)) << &bytes - cases;
        // The refusal has to come while opening, before anything is written, or the file would
        // already be altered.
        EXPECT_EQ(out.stream->bytesWritten, 0u);
    }
    EXPECT_EQ(Writing({}, cases[0]).status, Status::UnknownFormat);
    // The same edit with free as the new type is accepted, so it is the unknown box that is
    // refused above and not the edit.
    EXPECT_EQ(Writing({}, changed("chpl", "free")).status, Status::Ok);
}

TEST(Update, AFullDiskLeavesTheOldHeadersAndTheCloseCanBeTriedAgain) {
    // The reserve is too small for the movie box, which therefore stands at the end, and a longer
    // one needs the file to grow.
    const ByteVector before = SmallMovie({.reservedHeaderSize = 100});
    Writing out({}, before);
    out.stream->capacity = before.size();
    ContainerAddChapter(*out.file, 0, "One more");
    EXPECT_EQ(ContainerClose(out.file), Status::IoFailure);
    EXPECT_EQ(out.Contents(), before);
    out.stream->capacity = UINT64_MAX;
    // The same ContainerFile is closed again, so a failed close must keep both the object and the
    // added chapter.
    EXPECT_EQ(Outline(out.Close()), "ftyp free mdat moov ");
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies

/*
 * Checks how the sample tables of a track turn into samples, times, durations and bit rates. Most
 * tests point chunk offsets into an 'mdat' of 26 letters, so the text that `Samples` returns shows
 * at once which bytes were read. The movie fragment tests append 'moof' boxes to such a file and
 * expect their runs to continue the tables of the movie box. Reading moves a cursor kept in the
 * open file, so the order of reads and seeks within a test matters.
 */
#include "Movies.h"

namespace KvMetaData::Mp4::Movies {
namespace {

// The letters begin at offset 8.
ByteVector WithLetters(Pieces movieChildren, Pieces rest = {}) {
    // The letters come before the movie box, so their offsets don't depend on its size: "k" is at
    // 18 whatever the tracks hold.
    return Join({Box("mdat", {Raw("abcdefghijklmnopqrstuvwxyz")}), Moov(movieChildren), Join(rest)});
}

ByteVector Edits(std::initializer_list<int64_t> words) {
    return Box("edts", {Table("elst", words)});
}

TEST(Samples, TheCursorStartsAtASyncSampleAndFollowsEveryTable) {
    // The five samples have sizes 1, 2, 3, 1, 2 (4 bits each in 'stz2') and durations 10, 10, 20,
    // 20, 20. The first chunk holds two of them, the others one each, and the last chunk lies
    // before the second in the file.
    const ByteVector tables =
        Join({Table("stts", {2, 2, 10, 3, 20}), Table("ctts", {3, 1, -5, 3, 0, 1, 5}),
              Table("stsc", {2, 1, 2, 1, 2, 1, 1}), Box("stz2", {Words({0, 4, 5}), Hex("12 31 20")}),
              Table("co64", {4, 0, 8, 0, 18, 0, 28, 0, 14}), Table("stss", {2, 2, 5})});
    const Opened movie(WithLetters({Trak({.tables = tables, .more = Edits({2, 100, -1, 0, 0, 0, 0})})}));
    ByteVector small(1);
    SampleBuffer sample{.buffer = small};
    // Sample 2, the first sync sample, has 2 bytes and doesn't fit. The failed read must leave the
    // cursor in place, as the next line still begins with "bc".
    EXPECT_EQ(ContainerReadSample(movie.File(), 1, sample), Status::OutOfMemory);
    // Decode times include the empty edit of 100: sample 2 starts at 10 and is given as 110.
    // Composition offsets are raised by 5 so that the lowest, -5, becomes 0; the 0 of "klm" thus
    // shows as 5 and the 5 of "gh" as 10.
    EXPECT_EQ(movie.Samples(), "bc@110+5/10* klm@120+5/20 u@140+5/20 gh@160+10/20*");
    EXPECT_EQ(ContainerReadSample(movie.File(), 1, sample), Status::End);
    EXPECT_EQ(ContainerReadSample(movie.File(), 2, sample), Status::NotFound);

    // Without the edit's delay, time 25 falls in sample 3, which lasts from 20 to 40. The seek
    // goes forward to the next sync sample, 5, not back to 2.
    ASSERT_EQ(TrackCursorSeekToTime(movie.File(), movie.TrackAt(), 25), Status::Ok);
    EXPECT_EQ(movie.Samples(), "gh@160+10/20*");
}

TEST(Samples, TheCursorStopsWhereAShortTableDoes) {
    // The size table claims 4,294,967,295 samples, but the only chunk holds two, and that ends the
    // reading. Without time runs, time and duration are 0; without an 'stss', each sample is a
    // sync sample.
    const ByteVector tables =
        Join({Table("stts", {0}), Table("stsc", {1, 1, 2, 1}), Table("stsz", {1, -1}), Table("stco", {1, 8})});
    EXPECT_EQ(Opened(WithLetters({Trak({.tables = tables})})).Samples(), "a@0/0* b@0/0*");
}

TEST(Samples, LookupsAndUpkeepOfTheTables) {
    SampleTimeTable times;
    for (const uint32_t delta : {30, 10, 10, 20}) times.Append(1, delta);
    // Equal neighbours share a run, so the two deltas of 10 make one entry.
    EXPECT_EQ(times.entries.size(), 3u);
    // Samples count from 1 and start at 0, 30, 40 and 50. Time 70 is the end of the last one,
    // which belongs to no sample, hence 0.
    EXPECT_EQ(std::tuple(times.FindTime(30), times.FindTime(49), times.FindTime(70)), std::tuple(2u, 3u, 0u));
    // A sample number past the end, like 9, gets the total duration.
    EXPECT_EQ(std::tuple(times.GetDecodeTime(3), times.GetDecodeTime(9), times.MinDelta()), std::tuple(40u, 70u, 10u));
    EXPECT_FALSE(times.FindSample(5));
    times.MoveFirstToLast();
    // The first sample's 30 is gone and the last delta counts once more: still four samples, now
    // 60 long.
    EXPECT_EQ(times.entries, (std::vector<SampleTimeTable::Run>{{2, 10}, {2, 20}}));

    const SyncSampleTable sync{.entries = {3, 10}};
    // Past the last sync sample, `NextSync` gives the last one, and before the first, `PrevSync`
    // gives the first, so neither returns 0 here.
    EXPECT_EQ(std::tuple(sync.NextSync(4), sync.NextSync(11), sync.PrevSync(9), sync.PrevSync(1)),
              std::tuple(10u, 10u, 3u, 3u));
    EXPECT_TRUE((ChunkOffsetTable{.entries = {1ull << 32, 8}}.Needs64Bit()));

    // Offsets as a 'co64' stores them are decoded before a change, which then keeps them.
    const ByteVector wide = Words({1, 0, 0, 8});
    ChunkOffsetTable stored{.stored = wide, .storedWidth = 8};
    EXPECT_EQ(std::tuple(stored.Count(), stored.At(0), stored.At(1)), std::tuple(2u, 1ull << 32, 8u));
    EXPECT_TRUE(stored.Needs64Bit());
    stored.Edit().push_back(9);
    EXPECT_EQ(stored.entries, (std::vector<uint64_t>{1ull << 32, 8, 9}));
    EXPECT_EQ(std::tuple(stored.Count(), stored.At(2)), std::tuple(3u, 9u));
    // The same bytes from the second word on, read at width 4, are the offsets 0, 0 and 8.
    EXPECT_FALSE((ChunkOffsetTable{.stored = Bytes(wide).subspan(4), .storedWidth = 4}.Needs64Bit()));
}

TEST(Samples, DurationsComeFromTheTablesAndTheEdits) {
    const ByteVector threeSeconds = Table("stts", {1, 3, 1000});
    // Reordering adds no time: in the first case the samples are shown from 1000 to 4000, which is
    // 3000. An empty edit of 500 counts along with the edit after it, whose duration of 0 stands
    // for the whole media, so 500 + 3000. The last case exceeds 32 bits, and its equal offsets of
    // 7 add nothing.
    const struct {
        ByteVector tables, edits;
        uint64_t duration;
    } cases[] = {
        {Join({threeSeconds, Table("ctts", {3, 1, 1000, 1, 2000, 1, 0})}), {}, 3000},
        {Join({threeSeconds, Table("ctts", {2, 2, 0, 1, 400})}), {}, 4000},  // 3600, in whole samples
        {threeSeconds, Edits({2, 500, -1, 0, 2000, 0, 0}), 2500},
        {threeSeconds, Edits({2, 500, -1, 0, 0, 0, 0}), 3500},
        {Join({Table("stts", {1, 4'000'000'000, 2}), Table("ctts", {1, 4'000'000'000, 7})}), {}, 8'000'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Opened(MovieFile({Trak({.tables = c.tables, .more = c.edits})})).Facts().duration, c.duration);
    }
}

TEST(Samples, BitRatesAreRightOrUnknown) {
    const auto rates = [](Bytes sizes) {
        const Opened movie(MovieFile({Trak(
            {.tables = Join({Table("stts", {1, 6, 500}), sizes, Table("stsc", {1, 1, 6, 1}), Table("stco", {0})})})}));
        return std::pair(TrackGetBitRate(movie.TrackAt()), TrackGetPeakBitRate(movie.TrackAt()));
    };
    // Six samples of half a second hold 123 bytes in 3 seconds, so 41 bytes a second. The peak is
    // 30 + 40 + 50, three samples whose starts lie exactly one second apart from first to last.
    EXPECT_EQ(rates(Table("stsz", {0, 6, 1, 2, 30, 40, 50, 0})), std::pair(41u * 8, 120u * 8));
    // 600,000,000 bytes a second would be 4.8 billion bits, too many for 32 bits, so both rates
    // are given as 0.
    EXPECT_EQ(rates(Table("stsz", {300'000'000, 6})), std::pair(0u, 0u));
}

TEST(Samples, QuickTimeSoundBecomesASampleForEachChunk) {
    const auto open = [](std::initializer_list<int64_t> chunkRuns) {
        const ByteVector tables = Join(
            {Table("stts", {1, 5, 1}), Table("stsc", chunkRuns), Table("stsz", {1, 5}), Table("stco", {3, 8, 16, 28})});
        return Opened(WithLetters({Trak({.handler = "soun", .entry = SoundEntry("twos"), .tables = tables})}))
            .Samples();
    };
    // Stereo of 16 bits takes 4 bytes a frame, whatever the size of 1 in 'stsz' says. Two frames
    // make the 8 bytes of chunk 1, and the duration counts frames.
    EXPECT_EQ(open({2, 1, 2, 1, 3, 1, 1}), "abcdefgh@0/2* ijklmnop@2/2* uvwx@4/1*");
    // The second run starts at chunk 4,294,967,295, far beyond the three there are, so the first
    // run covers them all.
    EXPECT_EQ(open({2, 1, 1, 1, -1, 1, 1}), "abcd@0/1* ijkl@1/1* uvwx@2/1*");
}

class Fragments : public testing::Test {
protected:
    ByteVector start = WithLetters(
        {Trak({.tables = NoSamples()}),
         Trak({.id = 2, .handler = "soun", .entry = SoundEntry("test"), .tables = NoSamples()}),
         Box("mvex", {Table("mehd", {99}), Table("trex", {1, 1, 10, 2, 0x10000}), Table("trex", {2, 1, 5, 1, 0})})});
    // Data offsets count from the start of the 'moof', so reaching back to the letters takes a
    // negative number. It is right only for a 'moof' that directly follows `start`, and `start`
    // must be declared first, as its size is used here.
    int64_t toLetters = 8 - std::ssize(start);

    static ByteVector Traf(std::initializer_list<int64_t> header, std::initializer_list<int64_t> run) {
        return Box("traf", {Box("tfhd", {Words(header)}), Box("trun", {Words(run)})});
    }
};

// Where a fragment gives no value, the defaults of 'trex' apply: 10 units, 2 bytes and no sync
// sample for track 1. The second 'traf' has no offset and goes on where the first one's data
// ended, at "g". The third counts from the 'moof' again by its flag 0x020000, and the one in the
// second 'moof' brings its own base, 18.
TEST_F(Fragments, AreFoldedIntoTheTables) {
    const Opened movie(Join({start,
                             Box("moof", {Traf({0, 1}, {0x5, 3, toLetters, 0}), Traf({0, 2}, {0, 2}),
                                          Traf({0x020000, 2}, {0x1, 1, toLetters + 25})}),
                             Box("moof", {Traf({0x9, 1, 0, 18, 20}, {0x600, 2, 1, 0, 3, 0x10000})})}));
    EXPECT_EQ(movie.Samples(1), "ab@0/10* cd@10/10 ef@20/10 k@30/20* lmn@50/20");
    EXPECT_EQ(movie.Samples(2), "g@0/5* h@5/5* z@10/5*");
    // The movie's duration is the 70 that the samples add up to, not the 99 that 'mehd' states.
    EXPECT_EQ(movie.Facts().duration, 70u);
}

// The sizes of the movie box are looked up after much else of the file was read, in memory or not.
TEST_F(Fragments, FollowTheSizesThatTheMovieBoxHas) {
    const ByteVector tables = Join(
        {Table("stts", {1, 2, 10}), Table("stsc", {1, 1, 2, 1}), Table("stsz", {0, 2, 1, 3}), Table("stco", {1, 8})});
    const ByteVector movie = WithLetters({Trak({.tables = tables}), Box("mvex", {Table("trex", {1, 1, 10, 2, 0})})},
                                         {Box("free", {Zeros(40'000)})});
    const int64_t toLetterE = 12 - std::ssize(movie);
    const ByteVector bytes =
        Join({movie, Box("moof", {Traf({0, 1}, {0x1, 2, toLetterE})}), Box("free", {Zeros(1000)})});
    for (const bool noBuffering : {false, true}) {
        const Opened opened(bytes, ContainerMode::Read, {.noBuffering = noBuffering});
        EXPECT_EQ(opened.Samples(), "a@0/10* bcd@10/10* ef@20/10* gh@30/10*");
        // The 3 is the size of "bcd", from the movie box; the samples of the fragment have 2 bytes
        // each.
        EXPECT_EQ(TrackGetLargestSampleSize(opened.TrackAt()), 3u);
    }
}

TEST_F(Fragments, ThatCannotBeTrueFailAllButTheHeaders) {
    // In turn: a track that the movie lacks, two samples with a size for only one, and
    // 4,294,967,295 samples that take no bytes in the run itself, so that the box's length doesn't
    // bound their count.
    const std::pair<ByteVector, Status> cases[] = {{Traf({0, 3}, {0, 1}), Status::NotFound},
                                                   {Traf({0, 1}, {0x200, 2, 1}), Status::Malformed},
                                                   {Traf({0, 1}, {0x4, -1, 0}), Status::Malformed}};
    for (const auto& [traf, status] : cases) {
        const ByteVector bytes = Join({start, Box("moof", {traf})});
        EXPECT_EQ(Opened(bytes).status, status);
        EXPECT_EQ(Opened(bytes, ContainerMode::ReadHeaders).status, Status::Ok);
    }
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies

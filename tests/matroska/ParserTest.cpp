/*
 * Drives the parser on files built in memory: opening, loading through the SeekHead, measuring the
 * duration and seeking. The fixture holds one file, one parser and one frame list, which a test
 * may use for several files in turn, so opening must also clear what the last file left behind.
 * SeekTo reads on from the file that Open stored and reports the time of the first frame found, or
 * nothing when the seek fails.
 */
#include "matroska/Parser.h"

#include <gtest/gtest.h>

#include "matroska/MatroskaBuilder.h"

namespace KvMetaData::Matroska {
namespace {

using namespace Building;
using namespace std::literals;

// Nanoseconds in a millisecond; the parser takes and returns times in nanoseconds.
constexpr uint64_t kMs = 1'000'000;

// The audio track comes first, so a default track of 1 shows that the video was chosen and not the
// first entry. A video frame lasts 40 ms.
const ByteVector kVideo = El(kTracks, {Track(2, 2, "A_AC3"), Track(1, 1, "V_VP8", {UInt(0x23E383, 40 * kMs)})});
const ByteVector kOneFrame = Cluster(0, {Block(1, 0)});
const ByteVector kSomeTags = El(kTags, {Tag(30, {Simple("TITLE", "T")})});

class MatroskaParser : public testing::Test {
protected:
    bool Open(ByteVector bytes) {
        // The content goes into the member that the parser reads from, since later calls name no
        // file. This also sets the position and the count of bytes read back to zero.
        file = MemoryFile(std::move(bytes));
        return parser.MatroskaOpen(file);
    }

    // The time of the first frame that a seek yields, in milliseconds.
    std::optional<int64_t> SeekTo(uint64_t ms) {
        frames.clear();
        if (!parser.MatroskaReadFrameAt(ms * kMs, cluster) || frames.empty()) return std::nullopt;
        return cluster.TimeOf(frames.front());
    }

    // The order of these members matters: the cluster refers to the frame list and the parser
    // reads from the file, so both must be built first and destroyed last.
    MemoryFile file{{}};
    CMatroskaParser parser;
    MkvFrameList frames;
    MkvClusterFrames cluster{frames};
};

TEST_F(MatroskaParser, OpeningNeedsTheDocTypeTracksAndAFrame) {
    // The third name has a zero byte at its end, which EBML allows as padding.
    for (const auto docType : {"matroska"sv, "webm"sv, "matroska\0"sv}) {
        EXPECT_TRUE(Open(File({kVideo, kOneFrame}, docType)));
    }
    EXPECT_EQ(parser.DefaultTrack(), 1u);
    EXPECT_TRUE(Open(WithUnknownSegmentSize(File({kVideo, Cluster(0, {}), kOneFrame}))));
    EXPECT_FALSE(Open(File({kVideo, kOneFrame}, "Matroska")));
    EXPECT_FALSE(Open(File({Info(1), kOneFrame})));
    // An empty Cluster is passed over when a frame follows, as above, but alone it is not enough.
    EXPECT_FALSE(Open(IndexedFile({kVideo, Cluster(0, {})})));
}

TEST_F(MatroskaParser, LoadsWhatTheSeekHeadListsAndWalksWhenItIsWrong) {
    ASSERT_TRUE(Open(IndexedFile({kVideo, kOneFrame, kSomeTags})));
    EXPECT_EQ(parser.Segment().tags.size(), 1u);

    // The Tracks start behind the SeekHead's own 5 bytes and its two entries, at 5 + 2 x 21 = 47.
    // Listed twice, they must be loaded once. The tags are not listed, and with sound entries
    // nothing looks for them.
    const auto tracksEntry = Seek(kTracks, 5 + 2 * kSeekSize);
    ASSERT_TRUE(Open(File({El(kSeekHead, {tracksEntry, tracksEntry}), kVideo, kSomeTags, kOneFrame})));
    EXPECT_EQ(parser.Segment().tracks.size(), 1u);
    EXPECT_EQ(parser.Segment().tags.size(), 0u);

    // The position would wrap round to the Segment's own header.
    const auto wrong = Seek(kSegment, uint64_t(-12));
    // A wrong entry makes the parser walk the file. It then finds the unlisted tags, and must not
    // load the Tracks a second time.
    ASSERT_TRUE(Open(File({El(kSeekHead, {tracksEntry, wrong}), kVideo, kSomeTags, kOneFrame})));
    EXPECT_EQ(parser.Segment().tracks.size(), 1u);
    EXPECT_EQ(parser.Segment().tags.size(), 1u);
}

TEST_F(MatroskaParser, ABadElementDoesNotHideTheTagsListedBehindIt) {
    ASSERT_TRUE(Open(IndexedFile({kVideo, kOneFrame, El(kCues, {El(0xBB, {El(0xB3)})}), kSomeTags})));
    EXPECT_EQ(parser.Segment().tags.size(), 1u);
}

TEST_F(MatroskaParser, FollowsFurtherSeekHeadsPastWrongEntriesAndCircles) {
    const size_t tagsAt = 5 + kSeekSize + kVideo.size() + kOneFrame.size();
    const size_t secondAt = tagsAt + kSomeTags.size();
    // The second SeekHead gives a wrong place for the tags, then points to the first SeekHead and
    // to itself, and names the right place last. The parser must get past all three and still end.
    const auto second =
        El(kSeekHead, {Seek(kTags, 3), Seek(kSeekHead, 0), Seek(kSeekHead, secondAt), Seek(kTags, tagsAt)});
    ASSERT_TRUE(Open(File({El(kSeekHead, {Seek(kSeekHead, secondAt)}), kVideo, kOneFrame, kSomeTags, second})));
    EXPECT_EQ(parser.Segment().tags.size(), 1u);
}

TEST_F(MatroskaParser, ReadsNeitherAttachmentsNorLaterClusters) {
    // The attached data contains a complete Cluster at 77 ms. A scan through the bytes would find
    // that frame first, while a parser that skips attachments gets 0.
    const auto attachment = El(0x61A7, {Str(0x466E, "a.mkv"), El(0x465C, {Cluster(77, {Block(1, 0)}), Noise(MiB)})});
    const auto large = Cluster(40, {Block(1, 0, kKey, ByteVector(MiB))});
    ASSERT_TRUE(Open(IndexedFile({Info(80), kVideo, El(kAttachments, {attachment}), kOneFrame, large})));
    EXPECT_EQ(SeekTo(0), 0);
    EXPECT_EQ(parser.Segment().attachments.at(0).files.at(0).name.value, "a.mkv");
    EXPECT_LT(file.bytesRead, 64 * KiB);
}

TEST_F(MatroskaParser, MeasuresTheDurationFromTheLastFrame) {
    // The last video frame starts at 5040 ms and lasts 40, which makes 5080. The audio frame
    // behind it is earlier, and the empty Cluster at 6000 adds nothing.
    const auto last = Cluster(5000, {Block(1, 40), Block(2, 0)});
    const size_t firstAt = 200 + Info(9).size() + kVideo.size();
    // Cues may be missing, name the first Cluster alone, hold an empty point or be empty. None of
    // this may change the result or the seek that follows.
    for (const ByteVector& cues : {ByteVector(), El(kCues, {CuePoint(0, firstAt)}), El(kCues, {El(0xBB)}), El(kCues)}) {
        ASSERT_TRUE(Open(IndexedFile({Info(9), kVideo, kOneFrame, Void(4), last, Cluster(6000, {}), cues})));
        EXPECT_EQ(parser.MatroskaGetDurationNs(), 9 * kMs);
        ASSERT_TRUE(parser.MatroskaEnsureDuration());
        EXPECT_EQ(parser.MatroskaGetDurationNs(), 5080 * kMs);
        EXPECT_EQ(SeekTo(0), 0);
    }
}

TEST_F(MatroskaParser, SeeksToTheKeyFrameAtOrBeforeATime) {
    // Clusters of 4 s and uneven size with key frames at 0 and 2 s; the one at 100 s has none.
    ByteVector clusters, cuePoints;
    for (uint64_t time = 0; time < 200'000; time += 4000) {
        const uint8_t key = time == 100'000 ? 0 : kKey;
        // The position must be taken before the Cluster is appended, while the size of the list is
        // still its offset.
        if (key) Append(cuePoints, CuePoint(time, 200 + kVideo.size() + clusters.size()));
        Append(clusters, Cluster(time, {Block(1, 0, key, ByteVector(time / 10)), Block(1, 1000, 0), Block(1, 2000, key),
                                        Block(1, 3000, 0)}));
    }
    // Without cues the place must be found by estimate, which the growing frames throw off. Both
    // ways must agree: 50,500 lands on the second key frame of the Cluster at 48 s, and 101,000
    // goes back a Cluster to 98,000.
    for (const bool cued : {false, true}) {
        ASSERT_TRUE(Open(IndexedFile({kVideo, clusters, cued ? El(kCues, {cuePoints}) : ByteVector()})));
        for (const auto& [time, key] :
             {std::pair{0, 0}, {1999, 0}, {50'500, 50'000}, {101'000, 98'000}, {190'001, 190'000}}) {
            EXPECT_EQ(SeekTo(uint64_t(time)), key) << time << (cued ? " with cues" : "");
        }
    }
}

TEST_F(MatroskaParser, TrimmingKeepsTheFramesThatPlayWithTheKeyFrame) {
    // The frame at 5 ms depends on one that is not there and is dropped. The audio at 30 ms stays
    // although it is stored before the key frame at 20, and comes first because the order of
    // storage is kept.
    ASSERT_TRUE(Open(File({kVideo, Cluster(0, {Block(1, 5, 0), Block(2, 30), Block(1, 20), Block(2, 50)})})));
    EXPECT_EQ(SeekTo(0), 30);
    EXPECT_EQ(frames.size(), 3u);
}

TEST_F(MatroskaParser, SeekingByEstimateEndsInGaps) {
    // A first frame at 9 s is still accepted for time 0, one at 15 s is not. In the gap between 0
    // and 100 s, a seek to 30 s falls back to the frame before it.
    ASSERT_TRUE(Open(File({kVideo, Cluster(9000, {Block(1, 0)})})));
    EXPECT_EQ(SeekTo(0), 9000);
    ASSERT_TRUE(Open(File({kVideo, Cluster(15'000, {Block(1, 0)})})));
    EXPECT_EQ(SeekTo(0), std::nullopt);
    ASSERT_TRUE(Open(File({kVideo, kOneFrame, Cluster(100'000, {Block(1, 0)})})));
    EXPECT_EQ(SeekTo(30'000), 0);
}

}  // namespace
}  // namespace KvMetaData::Matroska

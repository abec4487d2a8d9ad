/*
 * Checks the EBML layer and the Matroska records built on it, from bytes that the builder helpers
 * or hex strings supply. The tests go from the paged reader through element sizes and leaf values
 * to tracks, cues, chapters, blocks and clusters. Most records are read through one helper, which
 * takes the header before the payload. Broken input matters as much as good input: the tests fix
 * what is refused and what stays in a record after a failure.
 */
#include <gtest/gtest.h>

#include "matroska/MatroskaBuilder.h"
#include "matroska/records/Cluster.h"
#include "matroska/records/Segment.h"

namespace KvMetaData::Matroska {
namespace {

using namespace Building;
using namespace std::literals;

// Reads the element at the start of `bytes` into `record`.
template <class Record>
bool Read(Record& record, const ByteVector& bytes) {
    MemoryFile file(bytes);
    EbmlReader reader;
    EbmlElementHead head;
    // The steps must run in this order, and the first that fails ends the read. A failure does not
    // empty the record, so a test can still look at what was read before it.
    return reader.Attach(file) && EbmlReadElementHeader(head, reader) && ReadField(record, head, reader);
}

TEST(EbmlReader, ServesAnyOrderOfPositionsFromShortReadsAndZerosBeyondTheEnd) {
    MemoryFile file(Noise(300'000));
    file.largestRead = 1000;
    EbmlReader reader;
    EXPECT_EQ(reader.ByteAt(0), 0);
    ASSERT_TRUE(reader.Attach(file));
    // Going backwards in steps of 997 makes positions fall at changing offsets within a page. The
    // bound of 1000 also keeps the unsigned position from wrapping below zero.
    for (size_t at = 299'999; at > 1000; at -= 997) ASSERT_EQ(reader.ByteAt(at), file.bytes[at]) << at;
    reader.SetPosition(5);
    // A length far beyond the file is cut to the 299,995 bytes that are left, and the position
    // stops at the end.
    EXPECT_EQ(reader.ReadBytes(uint64_t{1} << 50), ToVector(Slice(file.bytes, 5)));
    EXPECT_EQ(reader.ByteAt(300'000), 0);
    EXPECT_EQ(reader.GetPosition(), 300'000u);
}

TEST(EbmlReader, FindsPatternsAcrossPages) {
    MemoryFile file{ByteVector(50'000, 'a')};
    // Both patterns straddle a multiple of 8192: the first covers 8190 to 8193, the second 40,958
    // to 40,961.
    for (const size_t at : {8190, 40'958}) std::ranges::copy("abcd"sv, &file.bytes[at]);
    EbmlReader reader;
    reader.Attach(file);
    EXPECT_EQ(reader.FindFirst(AsBytes("abcd"), 0, 50'000), 8190u);
    // The range starts one byte after the first match and ends where the second begins, so neither
    // counts.
    EXPECT_EQ(reader.FindFirst(AsBytes("abcd"), 8191, 40'958), std::nullopt);
    EXPECT_EQ(reader.FindLast(AsBytes("abcd"), 0, UINT64_MAX), 40'958u);
    EXPECT_EQ(reader.FindLast(AsBytes("abcd"), 0, 40'958), 8190u);
}

TEST(Ebml, SizesAvoidAndRecogniseTheUnknownPattern) {
    EXPECT_EQ(EbmlEncodeSize(126), (EbmlRawSize{0xFE}));
    // In one byte, 127 would be 0xFF, with all value bits set, which means an unknown size. It
    // therefore takes two bytes, and 16383 takes three for the same reason.
    EXPECT_EQ(EbmlEncodeSize(127), (EbmlRawSize{0x40, 0x7F}));
    EXPECT_EQ(EbmlEncodeSize(16383), (EbmlRawSize{0x20, 0x3F, 0xFF}));
    // 300 does not fit the one byte asked for, so the unknown pattern comes out instead of a cut
    // value.
    EXPECT_EQ(EbmlEncodeSize(300, 1), (EbmlRawSize{0xFF}));
    for (const auto& [hex, unknown] : {std::pair{"EC FF", true}, {"EC 407F", false}, {"EC 01FFFFFFFFFFFFFF", true}}) {
        EbmlVoidElement element;
        ASSERT_TRUE(Read(element, Hex(hex)));
        EXPECT_EQ(EbmlIsUnknownSize(element), unknown) << hex;
    }
    EbmlVoidElement element;
    // In turn: no bytes, an ID whose first byte has no length marker, an ID of five bytes, a size
    // without a marker, and no size.
    for (const char* hex : {"", "00 81", "08 00000000 81", "EC 00", "EC"}) EXPECT_FALSE(Read(element, Hex(hex))) << hex;
}

TEST(Ebml, LeafValues) {
    EbmlIntElement integer;
    for (const auto& [hex, value] : {std::pair{"FB 82 FF38", -200}, {"FB 81 80", -128}, {"FB 82 0080", 128}}) {
        ASSERT_TRUE(Read(integer, Hex(hex)));
        EXPECT_EQ(integer.value, value);
    }
    EXPECT_FALSE(Read(integer, Hex("FB 80")));
    EXPECT_FALSE(Read(integer, El(0xFB, {ByteVector(9)})));

    EbmlStringElement text;
    ASSERT_TRUE(Read(text, Str(0x86, "ab\0c"sv)));
    // The value keeps all four bytes, the zero among them, while the wide text ends at that zero.
    EXPECT_EQ(text.value.size(), 4u);
    EXPECT_EQ(text.WideText(), u"ab");

    EbmlSegmentUidElement uid;
    EXPECT_FALSE(Read(uid, El(0x73A4, {ByteVector(15, 1)})));
    ASSERT_TRUE(Read(uid, Hex("73A4 90 01020304 0506 0708 090A0B0C0D0E0F10")));
    EXPECT_EQ(uid.value.Data1, 0x01020304u);
    EXPECT_EQ(uid.value.Data4[7], 0x10);
}

TEST(Ebml, WrittenLeavesTakeTheirShortestForm) {
    EbmlWriteBuffer out;
    EbmlStringElement text(0x86);
    // A string that was never set writes nothing, whereas the integer zero below is written with
    // one payload byte.
    EbmlWriteString(out, text);
    EbmlSetString(text, "a");
    EbmlWriteString(out, text);
    EbmlWriteUIntElement(out, 0x4286, 0);
    EXPECT_EQ(ToVector(out.Data()), Hex("86 81 61  4286 81 00"));

    // 0.5 is exact in four bytes; 0.1 would change there, so it takes eight.
    for (const auto& [value, size] : {std::pair{0.5, 4u}, {0.1, 8u}}) {
        EbmlFloatElement real(0xB5), readBack;
        EbmlSetFloat(real, value);
        EbmlWriteBuffer buffer;
        ASSERT_TRUE(EbmlWriteFloat(buffer, real));
        ASSERT_TRUE(Read(readBack, ToVector(buffer.Data())));
        EXPECT_EQ(readBack.dataSize, size);
        EXPECT_EQ(EbmlGetDouble(readBack), value);
    }
}

TEST(Ebml, AVoidFillsAnySizeExactly) {
    EXPECT_EQ(EbmlVoidPayloadFor(128), 126u);
    // A total of 129 would need a payload of 127 behind a one-byte size, which is the unknown
    // pattern. Void still fills it, for instance with a two-byte size and 126 bytes. The same gap
    // returns at 16386.
    EXPECT_EQ(EbmlVoidPayloadFor(129), 0u);
    for (const size_t total : {2, 3, 127, 128, 129, 130, 16384, 16385, 16386, 16387}) {
        EbmlVoidElement element;
        ASSERT_TRUE(Read(element, Void(total)));
        EXPECT_EQ(Void(total).size(), total);
        EXPECT_EQ(EbmlTotalSize(element), total);
        EXPECT_FALSE(EbmlIsUnknownSize(element));
    }
}

TEST(MkvRecords, TracksSkipUnknownChildrenAndMergeRepeatedOnes) {
    const auto audio = El(0xE1, {UInt(0x52F1, 0), UInt(0x9F, 6)});
    const auto encodings = El(0x6D80, {El(0x6240, {UInt(0x5031, 1), UInt(0x5032, 2)}), El(0x6240, {UInt(0x5032, 3)})});
    MkvTracks tracks;
    ASSERT_TRUE(Read(tracks, El(kTracks, {Track(1, 2, "A_AC3", {audio, encodings}), Void(5), Track(2, 17, "S_KATE")})));
    ASSERT_EQ(tracks.entries.size(), 2u);
    EXPECT_EQ(tracks.entries[0].audio.channels.value, 6u);
    // The second encoding is merged into the first: it has no order, so 1 stays, and its scope of
    // 3 replaces 2.
    EXPECT_EQ(tracks.entries[0].contentEncodings.encoding.order.value, 1u);
    EXPECT_EQ(tracks.entries[0].contentEncodings.encoding.scope.value, 3u);
    EXPECT_EQ(EbmlTotalSize(tracks.padding), 5u);
}

TEST(MkvRecords, ABadValueFailsItsRecordWhileAnOverrunOnlyEndsIt) {
    MkvTracks tracks;
    // The second track holds a float of two bytes, a width that floats do not have. The whole read
    // fails, but the first entry remains.
    EXPECT_FALSE(Read(tracks, El(kTracks, {Track(1, 2, "A"), Track(2, 2, "A", {El(0xE1, {Hex("B5 82 0000")})})})));
    EXPECT_EQ(tracks.entries.size(), 1u);

    // The Video element claims only the head of its PixelWidth, so the entry takes that for a child of its own.
    MkvTrackEntry entry;
    EXPECT_TRUE(Read(entry, El(0xAE, {UInt(0xD7, 4), Hex("E0 82  B0 81 10"), Void(20)})));
    EXPECT_EQ(entry.Number(), 4u);
    EXPECT_FALSE(entry.video.pixelWidth.IsPresent());
}

TEST(MkvRecords, FloodsAndDeepNestingAreRefused) {
    ByteVector entries;
    // Each entry is well formed and empty, so it is their number alone that gets them refused.
    for (int i = 0; i < 20'000; ++i) Append(entries, El(0xAE));
    MkvTracks tracks;
    EXPECT_FALSE(Read(tracks, El(kTracks, {entries})));

    ByteVector nested;
    // Each pass wraps the element of the pass before, which nests 1000 levels.
    for (int i = 0; i < 1000; ++i) nested = El(0x67C8, {nested});
    MkvTag tag;
    EXPECT_FALSE(Read(tag, El(0x7373, {nested})));
}

TEST(MkvRecords, CuesAreSortedAndKeepTheFirstPointOfEachTime) {
    MkvCues cues;
    ASSERT_TRUE(Read(cues, El(kCues, {CuePoint(9, 90), CuePoint(5, 50), CuePoint(9, 91), El(0xBB)})));
    ASSERT_EQ(cues.points.size(), 3u);
    // The empty point sorts to the front without a position. Of the two points at time 9, the one
    // read first stays, so 91 is dropped.
    EXPECT_EQ(cues.points[0].clusterPosition, std::nullopt);
    EXPECT_EQ(cues.points[1].clusterPosition, 50u);
    EXPECT_EQ(cues.points[2].clusterPosition, 90u);
}

TEST(MkvRecords, ChaptersAreOneLevelDeep) {
    // The inner atom must neither become a second atom nor overwrite the time 7 with its 8.
    const auto atom = El(0xB6, {UInt(0x91, 7), El(0xB6, {UInt(0x91, 8)}), El(0x80, {Str(0x85, "Intro")})});
    MkvChapters chapters;
    ASSERT_TRUE(Read(chapters, El(kChapters, {El(0x45B9, {atom})})));
    ASSERT_EQ(chapters.editions.at(0).atoms.size(), 1u);
    EXPECT_EQ(chapters.editions[0].atoms[0].timeStart.value, 7u);
    EXPECT_EQ(chapters.editions[0].atoms[0].displays.at(0).string.value, "Intro");
}

TEST(MkvBlock, Lacing) {
    // The first lace byte is the frame count less one, and the last frame takes what is left. Flag
    // 0x02 sums bytes up to one below 255: FF 0A is 265, 20 is 32, and 3 of 300 remain. Flag 0x04
    // splits evenly. Flag 0x06 gives a size and then signed differences: 8A is 10, BE is 62 - 63 =
    // -1 and so 9, and 6 of 25 remain.
    const struct {
        uint8_t flags;
        const char* laces;
        size_t payload;
        std::vector<uint64_t> sizes;  // none: refused
    } cases[] = {
        {0x00, "", 7, {7}},
        {0x02, "02 FF0A 20", 300, {265, 32, 3}},
        {0x04, "03", 10, {2, 2, 2, 2}},
        {0x04, "FF", 512, std::vector<uint64_t>(256, 2)},
        {0x06, "02 8A BE", 25, {10, 9, 6}},
        {0x06, "02 8A 03000000000000", 25, {10, 11, 4}},
        {0x02, "00", 5, {}},
        {0x02, "01 06", 5, {}},
        {0x04, "01", 0, {}},
        {0x06, "02 81 80", 25, {}},
        {0x06, "01 01FFFFFFFFFFFFFE", 25, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.laces);
        MkvFrameList frames;
        MkvBlock block(frames, MkvBlock::kSimpleBlockId);
        const auto bytes = Block(3, -1, kKey | c.flags, Join({Hex(c.laces), ByteVector(c.payload)}));
        EXPECT_EQ(Read(block, bytes), !c.sizes.empty());
        ASSERT_EQ(frames.size(), c.sizes.size());
        // Frame data begins after the block header and the lace sizes, which is the whole length
        // less the payload.
        uint64_t offset = bytes.size() - c.payload;
        for (size_t i = 0; i < frames.size(); offset += c.sizes[i++]) {
            EXPECT_EQ(frames[i].size, c.sizes[i]);
            EXPECT_EQ(frames[i].offset, offset);
            EXPECT_EQ(frames[i].track, 3u);
            // Only the first frame of a block carries its timecode, here -1; the laced ones after
            // it hold 0.
            EXPECT_EQ(frames[i].timecode, i == 0 ? -1 : 0);
            EXPECT_EQ(frames[i].startsBlock, i == 0);
        }
    }
}

TEST(MkvCluster, KeyFramesFollowTheFlagOrTheAbsenceOfAReference) {
    const auto block = El(0xA1, {Hex("81 0000 00 AA")});
    MkvFrameList frames;
    MkvClusterFrames cluster(frames);
    // A cluster without any block is refused, even though it has a timecode.
    EXPECT_FALSE(Read(cluster, Cluster(5, {})));
    ASSERT_TRUE(Read(cluster, Cluster(5, {Block(1, 0), Block(1, 1, 0), El(0xA0, {block}),
                                          El(0xA0, {block, Hex("FB 81 FD"), UInt(0x9B, 40)})})));
    ASSERT_EQ(frames.size(), 4u);
    // Frames 0 and 1 are simple blocks with and without the key flag. Frames 2 and 3 share one
    // block without the flag, so only the reference of -3 in the second group makes the
    // difference.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(frames[i].IsKeyFrame(), i % 2 == 0) << i;
    EXPECT_EQ(frames[3].duration, 40u);
}

}  // namespace
}  // namespace KvMetaData::Matroska

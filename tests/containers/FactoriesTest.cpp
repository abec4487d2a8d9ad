/*
 * Reads built files of several containers, from FLV and WTV to compound documents and recordings
 * in transport packets, and checks the properties of the file and its streams. Small helpers and
 * builders make the bytes, and a How picks the factory, MIME type or options where the defaults do
 * not do. Several tests damage the input on purpose and expect both a failure code and the values
 * read before the damage. LockBytes tests the adapter between a stream and ILockBytes directly.
 */
#include "containers/Factories.h"

#include "containers/VideoFormatBlock.h"
#include "containers/flv/FlvBuilder.h"
#include "containers/storage/LockBytesAdapter.h"
#include "containers/wtv/WtvBuilder.h"
#include "foundation/Zlib.h"
#include "platform/storage/CompoundBuilder.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

ByteVector AmfText(std::string_view name, std::string_view text) {
    return AmfMember(name, ByteWriter().U8(2).U16Be(text.size()).Text(text).View());
}

TEST(FlvFactory, DescribesBothStreamsAndTakesOnlyATextAsCreator) {
    FlvBuilder flv;
    // The second creator is a number and must not replace the text. The data rate is in thousands
    // of bits, so 250 is read as 250000.
    flv.Metadata({AmfText("creator", "Zoë"), AmfNumber("creator", 1.1), AmfNumber("videodatarate", 250)});
    flv.Tag(9, 0, AvcSequenceHeader());
    // The last tags are at 1900 ms, which gives a duration of 2 in whole seconds.
    for (uint32_t time = 0; time < 2000; time += 100) flv.Video(time, "17 01 000000 AABB").Audio(time, "2A FFF3");

    const auto file = Extract(flv.File());
    EXPECT_TRUE(Holds(
        file,
        {{"Creator", "Zoë"}, {"Duration", "2"}, {"MediaType", "CONTAINER.FLV{VIDEO.MPEG4_H264;AUDIO.MPEG2_L3}"}}));
    EXPECT_TRUE(
        Holds(file.Stream(0), {{"Resolution", "1920 x 1080"}, {"AspectRatio", "2.37037"}, {"BitRate", "250000"}}));
    EXPECT_TRUE(
        Holds(file.Stream(1), {{"SamplingRate", "22050"}, {"OriginalStreamNumber", "1"}, {"BitRate", kAbsent}}));
}

TEST(FlvFactory, ThoroughExtractionCountsEveryPayloadPastAnEmptyOne) {
    FlvBuilder flv;
    // 99 payloads of 1000 bytes over 10 s give 99 * 8000 / 10 = 79200 bits per second. A scan that
    // stopped at the empty tag at 5000 ms would find about half of that, far outside the tolerance
    // of 500.
    for (uint32_t time = 0; time < 10000; time += 100)
        flv.Tag(8, time, Join({Hex("1A"), ByteVector(time == 5000 ? 0 : 1000, 0x11)}));
    const auto file = Extract(flv.File(), {.options = {Option::ThoroughExtraction}});
    EXPECT_NEAR(file.Stream(0).Get(Property::BitRate), 79200, 500);
}

TEST(WtvFactory, FallsBackToFormatBlocksAndDropsAStreamWithoutPayload) {
    ByteWriter video;
    // The frame time is in units of 100 ns, so 400000 is 25 frames per second; 16 and 9 are the
    // picture's aspect ratio.
    video.Zeros(40).U64Le(400000).Zeros(8).U32Le(16).U32Le(9).Zeros(8);
    // A negative height marks a picture stored from the top down; it is reported as 576.
    video.U32Le(40).U32Le(720).U32Le(uint32_t(-576)).Zeros(4).Text("dvsd").Zeros(20);
    // The fields give 48000 Hz and 0x5DC0 = 24000 bytes per second, hence the bit rate of 192000.
    const ByteVector sound = Hex("0020 0200 80BB0000 C05D0000 0100 0000 0000");
    // The time of 49999995 is just short of 5 s and is rounded. The Title attribute holds no text,
    // so the subtitle takes its place.
    WtvBuilder wtv;
    wtv.Time(49999995)
        .Text(u"WM/SubTitle", u"Episode")
        .Attribute(u"Title", 1, Hex("0000"))
        .Text(u"WM/Genre", u"PODCAST");
    // Streams 3 and 4 are described alike, but no data follows for 4, so it must not be counted.
    // The payload of the others is a run of 0x11 without a sync word, which leaves the format
    // blocks as the source.
    wtv.Descriptor(3, "auds", FORMAT_WaveFormatEx, sound).Descriptor(4, "auds", FORMAT_WaveFormatEx, sound);
    wtv.Descriptor(2, "vids", FORMAT_VideoInfo2, video.View())
        .Data(2, ByteVector(100, 0x11))
        .Data(3, ByteVector(100, 0x11));

    const auto file = Extract(wtv.File());
    EXPECT_TRUE(Holds(
        file, {{"ContainerFormat", "WTV"}, {"Duration", "5"}, {"Title", "Episode"}, {"PodcastType", "PODCAST_VIDEO"}}));
    ASSERT_EQ(file.StreamCount(), 2u);
    EXPECT_TRUE(
        Holds(file.Stream(0),
              {{"FourCC", "DVSD"}, {"Resolution", "720 x 576"}, {"AspectRatio", "1.77778"}, {"FrameRate", "25"}}));
    EXPECT_TRUE(Holds(file.Stream(1), {{"StreamFormat", "AC3"}, {"OriginalStreamNumber", "3"}, {"BitRate", "192000"}}));
}

TEST(WtvFactory, PrefersWhatThePayloadSaysFromItsFirstSyncWord) {
    ByteWriter frames;
    // The header FFFD 8400 stands for MPEG-1 layer II at 128 kbit/s and 48000 Hz, so a frame takes
    // 144 * 128000 / 48000 = 384 bytes: the 4 here and 380 zeros. Each next header must stand just
    // there.
    for (int i = 0; i < 8; ++i) frames.Put(Hex("FFFD 8400")).Zeros(380);
    WtvBuilder wtv;
    // The descriptor has no format block, and the first data block has no sync word, so the format
    // must come from the second.
    wtv.Descriptor(1, "auds", {}, {}).Data(1, Hex("112233")).Data(1, frames.View());
    const auto file = Extract(wtv.File());
    ASSERT_EQ(file.StreamCount(), 1u);
    EXPECT_TRUE(
        Holds(file.Stream(0), {{"StreamFormat", "MPEG1_L2"}, {"SamplingRate", "48000"}, {"Duration", kAbsent}}));
}

TEST(SmvFactory, TakesTheLongerOfSoundAndPictures) {
    const auto smv = [](uint16_t bits, uint32_t frames) {
        ByteWriter out;
        out.Text("RIFF....WAVEfmt ")
            .U32Le(16)
            .U16Le(1)
            .U16Le(1)
            .U32Le(100)
            .Zeros(6)
            .U16Le(bits)
            .Text("data")
            .U32Le(301)
            .Zeros(301);
        // The sound has 301 bytes and no pad, so this header starts at the odd offset 345.
        out.Text("SMV002000");
        for (const uint32_t field : {128u, 95u, 12u, 0u, 4096u, 15u, frames, 0u, 0u, 5u}) out.U24Le(field);
        return out.Take();
    };
    const How how{.factory = CreateMetaDataFactorySMV, .mimeType = u"video/X-SMV"};
    const auto file = Extract(smv(8, 30), how);
    // 301 bytes at 100 per second last 3.01 s, longer than 30 pictures at 15 per second.
    EXPECT_TRUE(Holds(file, {{"DurationPrecise", "3.01"}}));
    EXPECT_TRUE(Holds(file.Stream(0), {{"Resolution", "128 x 96"}, {"BitRate", "98304"}}));
    EXPECT_TRUE(Holds(file.Stream(1), {{"StreamFormat", "PCM"}, {"BitRate", "800"}}));
    // With 0 bits per sample the sound has no usable length, and the 2 s of the pictures remain.
    EXPECT_TRUE(Holds(Extract(smv(0, 30), how), {{"DurationPrecise", "2"}}));
    // The whole file has 384 bytes; the cut takes away the last header field and a byte of the one
    // before it.
    EXPECT_EQ(Extract(Slice(smv(8, 30), 0, 380), how).result, E_FAIL);
}

TEST(TiVoFactory, KnowsOnlyVersionFour) {
    const How how{.mimeType = u"video/x-tivo"};
    EXPECT_TRUE(Holds(Extract(Hex("5469566F 0004"), how), {{"MediaType", "CONTAINER.TIVO{VIDEO.;AUDIO.}"}}));
    EXPECT_EQ(Extract(Hex("5469566F 0003"), how).StreamCount(), 0u);
}

TEST(StorageFactory, FormatsValuesUpToOneOfAnUnknownType) {
    const How how{.factory = CreateMetaDataFactoryStructuredStorage, .mimeType = u"application/msword"};
    // The blob is of a type that cannot be formatted and ends the reading, so the keywords behind
    // it are not reached while the values in front stay. What counts is the order in the set, not
    // the number of the property. The date 2.5 counts days from 30 December 1899 and comes out as
    // 100 ns units since 1601. The title is cut to 127 characters.
    const ByteVector document =
        CompoundFileOf(u"\5SummaryInformation", SummarySet({
                                                    {2, StoredText(ByteVector(200, 'a'))},
                                                    {4, Hex("0B000000 FFFF0000")},          // true
                                                    {6, Hex("07000000 0000000000000440")},  // noon on 1 January 1900
                                                    {3, Hex("41000000 00000000")},          // a blob
                                                    {5, StoredText(Raw("late"))},
                                                }));
    const auto file = Extract(document, how);
    EXPECT_EQ(file.result, E_FAIL);
    EXPECT_TRUE(Holds(
        file,
        {{"Title", std::string(127, 'a')}, {"Creator", "1"}, {"Comment", "94355280000000000"}, {"Keywords", kAbsent}}));
    EXPECT_EQ(Extract(CompoundFileOf(u"Other", Raw("x")), how).result, STG_E_FILENOTFOUND);
    // The MIME type is compared with regard to case, so a capital A is enough for the factory to
    // decline.
    EXPECT_EQ(Extract(document, {.factory = how.factory, .mimeType = u"Application/msword"}).result, S_FALSE);
}

TEST(LockBytes, ReadsWhatIsThereAndTellsAFailureHalfway) {
    const auto stream = MakeRef<TestStream>(Noise(100));
    // At most 30 bytes move in one transfer, so the adapter has to repeat the call until the
    // request is met or the stream ends.
    stream->longestTransfer = 30;
    Ref<ILockBytes> bytes;
    ASSERT_EQ(CreateLockBytesOnStream(stream.Get(), bytes.Put()), S_OK);
    uint8_t buffer[100];
    ULONG count = 0;
    // Running into the end is no error: of the 100 bytes asked for, the 40 from offset 60 on are
    // delivered.
    EXPECT_EQ(bytes->ReadAt(60, buffer, 100, &count), S_OK);
    EXPECT_EQ(count, 40u);
    // The third call from here fails, when part of the data may already be read. That has to be
    // reported as a fault, not as a short read that looks like the end.
    stream->failingCall = stream->calls + 3;
    EXPECT_EQ(bytes->ReadAt(0, buffer, 100, &count), STG_E_READFAULT);
    EXPECT_EQ(bytes->WriteAt(100, "ab", 2, &count), S_OK);
    EXPECT_EQ(stream->Contents().size(), 102u);
    void* other = nullptr;
    EXPECT_EQ(bytes->QueryInterface({}, &other), E_NOINTERFACE);
}

std::vector<ByteVector> RecordingPackets(std::string_view xml) {
    // The text is preceded by its length, and 400 more bytes follow to lengthen the block. The
    // order test swaps packets 1 and 2, so a block needs more than 2 * 152 = 304 bytes.
    const ByteVector plain = ByteWriter().U32Le(xml.size()).Text(xml).U32Le(~0u).Put(Noise(400)).Take();
    const ByteVector block = ByteWriter().U32Le(1).U32Le(plain.size()).Put(Deflate(plain)).Take();
    std::vector<ByteVector> packets;
    // The last index is rounded so that a full packet gets no empty one behind it: 304 bytes give
    // last = 1, and 305 give 2.
    for (size_t i = 0, last = (block.size() - 1) / 152; i <= last; ++i) {
        ByteWriter out;
        // Headers of 4 + 16 + 16 bytes and 152 of data fill a packet of 188; zeros make up for a
        // short last slice.
        out.Put(Hex("471FFF10 23B5935963FB7D41AD96D5390879D1A7")).U32Be(i).U32Be(last).U32Be(block.size()).U32Be(~0u);
        out.Put(Slice(block, i * 152, 152));
        packets.push_back(out.Zeros(188 - out.Size()).Take());
    }
    return packets;
}

Extracted ExtractRecording(const std::vector<ByteVector>& packets) {
    // Two bytes of 0x47 stand in front of the first packet, so the reader must not take the first
    // sync byte it meets for the start of a packet.
    ByteVector bytes = Hex("00 4747 01");
    for (const ByteVector& packet : packets) Append(bytes, packet);
    return Extract(bytes, {.factory = CreateMetaDataFactoryZelTvRecording, .mimeType = u"VIDEO/MPEG2"});
}

TEST(TvRecording, ReadsItemsUpToOneWithoutAValue) {
    // An empty genre item is passed over and an empty composer gives an empty text, but the
    // country without a value ends the reading. The rating behind it is lost, and what came before
    // is kept.
    const auto file = ExtractRecording(RecordingPackets(
        "<recordingMetadata version='1.0'><p><genres><item value='Drama'/><item/><item value='Crime'/></genres></p>"
        "<composer/><year value='2009a'/><title value='Zo\xEB'/><country/><rating value='4'/></recordingMetadata>"));
    EXPECT_EQ(file.result, E_FAIL);
    EXPECT_TRUE(Holds(file, {{"Genre", "Drama; Crime"},
                             {"Composer", ""},
                             {"ProductionYear", "2009"},
                             {"Title", "Zoë"},
                             {"Rating", kAbsent}}));
}

TEST(TvRecording, NeedsEveryPacketInOrder) {
    auto packets = RecordingPackets("<recordingMetadata version='1.0'><rating value='4.9'/></recordingMetadata>");
    EXPECT_TRUE(Holds(ExtractRecording(packets), {{"Rating", "4"}}));
    // The packets are not sorted by their index; one out of turn makes the recording fail.
    std::swap(packets[1], packets[2]);
    EXPECT_EQ(ExtractRecording(packets).result, E_FAIL);
    // This bit marks a transport packet as damaged. With it set on all of them no recording is
    // found, which gives S_FALSE instead of the failure above, although the order is still wrong.
    for (ByteVector& packet : packets) packet[1] |= 0x80;
    EXPECT_EQ(ExtractRecording(packets).result, S_FALSE);
}

}  // namespace
}  // namespace KvMetaData::Testing

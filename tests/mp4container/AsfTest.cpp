/*
 * Builds small ASF files in memory, opens them as containers and compares the tracks and status
 * with what the header objects say. Opened ties a test stream, its adapter and the container
 * together, and by default asks for the headers only. The tests go from a file with several
 * streams to missing durations and then to headers that are refused or tolerated.
 */
#include <gtest/gtest.h>

#include "mp4tags/StreamIo.h"
#include "platform/asf/AsfBuilder.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing::AsfBytes {
namespace {

using namespace Mp4;

struct Opened {
    // The order of the members matters: status comes last because its initializer uses io and
    // fills file, and destruction in reverse drops file before the io and stream below it.
    explicit Opened(Bytes bytes, ContainerMode mode = ContainerMode::ReadHeaders)
        : stream(MakeRef<TestStream>(bytes)), io(stream.Get()), status(OpenContainerFile(file, {.io = &io}, mode)) {}

    TrackInfo Track(uint32_t id) const {
        TrackInfo info;
        EXPECT_EQ(ContainerGetTrackInfo(*file, id, info), Status::Ok);
        return info;
    }

    Ref<TestStream> stream;
    StreamIo io;
    std::unique_ptr<ContainerFile> file;
    Status status;
};

TEST(AsfTracks, FollowTheStreamsOfTheHeader) {
    // Three tracks are expected: streams 1 and 2, and stream 3, which is declared only within the
    // extension. Stream number 0 gives none.
    const ByteVector bytes = File(
        {Video(2, Bitmap("WMV3"_4cc, -48, Raw("config"))), Audio(1, Wave(0x161, Raw("xy"))), Audio(0),
         Extension({Extended(2, 0), Extended(3, 0, {}, RecordedAudio(3))}), FileObject({.playDuration = 600'000'000})},
        {ByteVector(100)});
    const Opened opened(bytes);
    ASSERT_EQ(opened.status, Status::Ok);
    EXPECT_EQ(ContainerGetTrackCount(opened.file->root), 3u);
    // The play duration counts units of 100 ns, so 600'000'000 is 60 seconds. The preroll is part
    // of it and is taken off, which leaves 57.
    EXPECT_EQ(opened.file->root.moov->mvhd->duration, 57u * kDefaultTimeScale);
    EXPECT_EQ(opened.file->asf.dataPackets, 1u);
    EXPECT_EQ(opened.file->asf.firstPacketPosition, bytes.size() - 100);

    const TrackInfo audio = opened.Track(1);
    EXPECT_EQ(
        std::tuple(audio.format, audio.samplingRate, audio.avgBitRate, audio.duration, AsText(audio.decoderConfig)),
        std::tuple(0x161u, 44100u, 500'000u, uint64_t(57'000), "xy"));
    const TrackInfo video = opened.Track(2);
    EXPECT_EQ(std::tuple(video.height, video.avgBitRate, video.maxBitRate, video.LargestSampleSize(),
                         AsText(video.decoderConfig)),
              std::tuple(48u, 111'000u, 222'000u, 3333u, "config"));
    EXPECT_EQ(opened.Track(3).format, 577u);
}

TEST(AsfTracks, HaveNoDurationInABroadcastOrWithinThePreroll) {
    // A preroll longer than the playing time must give 0 and not wrap around in the unsigned
    // subtraction.
    for (const FileFacts& file : {FileFacts{.flags = 1}, FileFacts{.preroll = 6000}}) {
        EXPECT_EQ(Opened(File({FileObject(file), Audio(1)})).Track(1).duration, 0u);
    }
}

TEST(AsfTracks, NeedEqualPacketsAndSoundObjectSizes) {
    EXPECT_EQ(Opened(File({FileObject()}), ContainerMode::Read).status, Status::UnknownFormat);
    EXPECT_EQ(Opened(File({FileObject({.maxPacketSize = 200})})).status, Status::UnknownFormat);
    // An object starts with a 16-byte identifier and an 8-byte size. Here 24 zero bytes state a
    // size of 0, less than the object's own header, and a walk by sizes would never get past it.
    EXPECT_EQ(Opened(File({FileObject(), ByteVector(24)})).status, Status::Malformed);
    EXPECT_EQ(Opened(File({FileObject(), Extension({ByteVector(24)})})).status, Status::Malformed);

    // Clears the size field of the outermost header object, which is tolerated, unlike a zero size
    // in the objects inside it.
    const ByteVector unsized = ByteWriter().Put(File({FileObject(), Audio(1)})).PatchLe(16, 0, 8).Take();
    EXPECT_EQ(Opened(unsized).Track(1).channels, 2u);
}

}  // namespace
}  // namespace KvMetaData::Testing::AsfBytes

/*
 * Exercises the container's lowest layer: buffered reads and writes over a stream, box headers,
 * the stdio fallback and the bit reader. The streams are small and in memory, except for the one
 * file opened by path. Several checks depend on the position that the call before them left, so
 * their order matters.
 */
#include "Movies.h"
#include "mp4container/ContainerBitReader.h"

namespace KvMetaData::Mp4::Movies {
namespace {

TEST(ContainerIo, ReadsAcrossItsBufferAndKeepsAFailureUntilTheNextSeek) {
    const ByteVector bytes = Join({Hex("01 00 00 00 02 00 00 00 01 02 03"), Noise(20000)});
    MemStream stream(bytes);
    Io io;
    ASSERT_EQ(io.Open(stream, ContainerMode::Read), Status::Ok);
    EXPECT_EQ(io.ReadU64LE(), 0x200000001u);
    EXPECT_EQ(io.ReadU24BE(), 0x010203u);
    for (const size_t size : {4000, 200, 9000, 1}) {
        const Bytes expected = Slice(bytes, io.Tell(), size);
        EXPECT_TRUE(Equal(size == 9000 ? *io.Keep(size) : *io.View(size), expected)) << size;
    }
    // Added to the position, this length would wrap around. Bytes are still left for the ReadU8
    // that follows, so the error seen after it is the one kept from here.
    EXPECT_FALSE(io.View(UINT64_MAX));
    io.ReadU8();
    EXPECT_TRUE(io.HasError());
    io.Seek(bytes.size() - 1);
    EXPECT_FALSE(io.HasError());
    // Only one byte is left, and the result is 0, not half a value.
    EXPECT_EQ(io.ReadU16BE(), 0);
    EXPECT_EQ(io.WriteU8(1), Status::BadArgument);
}

TEST(ContainerIo, ABoxThatOutgrows32BitsTakesTheBytesAfterItsType) {
    MemStream stream;
    Io io;
    io.Open(stream, ContainerMode::Create);
    BoxHeader header{.size = 16, .type = "mdat"_4cc};
    WriteBoxHeader(io, header);
    // Reserves the 8 bytes that the 64-bit size needs, since it cannot be inserted later.
    io.WriteU64BE(0);
    io.Seek(0x100000010);
    ASSERT_EQ(FinishBoxHeader(io, header), Status::Ok);
    // A 32-bit size of 1 refers to the 64-bit one after the type, here the words 1 and 0x10 for
    // 0x100000010. The seek wrote nothing, so the stream holds just 16 bytes.
    EXPECT_EQ(ToVector(stream.Contents()), Join({Words({1}), Raw("mdat"), Words({1, 0x10})}));

    io.Seek(0);
    ASSERT_EQ(ReadBoxHeader(io, header, io.GetSize()), Status::Ok);
    EXPECT_EQ(header.End(), 0x100000010u);
}

TEST(ContainerIo, StdioServesACallerWithoutCallbacks) {
    std::unique_ptr<ContainerFile> file;
    const std::string path = DataPath("mp4container/h264-aac.mp4");
    EXPECT_EQ(OpenContainerFile(file, {.path = path + ".missing"}, ContainerMode::Read), Status::IoFailure);
    EXPECT_EQ(OpenContainerFile(file, {.path = path}, ContainerMode(4)), Status::BadArgument);
    ASSERT_EQ(OpenContainerFile(file, {.path = path}, ContainerMode::Read), Status::Ok);
    EXPECT_EQ(file->ownCallbacks->Seek(0x7FFFFFFF), Status::Ok);
    // One past the largest signed 32-bit value.
    EXPECT_EQ(file->ownCallbacks->Seek(0x80000000), Status::BadArgument);
    EXPECT_EQ(ContainerClose(file), Status::Ok);
}

TEST(ContainerBitReader, DropsEscapesAndStaysPutAtTheEnd) {
    // The 03 after two zero bytes is dropped, which leaves 40 bits. After 24 of them, 00111 reads
    // as 6 and 00101 as -2, and six zeros remain. The reads that fail in between must not move, or
    // the later values would differ.
    const ByteVector bytes = Hex("00 00 03 01 39 40");
    ContainerBitReader in(bytes, true);
    uint32_t value = 0;
    int32_t signedValue = 0;
    EXPECT_TRUE(!Failed(in.Read(24, value)) && value == 1);
    EXPECT_TRUE(!Failed(in.ReadUe(value)) && value == 6);
    EXPECT_EQ(in.Read(12, value), Status::End);
    EXPECT_TRUE(!Failed(in.ReadSe(signedValue)) && signedValue == -2);
    EXPECT_EQ(in.ReadUe(value), Status::End);
    EXPECT_EQ(in.Skip(6), Status::Ok);
    EXPECT_EQ(in.Skip(1), Status::End);
}

}  // namespace
}  // namespace KvMetaData::Mp4::Movies

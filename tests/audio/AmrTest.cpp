/*
 * Builds AMR files from a signature and generated frames, and checks the duration and stream that
 * the two factories report. The frames hold only a type and zeros, since the expected durations
 * follow from their number at 20 ms each.
 */
#include "audio/Factories.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

const How kNarrowBand{.factory = CreateMetaDataFactoryAMR, .mimeType = u"audio/amr"};
const How kWideBand{.factory = CreateMetaDataFactoryAMR_WB, .mimeType = u"audio/amr-wb"};

// `size` includes the header byte, which holds the type above its three low bits: type 7 becomes
// 0x38.
ByteVector Frames(size_t count, uint8_t type, size_t size) {
    ByteWriter out;
    for (size_t i = 0; i < count; ++i) out.U8(type << 3).Zeros(size - 1);
    return out.Take();
}

TEST(Amr, CountsFramesAcrossBlocksAndACutLastOne) {
    // The last frame has 6 of its 32 bytes and still counts: 3000 * 20 ms = 60 s.
    const auto file = Extract(Join({Raw("#!AMR\n"), Frames(2999, 7, 32), Frames(1, 7, 6)}), kNarrowBand);
    ASSERT_EQ(file.result, S_OK);
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", "AMR"}, {"Duration", "60"}, {"DurationPrecise", "60"}}));
    EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "AMR"}, {"SamplingRate", "8000"}, {"NumberOfChannels", "1"}}));
}

TEST(Amr, WideBandStopsAtAFrameTypeThatDoesNotExist) {
    // Type 12 ends the count, so the five good frames behind it add nothing: 5 * 20 ms = 0.1 s.
    const auto file =
        Extract(Join({Raw("#!AMR-WB\n"), Frames(5, 2, 33), Frames(1, 12, 1), Frames(5, 2, 33)}), kWideBand);
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", "AWB"}, {"DurationPrecise", "0.1"}}));
    EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "AMR-WB"}, {"SamplingRate", "16000"}}));
}

TEST(Amr, RefusesTheOtherBandsSignature) {
    const auto file = Extract(Raw("#!AMR-WB\n"), kNarrowBand);
    EXPECT_EQ(file.result, E_FAIL);
    EXPECT_EQ(file.StreamCount(), 0u);
}

}  // namespace
}  // namespace KvMetaData::Testing

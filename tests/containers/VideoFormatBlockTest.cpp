/*
 * Builds two video format blocks byte by byte and checks the size, shape and frame rate parsed
 * from them.
 */
#include "containers/VideoFormatBlock.h"

#include <gtest/gtest.h>

#include "support/Builders.h"

namespace KvMetaData::Testing {
namespace {

TEST(VideoFormatBlock, TakesThePictureShapeFromPixelDensityOrItsOwnFields) {
    // 400'000 units of 100 ns are 40 ms a frame, hence 25 a second.
    const ByteVector start = ByteWriter().Zeros(40).U64Le(400'000).Take();
    const ByteVector bitmap =
        ByteWriter().U32Le(40).U32Le(720).U32Le(-576).Zeros(12).U32Le(15).U32Le(16).Zeros(8).Take();
    const auto plain = ParseVideoFormatBlock(FORMAT_VideoInfo, Join({start, bitmap})).value();
    EXPECT_EQ(plain.Resolution(), (TDimension{720, 576}));
    // 720 / 576 times the pixel shape 16 / 15 from the two densities gives 4:3.
    EXPECT_DOUBLE_EQ(plain.AspectRatio({}), 4.0 / 3);
    EXPECT_DOUBLE_EQ(plain.FrameRate(), 25);

    const ByteVector block = ByteWriter().Put(start).Zeros(8).U32Le(16).U32Le(9).Zeros(8).Put(bitmap).Take();
    const auto wide = ParseVideoFormatBlock(FORMAT_VideoInfo2, block).value();
    EXPECT_DOUBLE_EQ(wide.AspectRatio({}), 16.0 / 9);
    // A given pixel shape replaces the block's own 16:9: 720 * 2 / 576 = 2.5.
    EXPECT_DOUBLE_EQ(wide.AspectRatio(2), 2.5);
    EXPECT_FALSE(ParseVideoFormatBlock(FORMAT_MPEG2Video, block));
    EXPECT_FALSE(ParseVideoFormatBlock(FORMAT_WaveFormatEx, block));
}

}  // namespace
}  // namespace KvMetaData::Testing

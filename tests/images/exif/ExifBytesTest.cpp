#include <gtest/gtest.h>

#include "images/exif/ExifBytes.h"
#include "support/Builders.h"

namespace KvMetaData::Testing {
namespace {

// Values on either side of the length kept in place, which copies and moves must carry over whole.
TEST(ExifBytes, KeepsEveryLengthThroughCopiesAndMoves) {
    for (const size_t size :
         {size_t(0), size_t(1), size_t(4), ExifBytes::kInPlace, ExifBytes::kInPlace + 1, size_t(300)}) {
        SCOPED_TRACE(size);
        const ByteVector original = Noise(size);
        ExifBytes bytes(original);
        ASSERT_TRUE(Equal(bytes, original));
        if (size > 0) bytes[size - 1] ^= 0xFF;  // changes the value, not the original
        EXPECT_EQ(size > 0, !Equal(bytes, original));
        if (size > 0) bytes[size - 1] ^= 0xFF;

        const ExifBytes copy = bytes;
        EXPECT_TRUE(Equal(copy, original));
        ExifBytes moved = std::move(bytes);
        EXPECT_TRUE(Equal(moved, original));
        EXPECT_TRUE(bytes.empty());  // NOLINT: what a move leaves must read as no bytes at all
        EXPECT_TRUE(Equal(ExifBytes(ByteVector(original)), original));

        ExifBytes assigned(Noise(ExifBytes::kInPlace + 5, 7));
        assigned = copy;
        EXPECT_EQ(assigned, copy);
        assigned = ExifBytes(Noise(3, 9));
        EXPECT_TRUE(Equal(assigned, Noise(3, 9)));
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

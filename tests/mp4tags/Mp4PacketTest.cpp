// What an MP4 file's XMP packet gets beside its items.
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/Packets.h"
#include "mp4tags/Factories.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

const How kMp4{.factory = CreateMetaDataFactoryMP4, .mimeType = u"audio/mp4"};

// The items take what they can hold; a packet would only repeat it, and go on showing it once they change.
TEST(Mp4Packet, GetsNoValueThatTheItemsTook) {
    ByteVector file = DataFile("mp4tags/book.m4a");
    const Extracted values = Extract(file, kMp4);
    values.Set(Property::Title, u"New");
    values.Set(Property::Rating, 4.0);
    ASSERT_EQ(Write(file, values, kMp4), S_OK);
    EXPECT_FALSE(Mentions(file, "xmpmeta"));
    EXPECT_TRUE(Holds(Extract(file, kMp4), {{"Title", "New"}, {"Rating", "4"}}));

    // What they cannot hold goes into a packet all the same.
    const Extracted more = Extract(file, kMp4);
    more.Set(Property::HeadwordList, u"sea;wind");
    ASSERT_EQ(Write(file, more, kMp4), S_OK);
    EXPECT_TRUE(Mentions(file, ">sea<") && !Mentions(file, ">New<") && !Mentions(file, "Book"));
    const Extracted again = Extract(file, kMp4);
    EXPECT_EQ(Write(file, again, kMp4), S_FALSE);
}

}  // namespace
}  // namespace KvMetaData::Testing

/*
 * Runs whole files or byte blocks through the metadata factories and checks the properties that
 * come out for the container and for its streams. Extract and ExtractFile do the work, and Holds
 * compares a set of named facts. ExtractFile takes a path on disk, which the DVD test needs
 * because the language is found in a neighbouring file.
 */
#include "streams/Factories.h"
#include "support/Harness.h"

namespace KvMetaData {
namespace {

using namespace Testing;

TEST(MpegFactory, DescribesEachKindOfMultiplex) {
    struct Case {
        const char *file, *container;
        Facts video, audio;
    };
    // The first element spells out its type so that the braced ones after it are taken as Case
    // too.
    for (const Case& c : {
             Case{"clip.mpg", "MPEG1", {{"StreamFormat", "MPEG1"}}, {{"OriginalStreamNumber", "192"}}},
             {"clip.vob", "MPEG2_PS", {{"Interlaced", "FALSE"}}, {{"OriginalStreamNumber", "128"}}},
             {"clip.ts", "MPEG2_TS", {{"Resolution", "64 x 48"}}, {{"StreamLanguage", "deu"}}},
             {"clip.m2ts", "MPEG2_TTS", {{"FrameRate", "29.97"}}, {{"StreamFormat", "AC3"}, {"BitRate", "32000"}}},
         }) {
        SCOPED_TRACE(c.file);
        const Extracted file = Extract(DataFile(std::string("mpeg/") + c.file));
        EXPECT_TRUE(Holds(file, {{"ContainerFormat", c.container}}));
        ASSERT_EQ(file.StreamCount(), 2u);
        EXPECT_TRUE(Holds(file.Stream(0), c.video));
        EXPECT_TRUE(Holds(file.Stream(1), c.audio));
    }
}

// Both recordings must come to about 0.4 s for the file and for each stream, so a clock that
// starts late may not be added to the length.
TEST(MpegFactory, ThoroughDurationIgnoresWhereTheClockStarts) {
    for (const char* name : {"mpeg/clip.ts", "mpeg/delayed.ts"}) {
        SCOPED_TRACE(name);
        const Extracted file = Extract(DataFile(name), {.options = {Option::ThoroughExtraction}});
        EXPECT_NEAR(file.Get(Property::DurationPrecise), 0.4, 0.03);
        ASSERT_EQ(file.StreamCount(), 2u);
        for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(file.Stream(i).Get(Property::DurationPrecise), 0.4, 0.03);
        EXPECT_EQ(file.Stream(1).Get(Property::BitRate), 32000);
    }
}

TEST(MpegFactory, TakesLanguageAndAspectFromTheIfoInAnyCase) {
    ByteWriter ifo;
    // The 1 at 0xCC points to sector 1, byte 2048. The 16 stored 12 bytes into that sector puts
    // the first chain at 2064, and its audio entry 0x80 lies 12 bytes further on, at 2048 + 28.
    ifo.Text("DVDVIDEO-VTS").Zeros(4096).PatchBe(0xCC, 1, 4).PatchBe(0x200, 0x0C, 1);
    // One audio stream, with the old two-letter code iw for Hebrew, which has to come out as heb.
    ifo.PatchBe(0x202, 1, 2).PatchBe(0x206, 'i' << 8 | 'w', 2);
    ifo.PatchBe(2048 + 4, 600, 4).PatchBe(2048 + 12, 16, 4).PatchBe(2048 + 28, 0x80, 1);
    ifo.PatchBe(2048 + 28 + 236, 0x81, 1);  // a second chain must not renumber the stream
    const TempFolder folder;
    folder.Put("vts_01_0.ifo", ifo.View());

    const Extracted title = ExtractFile(folder.Put("vts_01_1.vob", DataFile("mpeg/clip.vob")));
    EXPECT_DOUBLE_EQ(title.Stream(0).Get(Property::AspectRatio), 16.0 / 9);
    EXPECT_TRUE(Holds(title.Stream(1), {{"StreamLanguage", "heb"}}));
    // The same video under the menu name, with part number 0, must not take over the language of
    // the title's audio.
    const Extracted menu = ExtractFile(folder.Put("vts_01_0.vob", DataFile("mpeg/clip.vob")));
    EXPECT_TRUE(Holds(menu.Stream(1), {{"StreamLanguage", kAbsent}}));
}

TEST(MpegFactory, RefusesWhatIsNoMultiplex) {
    // With the factory named directly, the refusal comes from its own parser. No container name
    // may be left behind.
    const Extracted file = Extract(ByteVector(5000, 1), {CreateMetaDataFactoryMpeg, u"video/mpeg"});
    EXPECT_EQ(file.result, E_FAIL);
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", kAbsent}}));
}

TEST(PvaFactory, NamesTwoStreamsWithoutReading) {
    // Empty input is enough here, as the answer is fixed, and the MIME type is given in capitals.
    const Extracted file = Extract(Bytes{}, {CreateMetaDataFactoryPva, u"VIDEO/X-PVA"});
    EXPECT_TRUE(Holds(file, {{"ContainerFormat", "PVA"}}));
    ASSERT_EQ(file.StreamCount(), 2u);
    EXPECT_TRUE(Holds(file.Stream(1), {{"StreamType", "AUDIO"}, {"OriginalStreamNumber", "1"}}));
}

}  // namespace
}  // namespace KvMetaData

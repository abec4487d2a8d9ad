// An XMP packet that a file carries beside its own tags, through a write as a host makes it.

#include "audio/Factories.h"
#include "images/Factories.h"
#include "matroska/Factories.h"
#include "module/Writers.h"
#include "mp4tags/Factories.h"

namespace KvMetaData::Testing {
namespace {

/// Each file's own tags and its packet hold the same title and artist; the packet's genre differs from the tags'.
constexpr Writer kFilesWithPackets[] = {
    {"Id3v2", CreateMetaDataFactoryID3v2, "tags/packet.mp3", 0, 0},
    {"ApeInAac", CreateMetaDataFactoryAPE, "tags/packet.aac", 0, 0},
    {"Flac", CreateMetaDataFactoryFLAC, "tags/packet.flac", 0, 0},
    {"Ogg", CreateMetaDataFactoryOgg_Lib, "tags/packet.ogg", 0, 0},
    {"Wav", CreateMetaDataFactoryWav, "tags/packet.wav", 0, 0},
    {"Mp4", CreateMetaDataFactoryMP4, "tags/packet.m4a", 0, 0},
    {"Matroska", CreateMetaDataFactoryMatroska, "tags/packet.mka", 0, 0},
    {"XmpSideCar", CreateMetaDataFactoryXMPSideCar, "images/tiny.bmp", 0, 0, "", Property::Title, "tags/packet.xmp"},
};

class EmbeddedPacket : public testing::TestWithParam<Writer> {};

/// The packets that the files of the folder hold, each as it stands there.
std::vector<std::string> PacketsIn(const Specimen& specimen) {
    constexpr std::string_view kStart = "<rdf:RDF", kEnd = "</rdf:RDF>";
    std::vector<std::string> packets;
    for (const auto& file : FilesIn(specimen.Folder())) {
        const std::string_view bytes = AsText(file.second);
        for (size_t at = bytes.find(kStart); at != bytes.npos; at = bytes.find(kStart, at + 1)) {
            const size_t end = bytes.find(kEnd, at);
            if (end != bytes.npos) packets.emplace_back(bytes.substr(at, end - at));
        }
    }
    return packets;
}

void ExpectOnePacketHolding(const Specimen& specimen, std::initializer_list<std::string_view> texts) {
    const std::vector<std::string> packets = PacketsIn(specimen);
    ASSERT_EQ(packets.size(), 1u);
    for (const std::string_view text : texts) EXPECT_NE(packets[0].find(text), std::string::npos) << text;
}

TEST_P(EmbeddedPacket, KeepsNoOldValueOfWhatTheHostChanged) {
    const Specimen specimen(GetParam());
    const Extracted values = specimen.Read();
    ASSERT_TRUE(Holds(values, {{"Title", "OldTitle"}, {"Creator", "OldArtist"}}));
    const std::u16string genre = values.Get(Property::Genre);
    values.Set(Property::Title, u"NewTitle");
    values.Set(Property::Creator, u"NewArtist");
    ASSERT_EQ(specimen.Save(values), S_OK);

    for (const auto& [name, bytes] : FilesIn(specimen.Folder())) {
        for (const std::string_view old : {"OldTitle", "OldArtist"})
            EXPECT_EQ(AsText(bytes).find(old), std::string_view::npos) << name << " holds " << old;
    }
    ExpectOnePacketHolding(specimen, {"NewTitle", "NewArtist", "PacketGenre"});
    const Extracted saved = specimen.Read();
    EXPECT_TRUE(Holds(saved, {{"Title", "NewTitle"}, {"Creator", "NewArtist"}}));
    EXPECT_EQ(saved.Get(Property::Genre), genre);
}

// Programs that read only the packet rely on it, even where the file's own tags hold the same.
TEST_P(EmbeddedPacket, AnUnrelatedWriteLeavesThePacketAsItWas) {
    const Specimen specimen(GetParam());
    const Extracted values = specimen.Read();
    values.Set(Property::HeadwordList, u"NewWord");
    ASSERT_EQ(specimen.Save(values), S_OK);

    ExpectOnePacketHolding(specimen, {"OldTitle", "OldArtist", "PacketGenre"});
    EXPECT_TRUE(Holds(specimen.Read(), {{"Title", "OldTitle"}, {"Creator", "OldArtist"}, {"HeadwordList", "NewWord"}}));
}

INSTANTIATE_TEST_SUITE_P(, EmbeddedPacket, testing::ValuesIn(kFilesWithPackets), testing::PrintToStringParamName());

}  // namespace
}  // namespace KvMetaData::Testing

// What the tests of the audio tag formats share.
#pragma once

#include "audio/Factories.h"
#include "lib/CoverArt.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {

/// Stands for the audio of a file.
inline const ByteVector kAudio(5000, 0x55);

inline bool Includes(Bytes bytes, Bytes piece) {
    return AsText(bytes).find(AsText(piece)) != std::string_view::npos;
}

inline std::string XmpPacket(std::string_view attributes) {
    return R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
           R"(<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" )"
           R"(xmlns:xmpDM="http://ns.adobe.com/xmp/1.0/DynamicMedia/" )" +
           std::string(attributes) + "/></rdf:RDF></x:xmpmeta>";
}

/// Extracts, lets `change` edit the values, writes them and returns the new file.
template <class Change>
ByteVector Edited(ByteVector file, const How& how, Change change) {
    const Extracted values = Extract(file, how);
    change(values);
    EXPECT_EQ(Write(file, values, how), S_OK);
    return file;
}

/// A packet beside tags whose creator is "Old" too, and whose album is "Own".
inline const std::string kPacketBesideTags = XmpPacket(R"(xmpDM:artist="Old" xmpDM:album="Packet")");

/// After a new creator, the old one is nowhere in the file, and the packet keeps the album that the tags hold
/// otherwise and the host left alone.
inline void ExpectPacketFollowsTags(const ByteVector& file, const How& how) {
    const Extracted values = Extract(file, how);
    EXPECT_TRUE(Holds(values, {{"Creator", "Old"}, {"Album", "Own"}}));
    ByteVector edited = file;
    values.Set(Property::Creator, u"New");
    ASSERT_EQ(Write(edited, values, how), S_OK);
    EXPECT_FALSE(Includes(edited, Raw("Old")));
    EXPECT_TRUE(Includes(edited, Raw("Packet")));
    EXPECT_TRUE(Holds(Extract(edited, how), {{"Creator", "New"}, {"Album", "Own"}}));
}

inline ByteVector Rewritten(ByteVector file, const How& how) {
    return Edited(std::move(file), how, [](const Properties&) {});
}

/// For values that make the file grow: a full disk leaves it as it was, and no failing call ends in a false success.
inline void ExpectSafeWrite(const ByteVector& file, const Description& values, const How& how) {
    const auto full = MakeRef<TestStream>(file);
    full->capacity = file.size();
    EXPECT_TRUE(FAILED(Write(*full, values, how)));
    EXPECT_EQ(full->Contents(), file);

    const auto sound = MakeRef<TestStream>(file);
    ASSERT_EQ(Write(*sound, values, how), S_OK);
    for (size_t call = 1; call <= sound->calls; ++call) {
        const auto broken = MakeRef<TestStream>(file);
        broken->failingCall = call;
        EXPECT_TRUE(FAILED(Write(*broken, values, how)) || broken->Contents() == sound->Contents()) << call;
    }
}

}  // namespace KvMetaData::Testing

/*
 * Pins down the ID3 text, rating and unsynchronisation helpers with literal bytes and values,
 * mostly in both directions. Each test stands alone and shares no state with the others; tables of
 * cases print their input on failure.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/id3/BasicString.h"
#include "audio/id3/FrameText.h"
#include "audio/id3/Rating.h"
#include "audio/id3/Unsynchronisation.h"
#include "support/Builders.h"

namespace KvMetaData::Id3 {
namespace {

using namespace Testing;
using namespace std::literals;

TEST(Id3Text, DecodesByTheEncodingByte) {
    // Byte 80 read as € shows Windows-1252 instead of Latin-1. One-byte text ends at its zero, so
    // the 42 is not read, while UTF-16 with a byte order mark keeps the zero unit. Without a mark,
    // encoding 1 is read as big endian; an odd last byte is dropped and an unknown encoding gives
    // empty text.
    const std::pair<const char*, std::u16string_view> cases[] = {
        {"00 80 E9 00 42", u"€é"},
        {"01 FFFE 4100 0000", u"A\0"sv},
        {"01 FEFF 0041", u"A"},
        {"01 0041 0042", u"AB"},
        {"01 FFFE", u""},
        {"02 0041 00", u"A"},
        {"03 C3A9 00 42", u"é"},
        {"04 41", u""},
        {"", u""},
    };
    for (const auto& [hex, text] : cases) EXPECT_EQ(DecodeId3EncodedText(Hex(hex)), text) << hex;
}

TEST(Id3Text, OnlyVersion4ChoosesTheShortestEncoding) {
    // In version 4, one such character goes out as UTF-8 and two as UTF-16 with a byte order mark.
    // Versions 2 and 3 get encoding byte 03 even for empty text.
    const std::tuple<uint8_t, std::u16string_view, const char*> cases[] = {
        {4, u"", "00 00"},          {4, u"aé", "00 61 E9 00"},
        {4, u"標", "03 E6A899 00"}, {4, u"標題", "01 FFFE 196A 4C98 0000"},
        {3, u"", "03 00"},          {2, u"aé", "03 61 C3A9 00"},
    };
    for (const auto& [version, text, hex] : cases) {
        const EncodedText encoded = EncodeTextAuto(text, version);
        EXPECT_EQ(ByteWriter().U8(uint8_t(encoded.encoding)).Put(encoded.bytes).Take(), Hex(hex)) << hex;
    }
    EXPECT_FALSE(EncodeText(u"a", Encoding::Utf16Be));
}

TEST(Id3Rating, MapsBothWays) {
    // Ratings outside the range become 0 and are not clamped to the nearest end.
    const std::pair<double, int> written[] = {{0.049, 0}, {0.05, 4}, {1, 23},   {1.3, 50}, {2, 64},    {3, 128},
                                              {4, 196},   {5, 252},  {5.05, 0}, {-1, 0},   {1e300, 0}, {NAN, 0}};
    for (const auto& [rating, byte] : written) EXPECT_EQ(RatingToPopmByte(rating), byte) << rating;
    // Each pair of neighbours marks a band edge. The whole ratings written above, 23, 64, 128, 196
    // and 252, fall into bands 1 to 5 and so survive a round trip.
    const std::pair<int, double> read[] = {{0, 0},   {1, 1},   {28, 1},  {29, 2},  {69, 2},  {70, 3},
                                           {133, 3}, {134, 4}, {201, 4}, {202, 5}, {255, 5}, {256, 0}};
    for (const auto& [byte, rating] : read) EXPECT_EQ(PopmByteToRating(byte), rating) << byte;
}

TEST(Id3Unsynchronisation, EscapesFalseSynchronisationsAndWhatLooksEscaped) {
    // Four zeros go in: before E0, before the 00 that already follows an FF, between the last two
    // FFs and after the final one. FF DF stays as it is.
    const ByteVector plain = Hex("FF E0 FF 00 00 FF DF FF FF");
    const ByteVector escaped = Hex("FF 00 E0 FF 00 00 00 FF DF FF 00 FF 00");
    EXPECT_EQ(ApplyUnsynchronisation(plain), escaped);
    EXPECT_EQ(RemoveUnsynchronisation(escaped), plain);
    EXPECT_EQ(CountUnsynchronisationBytes(plain), 4u);
    EXPECT_TRUE(NeedsUnsynchronisation(Hex("01 FF")));
    // FF 00 alone does not call for the scheme, although it is escaped once the scheme is applied.
    EXPECT_FALSE(NeedsUnsynchronisation(Hex("FF 00 FF DF")));
}

TEST(Id3String, KeepsItsLengthUntilTrimmed) {
    // The zero inside counts towards the length, but Text stops at it and TrimRight drops
    // everything from there on, along with the tab before it.
    CBasicString<char> text(" a\t\0 b"sv);
    EXPECT_EQ(text.GetLength(), 6u);
    EXPECT_EQ(text.Mid(1, 10).Text(), "a\t");
    EXPECT_TRUE(text.Mid(6).IsEmpty());
    EXPECT_EQ(text.TrimRight().GetLength(), 2u);
    // Assigning null leaves the string as it was.
    text.Assign(nullptr);
    EXPECT_EQ(text.Text(), " a");
    EXPECT_EQ(TrimBlanks(u" \t "), u"");
    EXPECT_EQ(TrimBlanks(u"\t a\n "), u"a\n");
    // The byte is widened with its sign, so E9 becomes FFE9 and not 00E9.
    EXPECT_EQ(WidenUnits("\xE9"), u"\xFFE9");
}

TEST(Id3String, OrdersByLengthFirst) {
    EXPECT_EQ(CompareText("b", "ab"), -1);
    // Narrow units compare as signed, so E9 is negative and sorts before A; the wide é below sorts
    // after it.
    EXPECT_EQ(CompareText("\xE9", "A"), -1);
    EXPECT_EQ(CompareWideText(u"é", u"A"), 1);
    EXPECT_TRUE(CBasicString<char>("ab") <= CBasicString<char>(u"ab"));
    EXPECT_TRUE(CBasicString<char16_t>(u"ac") > CBasicString<char16_t>(u"ab"));
}

}  // namespace
}  // namespace KvMetaData::Id3

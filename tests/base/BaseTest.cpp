/*
 * Checks the basic helpers for ordinal comparison, byte and bit reading, text encodings, numbers
 * and wave headers, mostly at their limits. The reader tests write bytes with a builder and read
 * them back in the same order. The tests share no state, so each can be run or changed by itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/BitReader.h"
#include "base/ByteReader.h"
#include "base/Guid.h"
#include "base/MediaHeaders.h"
#include "base/Numbers.h"
#include "base/Ordinal.h"
#include "base/Text.h"
#include "support/Builders.h"

namespace KvMetaData::Testing {
namespace {

TEST(Ordinal, OrdersByCodeUnitsWhereverTheyDiffer) {
    // Texts that differ in each place of a word and beyond, by units on both sides of the sign bit.
    const std::u16string base = u"TAVO.MetaData.Exif.GPS";
    std::vector<std::u16string> texts{u"", base, base.substr(0, 5), base + u"\x8000", base + u"\xFFFF"};
    for (size_t at = 0; at < base.size(); ++at) {
        for (const char16_t unit : {u'\0', u'A', u'z', u'\x7FFF', u'\x8001'}) {
            // Some changes give back the base itself, such as A over the A at index 1, so equal
            // texts in separate buffers are compared too.
            std::u16string changed = base;
            changed[at] = unit;
            texts.push_back(changed);
        }
    }
    for (const std::u16string& a : texts) {
        for (const std::u16string& b : texts) {
            // The standard comparison of unsigned 16-bit units is the reference, so 0x8001 must
            // sort above 0x7FFF.
            EXPECT_EQ(OrdinalLess(a, b), std::u16string_view(a) < std::u16string_view(b));
            EXPECT_EQ(OrdinalEqual(a, b), a == b);
        }
    }
}

TEST(ByteReader, ReadsWhatTheWriterWrote) {
    constexpr GUID kGuid = "75B22630-668E-11CF-A6D9-00AA0062CE6C"_guid;
    const auto bytes = ByteWriter().FourCc("\251nam"_4cc).U24Be(0x010203).U16Le(0xFFFE).F64Be(0.5).Guid(kGuid).Take();
    // A GUID stores its first three fields in little-endian order and the last eight bytes as
    // written, so 75B22630 becomes 3026B275.
    EXPECT_EQ(bytes, Hex("A96E616D 010203 FEFF 3FE0000000000000 3026B275 8E66 CF11 A6D900AA0062CE6C"));

    ByteReader in(bytes);
    EXPECT_EQ(in.FourCc(), "\251nam"_4cc);
    EXPECT_EQ(in.U24Be(), 0x010203u);
    EXPECT_EQ(in.I16Le(), -2);
    EXPECT_EQ(in.F64Be(), 0.5);
    EXPECT_EQ(GuidText(in.Guid()), u"75B22630-668E-11CF-A6D9-00AA0062CE6C");
    EXPECT_TRUE(in.Ok() && in.AtEnd());
}

TEST(ByteReader, FailsForGoodPastTheEnd) {
    const auto bytes = Hex("01 02 03");
    ByteReader in(bytes);
    // The failed read consumes nothing useful and sticks: U8 gives 0 although bytes are there, and
    // seeking back does not clear the error. A caller can thus read many fields and check Ok once.
    EXPECT_EQ(in.U32Be(), 0u);
    EXPECT_EQ(in.U8(), 0);
    in.SeekTo(0);
    EXPECT_FALSE(in.Ok());
    // Adding this count to a position would overflow, so it has to be compared with what is left.
    EXPECT_TRUE(ByteReader(bytes).Take(UINT64_MAX).empty());
}

TEST(BitReader, ReadsFieldsAndGolombCodesAndZerosPastTheEnd) {
    const auto bytes = BitWriter().Put(7, 5).Put(32, 0xDEADBEEF).Ue(0).Ue(0xFFFFFFFE).Se(-7).Put(3, 7).Take();
    BitReader in(bytes);
    EXPECT_EQ(in.Read(7), 5u);
    EXPECT_EQ(in.Read(32), 0xDEADBEEF);
    EXPECT_EQ(in.Ue(), 0u);
    EXPECT_EQ(in.Ue(), 0xFFFFFFFE);
    EXPECT_EQ(in.Se(), -7);
    EXPECT_TRUE(in.Ok());
    // Ten bits are left, three ones and seven of padding, and six zeros fill up the 16: 0xE000. Ok
    // turns false only with this read.
    EXPECT_EQ(in.Read(16), 0xE000u);
    EXPECT_FALSE(in.Ok());
    // Zeros without end must not keep the search for a leading one running.
    EXPECT_EQ(in.Ue(), 0u);
}

TEST(Text, Utf8IsStrictAndRoundTrips) {
    EXPECT_EQ(FromUtf8("aé€😀"), u"aé€😀");
    // Each byte of the cut sequence gives a replacement character of its own.
    EXPECT_EQ(FromUtf8("ab\xE2\x82"), u"ab\uFFFD\uFFFD");
    EXPECT_EQ(ToUtf8(u"aé€😀"), "aé€😀");
    EXPECT_EQ(ToUtf8(u"\xD800x"), "\uFFFDx");
    // In order: an overlong zero, an encoded surrogate, a value above U+10FFFF, a cut sequence and
    // a lone continuation byte.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
        EXPECT_FALSE(IsValidUtf8(bad));
        EXPECT_EQ(FromUtf8(bad).front(), kReplacementCharacter);
    }
}

TEST(Text, CodePages) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += char(byte);
    EXPECT_EQ(ToAnsi(FromAnsi(everyByte)), everyByte);
    EXPECT_EQ(FromAnsi("\x80\xE9"), u"€é");
    // Byte 0x80 is the euro sign, so U+0080 has no byte of its own and becomes a question mark.
    EXPECT_EQ(ToAnsi(u"\x0080中"), "??");
    EXPECT_EQ(ToLatin1(u"€é"), "?\xE9");
    EXPECT_EQ(FromUtf16(ToUtf16(u"é€", std::endian::big), std::endian::little), u"\xE900\xAC20");
}

TEST(Numbers, ParseLikeTheCLibrary) {
    EXPECT_EQ(ParseInt32(u" +12/20"), 12);
    EXPECT_EQ(ParseInt32("-99999999999999999999999"), INT32_MIN);
    EXPECT_EQ(ParseInt32("3000000000"), INT32_MAX);
    EXPECT_EQ(ParseInt32("--1"), 0);
    EXPECT_EQ(ParseDouble(u" +0.50 dB"), 0.5);
    EXPECT_EQ(ParseDouble("-1e2x"), -100);
    // Unlike strtod, the parser takes no names for special values.
    EXPECT_EQ(ParseDouble("nan"), 0);
    EXPECT_EQ(ParseDouble("1e-999"), 0);
}

TEST(Numbers, FormatAndConvertAtTheLimits) {
    EXPECT_EQ(IntegerText(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(DoubleText(1234567), u"1.23457e+06");
    // A sign, 309 digits, the point and 6 decimals make 317, far more than a small fixed buffer
    // would hold.
    EXPECT_EQ(FixedText(-1.7e308, 6).size(), 317u);
    EXPECT_EQ(Truncate<int32_t>(2147483647.9), INT32_MAX);
    EXPECT_FALSE(Truncate<int32_t>(2147483648.0));
    // The largest int64_t has no exact double; it rounds to this 2^63, which is already out of
    // range.
    EXPECT_FALSE(Truncate<int64_t>(9223372036854775808.0));
    EXPECT_EQ(Saturate<uint32_t>(-3.0), 0u);
    EXPECT_EQ(Saturate<int32_t>(std::nan("")), 0);
    // The product needs more than 64 bits, though the quotient fits.
    EXPECT_EQ(MulDiv(UINT64_MAX, 6, 12), UINT64_MAX / 2);
}

TEST(MediaHeaders, AWaveExtensionEndsWithTheBytes) {
    // The header states an extension of 0x16 = 22 bytes but 2 follow, so the extension is cut to
    // those 2 and is then too short to parse.
    const auto bytes = Hex("FEFF 0200 44AC0000 10B10200 0400 1000 1600 1000");
    const WaveFormat format = ParseWaveFormat(bytes);
    EXPECT_EQ(format.samplingRate, 44100u);
    EXPECT_EQ(format.extension.size(), 2u);
    EXPECT_FALSE(ParseWaveFormatExtension(format.extension));
}

}  // namespace
}  // namespace KvMetaData::Testing

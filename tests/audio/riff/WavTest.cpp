/*
 * Builds WAV files chunk by chunk, reads them or writes changed properties to them, and compares
 * the result with a file built the same way. Header can state a size that its body does not have,
 * which is how the cut, unpadded and endless files are made, while Chunk and Wave state true
 * sizes. Most write tests go through WithTitle or Edited and compare whole files, so chunk order,
 * pads and outer size are checked together. Tests that need the order of the calls write to a
 * TestStream and read its journal.
 */
#include "audio/TagTesting.h"
#include "platform/SystemError.h"

namespace KvMetaData::Testing {
namespace {

using namespace std::literals;

const How kWav{.factory = CreateMetaDataFactoryWav, .mimeType = u"audio/wav"};

ByteVector Header(std::string_view id, uint64_t size) {
    return ByteWriter().Text(id).U32Le(size).Take();
}

// The pad byte follows an odd body but is not counted in the size field.
ByteVector Chunk(std::string_view id, Bytes body) {
    return Join({Header(id, body.size()), body, ByteVector(body.size() % 2)});
}

// A text is stored with a closing zero that its size counts: "Me" has size 3 and a pad behind it,
// "Old" has size 4 and none. An empty text has no body at all.
ByteVector Text(std::string_view id, std::string_view text) {
    return Chunk(id, Join({Raw(text), ByteVector(!text.empty())}));
}

ByteVector Info(std::initializer_list<Bytes> chunks) {
    return Chunk("LIST", Join({Raw("INFO"), Join(chunks)}));
}

// The byte rate of 500 deliberately disagrees with the 1000 * 4 = 4000 that rate and block size
// give, so a result shows which of them it came from.
ByteVector Format(uint16_t tag = 1, uint16_t bits = 16, uint32_t rate = 1000) {
    return Chunk("fmt ", ByteWriter().U16Le(tag).U16Le(2).U32Le(rate).U32Le(500).U16Le(4).U16Le(bits).Take());
}

ByteVector Wave(std::initializer_list<Bytes> chunks) {
    const ByteVector body = Join({Raw("WAVE"), Join(chunks)});
    return Join({Header("RIFF", body.size()), body});
}

const ByteVector kData = Chunk("data", Noise(6000));

ByteVector WithTitle(ByteVector file, const char16_t* title) {
    return Edited(std::move(file), kWav, [&](const Properties& values) { values.Set(Property::Title, title); });
}

TEST(Wav, DescribesTheSound) {
    // PCM is computed from the fields: 1000 * 2 * 16 = 32000 bits, and 6000 / 4000 = 1.5 s. With
    // 12 bits the rate falls to 24000, but a frame still takes 4 bytes. Any other tag uses the
    // byte rate: 500 * 8 = 4000, and two data chunks give 12000 / 500 = 24 s. A size of 0xFFFFFFFF
    // is held to the 4000 bytes that are there, and a bit rate too large for 32 bits is left out.
    const std::pair<ByteVector, Facts> cases[] = {
        {Wave({Format(), Text("junk", "ab"), Header("LIST", 0), kData}),
         {{"StreamFormat", "PCM"}, {"BitRate", "32000"}, {"Duration", "2"}, {"DurationPrecise", "1.5"}}},
        {Wave({Format(1, 12), kData}), {{"BitRate", "24000"}, {"SampleSize", "12"}, {"DurationPrecise", "1.5"}}},
        {Wave({Format(0x55), kData, kData}), {{"BitRate", "4000"}, {"SampleSize", kAbsent}, {"Duration", "24"}}},
        {Wave({Format(), Header("data", 0xFFFFFFFF), Noise(4000)}), {{"DurationPrecise", "1"}}},
        {Wave({Format(1, 32, 0x7FFFFFFF), Header("data", 0)}), {{"BitRate", kAbsent}, {"Duration", kAbsent}}},
    };
    for (const auto& [file, expected] : cases) EXPECT_TRUE(Holds(Extract(file, kWav).Stream(0), expected));

    // Both chunks are required, and a format chunk of 13 bytes is too short to count as one.
    for (const ByteVector& file : {Wave({Format()}), Wave({kData}), Wave({Chunk("fmt ", Noise(13)), kData})}) {
        EXPECT_EQ(Extract(file, kWav).result, E_FAIL);
    }
}

TEST(Wav, RawPcmIsCdAudioAndIsNotWritten) {
    const How raw{.factory = CreateMetaDataFactoryWav, .mimeType = u"audio/L16"};
    // There is no header to read, so the format is fixed: 88200 / (44100 * 2 * 2) = 0.5 s.
    const auto file = Extract(ByteVector(88200), raw);
    EXPECT_TRUE(Holds(file, {{"MimeType", "audio/l16;rate=44100;channels=2"}, {"DurationPrecise", "0.5"}}));

    ByteVector wave = Wave({Format(), kData});
    file.Set(Property::MimeType, u"audio/l16");
    EXPECT_EQ(Write(wave, file, raw), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
}

TEST(Wav, InfoTextsWinOverXmpAndStayWithinTheirList) {
    // The album ends at its zero byte, before the x. INAM states 1000 bytes but is held to the 4
    // left in the list; otherwise the title would run on into the sound.
    const ByteVector info = Info(
        {Text("IXYZ", "even"), Text("ITRK", "07/12"), Text("IPRD", "Caf\xE9\0x"sv), Header("INAM", 1000), Raw("Tone")});
    const ByteVector xmp = Chunk("_PMX", Raw(XmpPacket(R"(xmpDM:album="Other" xmp:Rating="3")")));
    EXPECT_TRUE(Holds(Extract(Wave({Format(), info, kData, xmp}), kWav),
                      {{"TrackNumber", "7"}, {"Album", "Café"}, {"Title", "Tone"}, {"Rating", "3"}}));
}

TEST(Wav, ThePacketFollowsTheInfoTexts) {
    ExpectPacketFollowsTags(Wave({Format(), Info({Text("IART", "Old"), Text("IPRD", "Own")}), kData,
                                  Chunk("_PMX", Raw(kPacketBesideTags))}),
                            kWav);
}

TEST(Wav, RebuildsTheListAndMovesTheSoundOnce) {
    // A LIST of another type than INFO is no tag and must keep its bytes, odd body and pad
    // included.
    const ByteVector other = Chunk("LIST", Raw("adtl."));
    const ByteVector file = Wave({Format(),
                                  Info({Text("INAM", "Old"), Text("ITRK", "3/12"), Text("ICOP", "Mine"),
                                        Text("IART", "Me"), Text("ISFT", ""), ByteVector(10)}),
                                  other, kData});
    const Extracted values = Extract(file, kWav);
    values.Set(Property::Title, u"A longer title");
    values.Set(Property::Comment, u"New");
    values.Remove(Property::Creator);

    const auto stream = MakeRef<TestStream>(file);
    ASSERT_EQ(Write(*stream, values, kWav), S_OK);
    // Entries keep their order: the title changes in its place, the empty ISFT stays, and the new
    // ICMT comes last. The ten zero bytes at the end of the old list are dropped.
    EXPECT_EQ(stream->Contents(), Wave({Format(),
                                        Info({Text("INAM", "A longer title"), Text("ITRK", "3/12"),
                                              Text("ICOP", "Mine"), Text("ISFT", ""), Text("ICMT", "New")}),
                                        other, kData}));
    // Writing no more than the file's own size shows that the sound behind the list was not copied
    // twice.
    EXPECT_LE(stream->bytesWritten, stream->Contents().size());
    EXPECT_EQ(Rewritten(stream->Contents(), kWav), stream->Contents());
    ExpectSafeWrite(file, values, kWav);
}

// Some muxers store the track number under IPRT, which other readers take for another field: it is carried over as it
// is, and gives a new ITRK its total.
TEST(Wav, ANewTrackNumberKeepsItsTotal) {
    const auto wave = [](std::initializer_list<Bytes> entries) { return Wave({Format(), Info(entries), kData}); };
    // Only the number before the slash changes, so the spaces in "2 / 10" stay. The total in IPRT
    // is used when there is no ITRK; in the last case the 12 of ITRK wins over the 10.
    const std::pair<ByteVector, ByteVector> cases[] = {
        {wave({Text("ITRK", "02/10")}), wave({Text("ITRK", "7/10")})},
        {wave({Text("ITRK", "2 / 10")}), wave({Text("ITRK", "7 / 10")})},
        {wave({Text("ITRK", "2")}), wave({Text("ITRK", "7")})},
        {wave({Text("IPRT", "2/10")}), wave({Text("IPRT", "2/10"), Text("ITRK", "7/10")})},
        {wave({Text("ITRK", "3/12"), Text("IPRT", "2/10")}), wave({Text("ITRK", "7/12"), Text("IPRT", "2/10")})},
    };
    for (const auto& [before, after] : cases) {
        EXPECT_EQ(Edited(before, kWav, [](const Properties& values) { values.Set(Property::TrackNumber, 7); }), after);
    }
    EXPECT_TRUE(Holds(Extract(wave({Text("IPRT", "2/10")}), kWav), {{"TrackNumber", kAbsent}}));
}

TEST(Wav, AppendsBehindTheLastWholeChunk) {
    const ByteVector sound = Noise(101);
    // The sound has an odd size and no pad at the end of the file, so the missing byte must be
    // added before a list can follow.
    const ByteVector unpadded = Wave({Format(), Header("data", sound.size()), sound});
    const ByteVector tagged = Wave({Format(), Chunk("data", sound), Info({Text("INAM", "New")})});
    const ByteVector id3v1 = Join({Raw("TAGHi"), ByteVector(123)});
    EXPECT_EQ(WithTitle(unpadded, u"New"), tagged);
    // Bytes outside the RIFF size are no chunks. They stay last, behind the new list, and the
    // outer size still leaves them out.
    for (const ByteVector& stray : {Raw("stray bytes"), id3v1}) {
        EXPECT_EQ(WithTitle(Join({unpadded, stray}), u"New"), Join({tagged, stray}));
    }
    // A zero byte right behind the odd sound is taken as its pad, not as part of the stray bytes,
    // so no second one is added.
    for (const ByteVector& stray : {Raw("x"), ByteVector(40), id3v1}) {
        EXPECT_EQ(WithTitle(Join({unpadded, ByteVector(1), stray}), u"New"), Join({tagged, stray}));
    }
}

// Readers walk the chunks from the front, so a list at the end of the file grows or shrinks where it is, in place: the
// bytes past the old end first, then the outer size, then the list in one call; a list that shrinks comes before the
// outer size, and the cut is last. At no call does a chunk reach past the outer size.
TEST(Wav, AListAtTheEndGrowsAndShrinksWhereItIs) {
    // The list starts at 12 + 24 + 6008 = 6044 and ends at 6074. Its first changed byte is the
    // size field at 6048, where the write of the list begins. The longer title takes 16 bytes
    // instead of 10, hence the 6 at the end.
    const ByteVector file = Wave({Format(), kData, Info({Text("INAM", "Old title")})});
    const struct {
        std::u16string_view title;
        std::string_view text;
        const char* calls;
    } cases[] = {
        {u"A longer title", "A longer title", "w6074+6 s w4+1 w6048+26 s "},
        {u"Short", "Short", "w6048+22 w4+1 z6070 s "},
    };
    for (const auto& test : cases) {
        const auto stream = MakeRef<TestStream>(file);
        const Extracted values = Extract(file, kWav);
        values.Set(Property::Title, std::u16string(test.title));
        ASSERT_EQ(Write(*stream, values, kWav), S_OK);
        EXPECT_EQ(stream->journal, test.calls);
        EXPECT_EQ(stream->Contents(), Wave({Format(), kData, Info({Text("INAM", test.text)})}));
    }
}

TEST(Wav, FindsTheChunkBehindAnOddBodyThatLacksItsPad) {
    const ByteVector unpaddedSound = Join({Header("data", 101), Noise(101)});
    const ByteVector oddList = Join({Raw("INFO"), Header("INAM", 3), Raw("Old")});
    const ByteVector oddText = Join({Raw("INFO"), Header("IART", 3), Raw("Art"), Text("INAM", "Old")});
    // The pad is missing behind the sound, behind the list, and behind a text within the list. A
    // reader that skipped a byte there regardless would miss the next id by one.
    const std::pair<ByteVector, ByteVector> cases[] = {
        {Wave({Format(), unpaddedSound, Info({Text("INAM", "Old")})}), unpaddedSound},
        {Wave({Format(), Header("LIST", oddList.size()), oddList, kData}), kData},
        {Wave({Format(), Chunk("LIST", oddText), kData}), kData},
    };
    for (const auto& [file, sound] : cases) {
        EXPECT_TRUE(Holds(Extract(file, kWav), {{"Title", "Old"}}));
        const ByteVector edited = WithTitle(file, u"New");
        EXPECT_TRUE(Holds(Extract(edited, kWav), {{"Title", "New"}}));
        EXPECT_TRUE(Includes(edited, sound));
        EXPECT_EQ(Rewritten(edited, kWav), edited);
    }
    // The sound is not the last chunk here, so its pad stays missing and nothing in front of the
    // list moves.
    EXPECT_EQ(WithTitle(cases[0].first, u"New"), Wave({Format(), unpaddedSound, Info({Text("INAM", "New")})}));
}

TEST(Wav, AppendsNothingToSoundOfUnknownLength) {
    // Sizes 0 and 0xFFFFFFFF leave the length open, while 5000 promises more than the 400 bytes
    // that are there. In none of these cases is it known where the sound ends, so a chunk put
    // behind it could be taken for samples.
    for (const uint32_t size : {0u, 5000u, 0xFFFFFFFFu}) {
        for (const ByteVector& samples : {Noise(400), ByteVector(400)}) {
            const ByteVector sound = Join({Header("data", size), samples});
            ByteVector file = Wave({Format(), sound});
            const Extracted values = Extract(file, kWav);
            values.Set(Property::Title, u"New");
            const DWORD reason = size == 5000 ? ERROR_FILE_CORRUPT : ERROR_UNSUPPORTED_TYPE;
            EXPECT_EQ(Write(file, values, kWav), HRESULT_FROM_WIN32(reason));
            EXPECT_EQ(file, Wave({Format(), sound}));
            // A list in front of the sound can still be rewritten, because nothing has to go
            // behind the samples.
            EXPECT_EQ(WithTitle(Wave({Format(), Info({}), sound}), u"New"),
                      Wave({Format(), Info({Text("INAM", "New")}), sound}));
        }
    }
}

// Players show an empty list or packet as empty values.
TEST(Wav, LeavesNoEmptyListOrPacketBehind) {
    EXPECT_EQ(WithTitle(Wave({Format(), Info({}), Chunk("_PMX", {}), kData}), u"New"),
              Wave({Format(), Info({Text("INAM", "New")}), kData}));
    // No property changes here; a plain rewrite is enough to drop the empty chunks.
    EXPECT_EQ(Rewritten(Wave({Format(), Chunk("_PMX", {}), kData, Info({})}), kWav), Wave({Format(), kData}));
}

TEST(Wav, ATextOutsideTheCodePageGoesToXmp) {
    const ByteVector file = WithTitle(Wave({Format(), Info({Text("INAM", "A long old title")}), kData}), u"標題");
    // The title was the list's one entry, so the list goes too. The old title must not stay there,
    // since INFO texts win over the packet.
    EXPECT_TRUE(Includes(file, Join({Format(), kData, Raw("_PMX")})));
    EXPECT_TRUE(Holds(Extract(file, kWav), {{"Title", "標題"}}));
    EXPECT_EQ(Rewritten(file, kWav), file);
}

TEST(Wav, AnUnreadablePacketStays) {
    const ByteVector xmp = Chunk("_PMX", Raw("<x:xmpmeta><broken"));
    // A packet that cannot be parsed cannot be merged with new values, so it is kept byte for byte
    // and the title goes to a new list.
    EXPECT_EQ(WithTitle(Wave({Format(), xmp, kData}), u"New"),
              Wave({Format(), xmp, kData, Info({Text("INAM", "New")})}));
}

}  // namespace
}  // namespace KvMetaData::Testing

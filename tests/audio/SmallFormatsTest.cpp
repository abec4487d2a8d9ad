// MIDI, Monkey's Audio, Audible and seamless audio, and a sample of each format through a whole handler.

#include "audio/Factories.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

TEST(AudioSamples, AreRecognisedAndDescribed) {
    const std::pair<std::string, Facts> cases[] = {
        {"tone.wav", {{"MediaType", "CONTAINER.WAVE{AUDIO.PCM}"}, {"DurationPrecise", "0.1"}, {"Title", "Tone"}}},
        {"tone.aiff", {{"MediaType", "CONTAINER.AIFF{AUDIO.PCM}"}, {"DurationPrecise", "0.1"}, {"Album", "Album"}}},
        {"speech.amr", {{"ContainerFormat", "AMR"}, {"DurationPrecise", "0.1"}}},
        {"speech.awb", {{"ContainerFormat", "AWB"}, {"DurationPrecise", "0.1"}}},
        {"tune.mid", {{"ContainerFormat", "MIDI"}, {"DurationPrecise", "1"}, {"Title", "Tune"}}},
        {"header.ape", {{"ContainerFormat", "MONKEYSAUDIO"}, {"Duration", "15"}}},
        {"book.aa", {{"ContainerFormat", "AUDIBLE"}, {"Duration", "500"}, {"Title", "Book"}}},
        {"track.cda", {{"MediaType", "CONTAINER.CDDA{AUDIO.LPCM}"}, {"TrackNumber", "2"}}},
        {"song.vsla", {{"ContainerFormat", "VSLA"}, {"Duration", "245"}, {"Title", "Song"}}},
    };
    // No factory or MIME type is given here, unlike in the tests below, so the format must be
    // recognised too.
    for (const auto& [name, expected] : cases) EXPECT_TRUE(Holds(ExtractFile(DataPath("audio/" + name)), expected));
}

// The first byte of `formatAndDivision` is the format and the other two are the division, so "01
// 01E0" means format 1 with 480 ticks to a quarter note.
ByteVector Midi(std::string_view formatAndDivision, std::initializer_list<std::string_view> tracks) {
    const ByteVector header = Hex(formatAndDivision);
    ByteWriter out;
    out.Text("MThd").U32Be(6).U16Be(header[0]).U16Be(tracks.size()).Put(Slice(header, 1));
    for (const std::string_view track : tracks) out.Text("MTrk").U32Be(Hex(track).size()).Put(Hex(track));
    return out.Take();
}

TEST(Midi, WorksOutThePlayingTime) {
    // The delta 8740 is 7 * 128 + 64 = 960. At 480 ticks to a quarter and the default tempo of
    // half a second that lasts 1 s.
    constexpr std::string_view kPlain = "00 903C40  8740 3C00  00 FF2F00";  // 960 ticks
    // 480 ticks at the default tempo, then 480 at 0x03D090 = 250000 microseconds a quarter: 0.5 +
    // 0.25 = 0.75 s.
    constexpr std::string_view kFaster = "8360 FF5103 03D090  8360 FF2F00";
    const ByteVector plain = Midi("00 01E0", {kPlain});
    // In format 1 the first track's tempo rules all tracks, and a change in a later one is
    // ignored; format 2 adds up its tracks, 0.75 + 1. Division E80A means 24 frames of 10 ticks,
    // so 960 / 240 = 4 s whatever the tempo; E301 means 29.97 frames of one tick, so 2997 ticks
    // last 100 s. Overlong tempo and end events must not stop the count, nor may an event that
    // overruns its track spoil the next one. A cut track, format 3 and divisions without ticks
    // give no duration.
    const std::pair<ByteVector, const char*> cases[] = {
        {Midi("00 01E0", {kFaster}), "0.75"},
        {Midi("01 01E0", {kFaster, kPlain}), "0.75"},
        {Midi("01 01E0", {"00 FF2F00", kFaster}), "1"},
        {Midi("02 01E0", {kFaster, kPlain}), "1.75"},
        {Midi("00 E80A", {kFaster}), "4"},
        {Midi("00 E301", {"9735 C000"}), "100"},
        {Midi("00 01E0", {"00 F702 F301  00 F001 7E  00 FF5104 03D09000  00 FF2F01 00  8740 C000"}), "0.5"},
        {Midi("01 01E0", {"00 F07F 00", kPlain}), "1"},
        {Join({Raw("RIFF....RMIDdata...."), plain}), "1"},
        {Join({plain, Raw("XFIH"), ByteVector(4), Raw("MTrk....")}), "1"},
        {ToVector(Slice(plain, 0, plain.size() - 2)), kAbsent},
        {Midi("03 01E0", {kPlain}), kAbsent},
        {Midi("00 0000", {kPlain}), kAbsent},
        {Midi("00 E800", {kPlain}), kAbsent},
    };
    for (const auto& [bytes, seconds] : cases) {
        const auto file = Extract(bytes, {.factory = CreateMetaDataFactoryMidi, .mimeType = u"audio/midi"});
        // The stream is expected even where the duration is absent.
        EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "MIDI"}, {"DurationPrecise", seconds}}));
    }
}

// Writes a header of 32 bytes. A sample rate of 9216 with 9216 samples in the last frame makes
// that frame last exactly 1 s.
ByteVector OldMonkey(uint16_t version, uint16_t level, uint16_t flags = 0, uint32_t frames = 2) {
    ByteWriter out;
    out.Text("MAC ").U16Le(version).U16Le(level).U16Le(flags).U16Le(2).U32Le(9216).Zeros(8);
    return out.U32Le(frames).U32Le(9216).Take();
}

TEST(MonkeysAudio, FindsAndReadsTheHeader) {
    const How how{.factory = CreateMetaDataFactoryMonkeysAudio, .mimeType = u"audio/x-ape"};
    // An ID3 tag with a footer, whose content looks like the signature that is sought. The search
    // has to skip the content and the 10 bytes of the footer.
    const ByteVector id3 = Join({Hex("494433 0400 10 00000004"), Raw("MAC "), ByteVector(10)});
    // Version and level decide the length of a frame: 294912 samples last 32 s, 73728 last 8 s and
    // 9216 last 1 s, plus 1 s for the last frame. So 100001 frames give 100000 * 32 + 1 s, with a
    // sample count beyond 32 bits. The bit rate of 128 is the 32 bytes of the file over 2 s.
    const std::pair<ByteVector, Facts> cases[] = {
        {OldMonkey(3970, 4000, 8), {{"Duration", "33"}, {"SampleSize", "24"}}},
        {OldMonkey(3850, 4000, 9), {{"Duration", "9"}, {"SampleSize", "8"}}},
        {OldMonkey(3850, 2000), {{"Duration", "2"}, {"SampleSize", "16"}, {"BitRate", "128"}}},
        {OldMonkey(3970, 2000, 0, 100001), {{"Duration", "3200001"}}},
        {Join({id3, ByteVector(MiB), DataFile("audio/header.ape")}), {{"Duration", "15"}, {"SamplingRate", "44100"}}},
    };
    for (const auto& [file, expected] : cases) EXPECT_TRUE(Holds(Extract(file, how).Stream(0), expected));
    EXPECT_EQ(Extract(OldMonkey(3970, 2000, 0, 0), how).result, E_FAIL);
    // The signature may lie up to 1 MiB in, as in the last case above, where the tag is not
    // counted; one byte more is too far.
    EXPECT_EQ(Extract(Join({ByteVector(MiB + 1), OldMonkey(3970, 2000)}), how).result, E_FAIL);
}

ByteVector AudibleTag(std::string_view key, std::string_view value) {
    return ByteWriter().U8(0).U32Be(key.size()).U32Be(value.size()).Text(key).Text(value).Take();
}

// Takes 26 bytes; the 3000 is the playing time in milliseconds, and 8 bytes are to follow for each
// seek point.
ByteVector AudibleChunk(uint16_t codec, uint32_t seekPoints = 0) {
    return ByteWriter().Zeros(12).U32Be(3000).U32Be(seekPoints).U16Be(codec).Zeros(4).Take();
}

ByteVector Audible(Bytes tags, Bytes chunks) {
    constexpr size_t kStart = 76;
    // 76 bytes of header and table, then two sections that each begin with 4 bytes of their own.
    // The first field must hold this very size.
    const size_t size = kStart + 8 + tags.size() + chunks.size();
    ByteWriter out;
    out.U32Be(size).U32Be(0x57907536).U32Be(5).Zeros(12).U32Be(size);
    // 0xFFFFFFF0 + 0x20 comes to 0x10 in 32 bits, so a check of the sum alone would accept this
    // entry. The usable one of the same kind follows.
    out.U32Be(2).U32Be(0xFFFFFFF0).U32Be(0x20);  // wraps around
    out.U32Be(2).U32Be(kStart).U32Be(4 + tags.size());
    out.U32Be(6).U32Be(kStart + 4 + tags.size()).U32Be(4 + chunks.size());
    return out.Zeros(12 + 4).Put(tags).Zeros(4).Put(chunks).Take();
}

TEST(Audible, ReadsTheDictionaryAndTheChunkTable) {
    const How how{.factory = CreateMetaDataFactoryAudible, .mimeType = u"audio/audible"};
    // The last title that is not empty wins, and its E9 byte is read as é. "Author" has the wrong
    // case, and the genre loses all but one byte of its value, so neither may show up.
    const ByteVector tags = Join({AudibleTag("title", "Old"), AudibleTag("title", "Caf\xE9"), AudibleTag("title", ""),
                                  AudibleTag("Author", "No"), Slice(AudibleTag("genre", "Cut"), 0, 15)});
    // 0x20000000 seek points of 8 bytes make 2^32, which wraps to 0 in 32 bits. Reading has to end
    // there: the expected 3 s are those of the first chunk, and the other codec behind it must not
    // count.
    const ByteVector bytes =
        Audible(tags, Join({AudibleChunk(0xC00C, 1), Noise(8), AudibleChunk(0xC00C, 0x20000000), AudibleChunk(1)}));
    const auto file = Extract(bytes, how);
    EXPECT_TRUE(Holds(file, {{"Title", "Café"}, {"Creator", kAbsent}, {"Genre", kAbsent}, {"Duration", "3"}}));
    EXPECT_TRUE(Holds(file.Stream(0), {{"SamplingRate", "16000"}, {"SampleSize", "16"}}));

    // Chunks of two codecs give no duration, but the tags are still read.
    const auto mixed = Extract(Audible(tags, Join({AudibleChunk(0xC00C), AudibleChunk(1)})), how);
    EXPECT_TRUE(Holds(mixed, {{"Title", "Café"}, {"Duration", kAbsent}}));
    // One byte more than the size in the header is enough for a refusal.
    EXPECT_EQ(Extract(Join({bytes, ByteVector(1)}), how).result, E_FAIL);
}

TEST(SeamlessAudio, KeepsItsStreamWhateverTheDescriptorHolds) {
    const auto descriptor = [](const std::string& content) {
        return "<KelvraScalableAudio><MetaInfo>" + content + "</MetaInfo></KelvraScalableAudio>";
    };
    std::string deep;
    // Five thousand open elements inside each other: the reader must return an error and not run
    // out of stack.
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    // The fraction of 12.7 is dropped, an empty file is accepted, and the name of the root element
    // is case-sensitive.
    const std::tuple<std::string, HRESULT, Facts> cases[] = {
        {descriptor("<!-- c --><Name>標題</Name><DefaultDuration>12.7</DefaultDuration>"),
         S_OK,
         {{"Title", "標題"}, {"DurationPrecise", "12"}}},
        {descriptor("<Name/><Category>Caf\xE9s</Category>"), S_OK, {{"Title", kAbsent}, {"Category", "Cafés"}}},
        {"", S_OK, {}},
        {"<kelvraScalableAudio/>", E_FAIL, {}},
        {descriptor(deep), E_FAIL, {}},
    };
    for (const auto& [text, result, expected] : cases) {
        const auto file =
            Extract(Raw(text), {.factory = CreateMetaDataFactorySeamlessAudio, .mimeType = u"audio/x-vsla"});
        EXPECT_EQ(file.result, result);
        EXPECT_TRUE(Holds(file, expected));
        // Checked for the failing cases too, so the stream must be in place whether or not the
        // descriptor can be read.
        EXPECT_TRUE(Holds(file.Stream(0), {{"StreamFormat", "VSLA"}, {"SamplingRate", "44100"}}));
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

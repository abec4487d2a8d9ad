/*
 * Drives the ID3v2 reader and writer over whole files built in memory. Most tests join tags and
 * kAudio, extract properties, edit or rewrite, and compare the resulting file byte for byte, so
 * the order of frames, the padding and the encoding bytes are all part of what is expected. An
 * expected text with encoding 0 and no terminator was carried over as stored, whereas a version
 * 2.3 text with encoding 3 and a terminator was built from a property. Later tests cover several
 * tags in one file, sizes that claim too much, and writes that fail halfway.
 */
#include <sstream>

#include "TagBytes.h"
#include "audio/TagTesting.h"
#include "foundation/Language.h"
#include "platform/SystemError.h"
#include "streams/audio/MpegAudioStream.h"

namespace KvMetaData {
namespace {

using namespace Testing;
using namespace std::literals;

const How kId3{.factory = CreateMetaDataFactoryID3v2, .mimeType = u"audio/mpeg"};

How With(const char16_t* option) {
    return {.factory = kId3.factory, .mimeType = kId3.mimeType, .options = {option}};
}

ByteVector Mp3(uint8_t version, std::initializer_list<Bytes> frames, uint8_t flags = 0) {
    return Join({Id3Tag(version, frames, flags), kAudio});
}

// The tag that a write makes when it needs more room.
ByteVector Padded(uint8_t version, std::initializer_list<Bytes> frames) {
    ByteVector area = Join(frames);
    // With the ten-byte tag header this makes 1024 bytes. The added zeros are the padding; frames
    // of more than 1014 bytes would be cut here.
    area.resize(1014);
    return Id3Tag(version, {area});
}

// Takes 14 bytes, ten of header and four of payload. Tests that work out the space in a tag count
// on that.
const ByteVector kTitle = Frame23("TIT2", "\0Old"sv);

TEST(Id3v2, ReadsAndWritesARealFileWithThreeTags) {
    const ByteVector file = DataFile("tags/tone.mp3");
    Facts facts{{"Title", "Tône"},   {"Composer", "Composer"}, {"Genre", "Rock"},
                {"Comment", "Note"}, {"TrackNumber", "3"},     {"CoverArtOtherImage.0", "81 bytes"}};
    EXPECT_TRUE(Holds(Extract(file), facts));

    // The edit touches one property, so all the other facts must read as before, and a rewrite
    // without changes must give the same bytes.
    const ByteVector edited = Edited(file, {}, [](const Properties& values) { values.Set(Property::Title, u"標題"); });
    facts["Title"] = "標題";
    EXPECT_TRUE(Holds(Extract(edited), facts));
    EXPECT_EQ(Rewritten(edited, {}), edited);
}

// Where several frames could supply one property, a row shows which wins: TDRC over TYER, the
// "ALBUM ARTIST" text over TPE2, the media player's rating over that of "a", and a frame over the
// packet.
TEST(Id3v2, MapsFramesToProperties) {
    const std::string packet = XmpPacket(R"(xmpDM:album="Packet" xmpDM:composer="Composer")");
    // Octal escapes are written with three digits where a digit follows, so "\0002001" is a zero
    // byte and "2001". TLEN counts milliseconds: 90500 gives 90.5 and, rounded, 91, while 400
    // rounds to no whole second and so gives no Duration. The first eight bytes of the collection
    // id are read as little-endian fields, hence ABCD becomes 44434241. A picture without data is
    // not counted, so "b" gets index 0, and a linked picture delivers its address as the image.
    const std::pair<ByteVector, Facts> cases[] = {
        {Join({Frame23("TRCK", "\0  7/12"sv), Frame23("TDRC", "\0002001-02"sv), Frame23("TYER", "\0001999"sv)}),
         {{"TrackNumber", "7"}, {"ProductionYear", "2001"}}},
        {Join({Frame23("TXXX", "\0ALBUM ARTIST\0Various"sv), Frame23("TPE2", "\0Band"sv),
               Frame23("TXXX", "\0replaygain_album_gain\0-6.48 dB"sv)}),
         {{"AlbumArtist", "Various"}, {"ReplayGainAlbumGain", "-6.48"}}},
        {Frame23("TLEN", "\00090500"sv), {{"DurationPrecise", "90.5"}, {"Duration", "91"}}},
        {Frame23("TLEN", "\000400"sv), {{"DurationPrecise", "0.4"}, {"Duration", kAbsent}}},
        {Join({Frame23("POPM", "a\0\1"sv), Frame23("POPM", "Windows Media Player 9 Series\0\xC4"sv)}),
         {{"Rating", "4"}}},
        {Join({Frame23("UFID", "x\0foreign"sv), Frame23("UFID", "http://www.cddb.com/id3/taginfo1.html\0id"sv),
               Frame23("PRIV", "WM/WMCollectionID\0ABCDEFGHIJKLMNOP"sv)}),
         {{"GracenoteFileID", "id"}, {"WMCollectionID", "{44434241-4645-4847-494A-4B4C4D4E4F50}"}}},
        {Join({Frame23("PRIV", "XMP\0"s + packet), Frame23("TALB", "\0 Frame\t"sv)}),
         {{"Album", "Frame"}, {"Composer", "Composer"}}},
        {Join({Frame23("APIC", "\0a\0\3\0"sv), Frame23("APIC", "\0b\0\3\0x"sv), Frame23("APIC", "\0-->\0\x08\0url"sv)}),
         {{"CoverArtFrontCount", "1"},
          {"CoverArtFrontMimeType.0", "b"},
          {"CoverArtOtherID.0", "8"},
          {"CoverArtOtherImage.0", "url"}}},
        {Join({Frame23("TRCK", "zip", 0x0080), Frame23("COMM", "zip", 0x0080)}),
         {{"TrackNumber", kAbsent}, {"Comment", kAbsent}}},
        {Frame23("TPE1", "\0Artist"sv, 0x0014), {{"Creator", "Artist"}}},  // flags that no version defines
    };
    for (const auto& [frames, facts] : cases) EXPECT_TRUE(Holds(Extract(Mp3(3, {frames}), kId3), facts));
    // Three-letter ids have a mapping of their own: TCO is the genre, not the composer, and TDR
    // the release date, not the year.
    EXPECT_TRUE(Holds(Extract(Mp3(2, {Frame22("TCO", "\0Pop"sv), Frame22("TDR", "\0002001"sv)}), kId3),
                      {{"Genre", "Pop"}, {"ReleaseDate", "2001"}, {"Composer", kAbsent}, {"ProductionYear", kAbsent}}));
}

TEST(Id3v2, ResolvesNumberedGenres) {
    // Of several numbers in brackets the last counts, text behind a number replaces it, and a
    // doubled bracket stands for a plain one. Numbers are looked up as a whole and up to 191:
    // "1300" and "13a" must not become genre 13. "(255)" means no genre, but a bare "255" stays as
    // text.
    const std::pair<std::string, std::string> cases[] = {
        {"(17)", "Rock"},    {"(1)(8)", "Jazz"},    {"(17)Surf", "Surf"}, {"((a)", "(a)"}, {"(255)", kAbsent},
        {"(200)", "(200)"},  {"(x)", "(x)"},        {"17", "Rock"},       {"13", "Pop"},   {"0", "Blues"},
        {"191", "Psybient"}, {"(148)", "Abstract"}, {"192", "192"},       {"255", "255"},  {"1300", "1300"},
        {"13a", "13a"},      {"(13)Pop", "Pop"},    {"Rock", "Rock"},
    };
    for (const auto& [text, genre] : cases) {
        EXPECT_TRUE(Holds(Extract(Mp3(3, {Frame23("TCON", "\0"s + text)}), kId3), {{"Genre", genre}})) << text;
        // The version 2.4 form adds encoding 3 and a terminator, which must not become part of the
        // number.
        EXPECT_TRUE(Holds(Extract(Mp3(4, {Frame24("TCON", "\3"s + text + "\0"s)}), kId3), {{"Genre", genre}})) << text;
    }
    // Encoding 2 is big-endian UTF-16 without a byte order mark; the payload spells "(8)".
    EXPECT_TRUE(Holds(Extract(Mp3(3, {Frame23("TCON", "\2\0(\0008\0)\0\0"sv)}), kId3), {{"Genre", "Jazz"}}));
}

TEST(Id3v2, PrefersTheCommentInTheHostsLanguage) {
    // The first German comment belongs to a player and the French one stands before the English,
    // so taking simply the first frame, or the first of the right language, would fail here.
    const ByteVector file = Mp3(3, {Frame23("COMM", "\0deuiTunNORM\0 0"sv), Frame23("COMM", "\0fra\0un"sv),
                                    Frame23("COMM", "\0eng\0one"sv), Frame23("COMM", "\0deu\0eins"sv)});
    ASSERT_TRUE(PublishAppLanguage(u"DEU"));
    EXPECT_TRUE(Holds(Extract(file, kId3), {{"Comment", "eins"}, {"CommentLanguage", "deu"}}));
    // New comments are stored with the code "ger", although stored ones marked "deu" match the
    // same host language.
    EXPECT_TRUE(Includes(Edited(kAudio, kId3, [](const Properties& values) { values.Set(Property::Comment, u"x"); }),
                         Frame23("COMM", "\3ger\0x\0"sv)));
    // No comment is Japanese, so the English one is taken, ahead of the French one that stands
    // earlier.
    ASSERT_TRUE(PublishAppLanguage(u"JPN"));
    EXPECT_TRUE(Holds(Extract(file, kId3), {{"Comment", "one"}}));
    // The published language outlives the test body unless it is closed here, and would then steer
    // the choice of comments in later tests.
    CloseAppLanguageMapping();
}

TEST(Id3v2, TakesThePlainCommentAndNeverAPlayersData) {
    const ByteVector cddb = Frame23("COMM", "\0engiTunes_CDDB_TrackNumber\0003"sv);
    // A comment without a description comes before a described one, even if it stands later or is
    // in another language. A described one serves when there is nothing else, unless its
    // description marks it as a player's data, in which case there is no comment at all.
    const std::pair<ByteVector, std::string> cases[] = {
        {Join({cddb, Frame23("COMM", "\0eng\0The real comment"sv)}), "The real comment"},
        {Join({Frame23("COMM", "\0engNote\0described"sv), Frame23("COMM", "\0eng\0plain"sv)}), "plain"},
        {Frame23("COMM", "\0engNote\0described"sv), "described"},
        {Frame23("COMM", "\0engiTunNORMx\0 0"sv), kAbsent},
        {Join({cddb, Frame23("COMM", "\0fra\0un"sv)}), "un"},
    };
    ASSERT_TRUE(PublishAppLanguage(u"ENU"));
    for (const auto& [frames, comment] : cases)
        EXPECT_TRUE(Holds(Extract(Mp3(3, {frames}), kId3), {{"Comment", comment}}));

    // The new text takes the place of the plain comment only; the player's frame must stay as it
    // was.
    const ByteVector edited =
        Edited(Mp3(3, {cases[0].first}), kId3, [](const Properties& values) { values.Set(Property::Comment, u"new"); });
    EXPECT_TRUE(Holds(Extract(edited, kId3), {{"Comment", "new"}}));
    EXPECT_TRUE(Includes(edited, cddb));
    CloseAppLanguageMapping();
}

TEST(Id3v2, AMeasuredDurationBeatsTheStatedOne) {
    const auto factory = Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryID3v2(nullptr));
    // Extraction accepts both types when the marker is set, in contrast to a write, which refuses
    // image/png.
    for (const char16_t* mimeType : {u"audio/mpeg", u"image/png"}) {
        const Description file = Description::Create();
        file.Set(Property::MimeType, mimeType);
        file.Set(kCompleteMp3ExtractionDone, true);
        const auto stream = MakeRef<TestStream>(Mp3(3, {Frame23("TLEN", "\0009000"sv)}));
        EXPECT_EQ(factory->Extract(nullptr, stream.Get(), &file.MetaData()), S_OK);
        // One name remains, so neither Duration nor DurationPrecise was taken from the TLEN frame.
        EXPECT_EQ(file.Names().size(), 1u);
    }
}

/// Refuses every return to the start after the first, as a pipe would once it has been read.
class OnceRewound final : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;

    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override {
        // The counter moves only for a seek to offset 0 from the start, because && stops at the
        // first false operand. The first such seek sees 0 and passes; later ones fail. Seeks to
        // other places are not counted.
        if (distance == 0 && origin == STREAM_SEEK_SET && m_rewound++) return E_FAIL;
        return CMemoryStream::Seek(distance, origin, position);
    }

private:
    int m_rewound = 0;
};

TEST(Id3v2, AStreamThatCannotBeRewoundBetweenTheTagsSaysSo) {
    const ByteVector bytes = Mp3(3, {kTitle});
    const auto factory = Ref<IMetaDataFactory>::Adopt(CreateMetaDataFactoryID3v2(nullptr));
    const Description file = Description::Create();
    file.Set(Property::MimeType, u"audio/mpeg");
    // Each call gets a stream of its own, since the one permitted return is used up within a call.
    // The values for the write come from an ordinary stream, so that only the write can fail.
    EXPECT_EQ(factory->Extract(nullptr, MakeRef<OnceRewound>(bytes).Get(), &file.MetaData()), ZEL_E_CANNOT_SEEK);
    EXPECT_EQ(Write(*MakeRef<OnceRewound>(bytes), Extract(bytes, kId3), kId3), ZEL_E_CANNOT_SEEK);
}

TEST(Id3v2, FindsTagsAndRefusesBrokenOnes) {
    const ByteVector tag = Id3Tag(3, {kTitle});
    const ByteVector endTag = Id3Tag(4, {kTitle}, 0x10);
    // A tag is found when it starts at offset 4092 but not at 4093, and "ID3" with an unknown
    // version does not end the search. The first tag wins over one at the end, and a broken end
    // tag does no harm. The size of an extended header leaves out its own four bytes in version
    // 2.3 and includes them in 2.4. With 0x80 the frame's size counts the bytes after the escapes
    // are undone: 00 FF E0 is 3. Frames read before a damaged one still deliver values, though the
    // result is E_FAIL.
    const std::tuple<ByteVector, HRESULT, const char*> cases[] = {
        {Join({Raw("ID3\5"), ByteVector(4088), tag}), S_OK, "Old"},
        {Join({ByteVector(4093), tag}), S_OK, kAbsent},
        {Join({kAudio, endTag}), S_OK, "Old"},
        {Join({kAudio, endTag, Raw("TAG"), ByteVector(125)}), S_OK, "Old"},
        {Join({tag, kAudio, Id3Tag(4, {Frame24("TIT2", "\0End"sv)}, 0x10)}), S_OK, "Old"},
        {Join({tag, kAudio, Id3Tag(4, {Raw("bad")}, 0x10)}), S_OK, "Old"},
        {Mp3(3, {Hex("00000006 0000 00000000"), kTitle}, 0x40), S_OK, "Old"},
        {Mp3(4, {Hex("00000006 0100"), kTitle}, 0x40), S_OK, "Old"},
        {Mp3(3, {Hex("54495432 00000003 0000 00 FF00E0")}, 0x80), S_OK, "ÿà"},
        {Mp3(3, {Frame23("TXXX", "", 0x0014), kTitle}), S_OK, "Old"},
        {Mp3(3, {kTitle, Raw("bad")}), E_FAIL, "Old"},
        {Mp3(3, {kTitle}, 0x08), E_FAIL, kAbsent},
        {Mp3(2, {Frame22("TT2", "\0Old"sv)}, 0x40), E_FAIL, kAbsent},
        {Join({Hex("494433 0300 00 7F7F7F7F"), kTitle}), E_FAIL, kAbsent},
    };
    // The file's size is printed with a failure to tell which row it was.
    for (const auto& [bytes, result, title] : cases) {
        const Extracted file = Extract(bytes, kId3);
        EXPECT_EQ(file.result, result) << bytes.size();
        EXPECT_TRUE(Holds(file, {{"Title", title}})) << bytes.size();
    }
    // With the option set the escaping zero stays in the payload and ends the text, so only the
    // first letter is left.
    EXPECT_TRUE(
        Holds(Extract(Mp3(3, {Frame23("TIT2", "\0\xFF\0\xE0"sv)}, 0x80), With(Option::DisableID3v2UnsyncOnExtract)),
              {{"Title", "ÿ"}}));
}

TEST(Id3v2, CreatesReusesAndRemovesTheTagsSpace) {
    // Spaces around the title go, an empty value makes no frame, the album artist is stored both
    // in TPE2 and as a described text, and 90.4996 seconds are rounded to 90500 milliseconds.
    const ByteVector created = Edited(kAudio, kId3, [](const Properties& values) {
        values.Set(Property::Title, u" Song ");
        values.Set(Property::AlbumArtist, u"B");
        values.Set(Property::ReplayGainTrackGain, 1.5);
        values.Set(Property::GracenoteExtData, u"");
        values.Set(Property::DurationPrecise, 90.4996);
    });
    EXPECT_EQ(created, Join({Padded(3, {Frame23("TXXX", "\3replaygain_track_gain\0+1.50 dB\0"sv),
                                        Frame23("TIT2", "\3Song\0"sv), Frame23("TPE2", "\3B\0"sv),
                                        Frame23("TXXX", "\3ALBUM ARTIST\0B\0"sv), Frame23("TLEN", "\00390500\0"sv)}),
                             kAudio}));

    // The longer title fits into the padding of the 1024-byte tag, so the write must stay within
    // that many bytes and not move the audio.
    const auto stream = MakeRef<TestStream>(created);
    const Extracted values = Extract(created, kId3);
    values.Set(Property::Title, u"A longer title");
    EXPECT_EQ(Write(*stream, values, kId3), S_OK);
    EXPECT_LE(stream->bytesWritten, 1024u);

    // No values at all means no tag: its whole space goes, padding included, and the file is the
    // bare audio again.
    const Extracted none = Extract(kAudio, kId3);
    EXPECT_EQ(Write(*stream, none, kId3), S_OK);
    EXPECT_EQ(stream->Contents(), kAudio);
    // A type that the handler does not take refuses the write.
    none.Set(Property::MimeType, u"image/png");
    EXPECT_EQ(Write(*stream, none, kId3), E_FAIL);
}

TEST(Id3v2, KeepsTheFramesOfValuesThatDidNotChange) {
    // Each of these holds more than its property shows, such as the total behind a track number, a
    // second artist or the month of a date, or cannot be read because it is compressed. Rebuilding
    // them from the properties would lose that, so their bytes must come back as they are.
    const ByteVector kept =
        Join({Frame24("TRCK", "\0003/12"sv), Frame24("TPE1", "\0A\0B"sv), Frame24("TDRC", "\0002004-05"sv),
              Frame24("TCON", "\0(17)"sv), Frame24("TALB", "zip", 0x0008), Frame24("UFID", "x\0id"sv),
              Frame24("POPM", "a\0\xFF"sv), Frame24("COMM", "\0eng\0a\0b"sv), Frame24("APIC", "zip", 0x0008)});
    const ByteVector picture = Frame24("APIC", "\1i\0\3\0\0\xFF\0\xE0"sv, 0x0002);
    const ByteVector junk(300, 1);
    // The flag 0x4000 asks for a frame to be dropped when the tag is altered. TBPM goes for that
    // reason; TPE2 supplies the album artist and therefore stays, without the flag and with its
    // described twin beside it. The 300 bytes in front of the tag stay, and the unsynchronised
    // picture moves to the end.
    const ByteVector file =
        Join({junk, Mp3(4, {kept, picture, Frame24("TPE2", "\0Band"sv, 0x4000), Frame24("TBPM", "\0001"sv, 0x4000)})});
    EXPECT_EQ(
        Rewritten(file, kId3),
        Join({junk,
              Padded(4, {kept, Frame24("TPE2", "\0Band"sv), Frame24("TXXX", "\0ALBUM ARTIST\0Band\0"sv), picture}),
              kAudio}));
}

// A new year replaces the whole old date, in the frame of the tag's version, since readers take either.
TEST(Id3v2, ANewYearReplacesTheWholeOldDate) {
    const ByteVector year3 = Frame23("TYER", "\0001999"sv);
    const ByteVector day3 = Frame23("TDAT", "\0002709"sv);
    const ByteVector time3 = Frame23("TIME", "\0001200"sv);
    const struct {
        ByteVector file;
        ByteVector year;
    } cases[] = {
        {Mp3(3, {kTitle, year3, day3, time3}), Frame23("TYER", "\0032010\0"sv)},
        {Mp3(3, {kTitle, Frame23("TDRC", "\0002004-05"sv)}), Frame23("TYER", "\0032010\0"sv)},
        {Mp3(4, {Frame24("TDRC", "\0002004-05"sv), Frame24("TYER", "\0001999"sv), Frame24("TDAT", "\0000505"sv)}),
         Frame24("TDRC", "\0002010\0"sv)},
        {Mp3(4, {Frame24("TYER", "\0001999"sv)}), Frame24("TDRC", "\0002010\0"sv)},
        {Mp3(2, {Frame22("TYE", "\0001999"sv), Frame22("TDA", "\0002709"sv)}), Frame22("TYE", "\0032010\0"sv)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const ByteVector edited =
            Edited(c.file, kId3, [](const Properties& values) { values.Set(Property::ProductionYear, 2010); });
        EXPECT_TRUE(Includes(edited, c.year));
        // "TYE" and "TDA" are also found inside "TYER" and "TDAT". Searching the expected frame in
        // the same way makes both sides agree on that.
        for (const std::string_view id : {"TYER", "TDAT", "TIME", "TDRC", "TYE", "TDA"}) {
            EXPECT_EQ(Includes(edited, AsBytes(id)), Includes(c.year, AsBytes(id))) << id;
        }
        EXPECT_TRUE(Holds(Extract(edited, kId3), {{"ProductionYear", "2010"}}));
    }
    // A year of 0 removes all four date frames. Nothing else is in the tag, so the tag goes as
    // well.
    const ByteVector dated = Mp3(3, {year3, day3, time3, Frame23("TDRC", "\0002004"sv)});
    EXPECT_EQ(Edited(dated, kId3, [](const Properties& values) { values.Set(Property::ProductionYear, 0); }), kAudio);
}

size_t Count(Bytes bytes, std::string_view piece) {
    size_t count = 0;
    // The search goes on one byte behind each match, so overlapping matches count too. It looks at
    // the whole file, audio included.
    for (size_t at = AsText(bytes).find(piece); at != std::string_view::npos; at = AsText(bytes).find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// A new value replaces every frame of its kind, which readers would show beside it or bring back after its removal.
// Frames of other kinds stay, and a new number keeps the total that it stood with.
TEST(Id3v2, ANewValueReplacesEveryFrameOfItsKind) {
    const ByteVector otherComment = Frame23("COMM", "\0deunote\0drei"sv);
    // Artist, rating, peak value and the plain English comment each occur twice, while the
    // described German comment is of another kind and must outlive the edit.
    const ByteVector file =
        Mp3(3, {Frame23("TPE1", "\0First"sv), Frame23("TRCK", "\00029/35"sv), Frame23("TPE1", "\0Second"sv),
                Frame23("COMM", "\0eng\0one"sv), Frame23("COMM", "\0eng\0two"sv), otherComment,
                Frame23("POPM", "a\0\1"sv), Frame23("POPM", "a\0\2"sv),
                Frame23("TXXX", "\0replaygain_track_peak\0001"sv), Frame23("TXXX", "\0replaygain_track_peak\0002"sv)});
    const ByteVector edited = Edited(file, kId3, [](const Properties& values) {
        values.Set(Property::Creator, u"Only");
        values.Set(Property::TrackNumber, 7);
        values.Set(Property::Comment, u"new");
        values.Set(Property::Rating, 3.0);
        values.Set(Property::ReplayGainTrackPeak, 0.5);
    });
    // The stored "29/35" becomes "7/35": the value holds just the number, and the total comes from
    // the old frame.
    EXPECT_TRUE(Includes(edited, Frame23("TRCK", "\0037/35\0"sv)));
    EXPECT_TRUE(Includes(edited, otherComment));
    for (const std::string_view id : {"TPE1", "POPM", "TXXX"}) EXPECT_EQ(Count(edited, id), 1u) << id;
    // The two plain comments have become one, and the described one is still there.
    EXPECT_EQ(Count(edited, "COMM"), 2u);
    const Facts facts{{"Creator", "Only"}, {"Comment", "new"}, {"Rating", "3"}, {"ReplayGainTrackPeak", "0.5"}};
    EXPECT_TRUE(Holds(Extract(edited, kId3), facts));

    // Removal goes further than replacement: the described comment has to go too, as it would
    // otherwise be read as the comment.
    const ByteVector removed = Edited(file, kId3, [](const Properties& values) {
        for (const char16_t* name : {Property::Creator.name, Property::Comment.name, Property::Rating.name}) {
            values.Remove(name);
        }
    });
    for (const std::string_view id : {"TPE1", "COMM", "POPM"}) EXPECT_EQ(Count(removed, id), 0u) << id;
    EXPECT_TRUE(Holds(Extract(removed, kId3), {{"Creator", kAbsent}, {"Comment", kAbsent}, {"Rating", kAbsent}}));

    // A value that brings its own total replaces the stored one. Without a stored total none is
    // made up, and the spacing around a stored slash is kept while the outer spaces go.
    const std::tuple<std::string_view, std::u16string_view, std::string_view> discs[] = {
        {"1/2", u"2", "2/2"}, {"1/2", u"3/4", "3/4"}, {"1", u"2", "2"}, {" 1 / 2 ", u"3", "3 / 2"}};
    for (const auto& [stored, value, written] : discs) {
        // The capture gives the lambda a variable of its own, since a structured binding is not
        // itself a variable.
        const ByteVector disc =
            Edited(Mp3(3, {Frame23("TPOS", "\0"s + std::string(stored))}), kId3,
                   [&, value = value](const Properties& values) { values.Set(Property::DiscNumber, value); });
        EXPECT_TRUE(Includes(disc, Frame23("TPOS", "\3"s + std::string(written) + '\0'))) << stored;
    }
}

TEST(Id3v2, ThePacketTakesWhatNoFrameTakes) {
    // No frame takes these keywords, so they have to go into the XMP packet.
    const auto setKeywords = [](const Properties& values) { values.Set(Property::HeadwordList, u"a;b"); };
    // The packet's flags ask for it to be dropped when the tag changes, yet its values must last:
    // the album is read back and also gets a frame.
    const ByteVector file =
        Edited(Mp3(3, {Frame23("PRIV", "XMP\0"s + XmpPacket(R"(xmpDM:album="A")"), 0x8000)}), kId3, setKeywords);
    EXPECT_TRUE(Holds(Extract(file, kId3), {{"HeadwordList", "a;b"}, {"Album", "A"}}));
    EXPECT_TRUE(Includes(file, Frame23("TALB", "\3A\0"sv)));

    // Version 2.2 has no private frame to carry a packet, so the keywords have nowhere to go and
    // the file stays byte for byte as it was.
    const ByteVector version2 = Mp3(2, {Frame22("TT2", "\0Old"sv)});
    EXPECT_EQ(Edited(version2, kId3, setKeywords), version2);

    // A compressed rating frame cannot be rebuilt.
    const ByteVector compressed = Frame23("POPM", "zip", 0x0080);
    // The rating goes into the packet instead, and a reader finds it there because the compressed
    // frame yields none.
    const ByteVector rated =
        Edited(Mp3(3, {compressed}), kId3, [](const Properties& values) { values.Set(Property::Rating, 3.0); });
    EXPECT_TRUE(Includes(rated, compressed));
    EXPECT_TRUE(Holds(Extract(rated, kId3), {{"Rating", "3"}}));

    // A packet left with nothing in it goes, rather than stay empty.
    const ByteVector packed = Mp3(3, {kTitle, Frame23("PRIV", "XMP\0"s + XmpPacket(R"(xmpDM:album="A")"))});
    // The album is the packet's only value, so removing it must take the whole private frame along
    // and leave the title.
    const ByteVector emptied =
        Edited(packed, kId3, [](const Properties& values) { values.Remove(Property::Album.name); });
    EXPECT_FALSE(Includes(emptied, Raw("PRIV")));
    EXPECT_TRUE(Holds(Extract(emptied, kId3), {{"Title", "Old"}, {"Album", kAbsent}}));
}

TEST(Id3v2, ThePacketFollowsTheFrames) {
    ExpectPacketFollowsTags(
        Mp3(3, {Frame23("TPE1", "\0Old"sv), Frame23("TALB", "\0Own"sv), Frame23("PRIV", "XMP\0"s + kPacketBesideTags)}),
        kId3);
}

TEST(Id3v2, WritesEveryPictureThatHasAnImage) {
    const Extracted values = Extract(kAudio, kId3);
    // A type without an image makes no frame.
    values.Set(Property::CoverArtBackMimeType[0], u"image/png");
    // This image has data but no type, so it is left out, and its access state says so below.
    StorePicture(values, kFrontCover, 0, u"", Raw("no type"), u"");
    StorePicture(values, kOtherCover, 0, u"j", Hex("FF FB"), u"d");
    values.Set(Property::CoverArtOtherID[0], 8);

    ByteVector file = kAudio;
    EXPECT_EQ(Write(file, values, kId3), S_OK);
    EXPECT_EQ(values.AccessState(Property::CoverArtFrontImage[0]), kAccessUnhandled);
    EXPECT_EQ(values.AccessState(Property::CoverArtOtherImage[0]), kAccessHandled);
    // Byte 5 of the file is the tag's flag byte. In version 2.3 unsynchronisation applies to the
    // whole tag, so FF FB inside the picture turns into FF 00 FB.
    EXPECT_EQ(file[5], 0x80);
    EXPECT_TRUE(Includes(file, Hex("FF 00 FB")));
    // Ignoring cover art must not remove it: the stored frame stays as it is.
    EXPECT_EQ(Rewritten(file, With(Option::IgnoreCoverArt)), file);
    EXPECT_EQ(Rewritten(file, With(Option::DisableID3v2UnsyncOnWrite)), Join({Padded(3, {Frame23("APIC",
                                                                                                 "\3j\0\x08"
                                                                                                 "d\0\xFF\xFB"sv)}),
                                                                              kAudio}));
}

// Readers that undo a version 2.3 tag's unsynchronisation frame by frame lose their place behind the first frame that
// it changed, so such frames go last; without unsynchronisation the order stays.
TEST(Id3v2, WritesTheFramesThatUnsynchronisationChangesLast) {
    const ByteVector artist = Frame23("TPE1",
                                      "\1\xFF\xFE"
                                      "A\0"sv);  // UTF-16 begins with FF FE, which the tag escapes
    const ByteVector album = Frame23("TALB", "\0Album"sv);
    const auto newTitle = [](const Properties& values) { values.Set(Property::Title, u"New"); };
    // Gives the position of the first match, or the file's size if there is none.
    const auto offset = [](const ByteVector& file, std::string_view id) {
        const Bytes wanted = AsBytes(id);
        return std::search(file.begin(), file.end(), wanted.begin(), wanted.end()) - file.begin();
    };
    for (const bool unsynchronise : {true, false}) {
        SCOPED_TRACE(unsynchronise);
        const How how = unsynchronise ? kId3 : With(Option::DisableID3v2UnsyncOnWrite);
        const ByteVector file = Edited(Mp3(3, {kTitle, artist, album}), how, newTitle);
        EXPECT_EQ(file[5], unsynchronise ? 0x80 : 0);
        // TPE1 stands before TALB in the source file. Only with unsynchronisation may the two
        // change places, because TPE1 alone contains bytes to be escaped.
        EXPECT_EQ(offset(file, "TALB") < offset(file, "TPE1"), unsynchronise);
        EXPECT_TRUE(Holds(Extract(file, kId3), {{"Title", "New"}, {"Creator", "A"}, {"Album", "Album"}}));
    }
}

TEST(Id3v2, MovesAnEndTagToTheStart) {
    const ByteVector tempo = Frame24("TBPM", "\000120"sv);
    // The flag 0x10 stands for a footer, by which a tag at the end can be found from behind.
    const ByteVector endTag = Id3Tag(4, {Frame24("TIT2", "\0End"sv), tempo}, 0x10);
    const ByteVector version1 = Join({Raw("TAG"), ByteVector(125)});
    const ByteVector moved = Padded(4, {Frame24("TIT2", "\0End"sv), tempo});
    // The moved tag keeps version and frames but loses its footer flag, and the ID3v1 tag stays
    // last in the file.
    EXPECT_EQ(Rewritten(Join({kAudio, endTag, version1}), kId3), Join({moved, kAudio, version1}));
    EXPECT_EQ(Rewritten(endTag, kId3), moved);

    const ByteVector both = Join({Mp3(3, {kTitle}), endTag});
    // Both tags have a title, and the one at the start wins; the tempo is carried over. A Frame24
    // result can stand in a version 2.3 tag here, since a size below 128 and an empty flag word
    // have the same bytes in both versions.
    EXPECT_EQ(Rewritten(both, kId3), Join({Padded(3, {kTitle, tempo}), kAudio}));
    ExpectSafeWrite(both, Extract(both, kId3), kId3);

    // A version 2.2 tag has no place for a private frame, which stays in the end tag.
    const ByteVector owned = Join({Mp3(2, {Frame22("TT2", "\0Old"sv)}), Id3Tag(4, {Frame24("PRIV", "o\0x"sv)}, 0x10)});
    // Merging only a part would still leave two tags, so nothing in the file changes.
    EXPECT_EQ(Rewritten(owned, kId3), owned);
}

TEST(Id3v2, AWriteLeavesOneTag) {
    const auto setTitle = [](const Properties& values) { values.Set(Property::Title, u"New"); };
    const ByteVector newTitle = Frame23("TIT2", "\3New\0"sv);
    const ByteVector unknown4 = Frame24("TXXX", "\0a\0b"sv, 0x0080);
    const ByteVector album = Frame23("TALB", "\0Old"sv);
    ByteVector grownArea = Join({album, newTitle});
    grownArea.resize(1014);
    // In the first row 14 bytes of title and a bare ten-byte header make 24 bytes of space. The
    // new title takes 15 and leaves nine zeros, so the tag keeps its size. In the last row the
    // frames grow to the full 1014 bytes and the three stray bytes come behind them, still counted
    // in the tag's size.
    const std::pair<ByteVector, ByteVector> cases[] = {
        // A frame of flags that no version defines is carried as it is, or left out when it holds nothing.
        {Mp3(3, {kTitle, Frame23("TXXX", "", 0x0014)}), Join({Id3Tag(3, {newTitle, ByteVector(9)}), kAudio})},
        {Mp3(4, {unknown4, Frame24("TIT2", "\0Old"sv)}),
         Join({Padded(4, {unknown4, Frame24("TIT2", "\0New\0"sv)}), kAudio})},
        // What follows a frame that runs past the tag stays under the new one.
        {Mp3(3, {album, Raw("bad")}), Join({Id3Tag(3, {grownArea, Raw("bad")}), kAudio})},
    };
    for (const auto& [file, expected] : cases) {
        const ByteVector edited = Edited(file, kId3, setTitle);
        // A pair holds two vectors, so the number printed here is twice the index of the row.
        EXPECT_EQ(edited, expected) << &file - &cases[0].first;
        EXPECT_TRUE(Holds(Extract(edited, kId3), {{"Title", "New"}}));
    }

    // A tag that cannot be read at all is left as it is, and so is the file.
    ByteVector unreadable = Mp3(3, {kTitle}, 0x08);
    // Extraction fails on this tag, but its set of values can still be filled and handed to the
    // write, which must report the damage and change nothing.
    const Extracted values = Extract(unreadable, kId3);
    setTitle(values);
    EXPECT_EQ(Write(unreadable, values, kId3), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
    EXPECT_EQ(unreadable, Mp3(3, {kTitle}, 0x08));
}

// Tags that follow each other directly read and write as one, the first one's frames winning over frames of their
// own kind, and the others taking the first one's version (the sort orders of version 2.4 keep their ids in 2.3). A
// damaged one stays, with those behind it, and so does one with a frame that the first one's version has no place for;
// their values go into the first all the same.
TEST(Id3v2, FoldsTheTagsThatFollowTheFirstDirectly) {
    const ByteVector first = Id3Tag(3, {kTitle});
    const ByteVector first4 = Id3Tag(4, {Frame24("TIT2", "\0Old"sv)});
    const ByteVector second = Id3Tag(3, {Frame23("TIT2", "\0Two"sv), Frame23("TPE1", "\0Two"sv)});
    const ByteVector third = Id3Tag(4, {Frame24("TPE1", "\0Three"sv), Frame24("TALB", "\0Three"sv)}, 0x10);
    // Three stray bytes behind the album make this tag damaged, though its album can still be
    // read.
    const ByteVector damaged = Id3Tag(3, {Frame23("TALB", "\0Two"sv), Raw("bad")});
    // UTF-16 would have to be unsynchronised in a version 2.3 tag.
    const ByteVector version2 = Id3Tag(2, {Frame22("TAL", "\0Two"sv), Frame22("TP1",
                                                                              "\1\xFF\xFE"
                                                                              "A\0\0\0"sv)});
    // XYZ has no counterpart in version 2.3, which keeps the whole tag from being folded.
    const ByteVector unknown2 = Id3Tag(2, {Frame22("TAL", "\0Two"sv), Frame22("XYZ", "zz")});
    // In version 2.3 this one date needs three frames: year 1991, day and month 0605, time 0708.
    // Of the original release date only the year 1990 has a place.
    const ByteVector dated4 = Id3Tag(4, {Frame24("TDRC", "\0001991-05-06T07:08"sv), Frame24("TDOR", "\0001990-01-02"sv),
                                         Frame24("TSOP", "\0x"sv), Frame24("TIPL", "\0a\0b"sv)});
    // The way back joins year 1999 and 2709 into 1999-09-27, and gives XSOP and IPLS their version
    // 2.4 ids.
    const ByteVector dated3 = Id3Tag(3, {Frame23("TYER", "\0001999"sv), Frame23("TDAT", "\0002709"sv),
                                         Frame23("XSOP", "\0x"sv), Frame23("IPLS", "\0a\0b"sv)});
    const ByteVector newTitle = Frame23("TIT2", "\3New\0"sv);
    // The space of the tags that were folded, or the next size up.
    const auto spaced = [](uint8_t version, std::initializer_list<Bytes> frames, size_t size) {
        ByteVector area = Join(frames);
        // The size given is that of the whole tag, so its ten-byte header is taken off.
        area.resize(size - 10);
        return Id3Tag(version, {area});
    };
    // Of the second tag's frames, the text "a" and the English comment "x" are of a kind found
    // here and are dropped. The others differ in description, language, owner or address, and are
    // added behind in their own order.
    const ByteVector firstUser =
        Id3Tag(3, {kTitle, Frame23("TXXX", "\0a\0one"sv), Frame23("COMM", "\0engx\0one"sv), Frame23("POPM", "a\0\1"sv),
                   Frame23("WOAR", "http://a/"), Frame23("USLT", "\0eng\0one"sv)});
    const ByteVector secondUser =
        Id3Tag(3, {Frame23("TXXX", "\0a\0two"sv), Frame23("TXXX", "\0b\0two"sv), Frame23("COMM", "\0deux\0two"sv),
                   Frame23("COMM", "\0engx\0two"sv), Frame23("POPM", "b\0\2"sv), Frame23("WOAR", "http://b/"),
                   Frame23("USLT", "\0engy\0two"sv)});
    // A tag holds one picture of a description: covers are numbered over the folded tags.
    const ByteVector cover = Frame23("APIC", "\0a\0\3x\0AA"sv);
    const ByteVector coverOfOtherDescription = Frame23("APIC", "\0b\0\3y\0BB"sv);
    const ByteVector firstCover = Id3Tag(3, {kTitle, cover});
    const ByteVector secondCover = Id3Tag(3, {coverOfOtherDescription});
    // The picture type differs from that of the first cover but the description is the same, so
    // this picture counts as the same one and yields no back cover.
    const ByteVector sameDescription = Id3Tag(3, {Frame23("APIC", "\0b\0\4x\0BB"sv)});
    // Sort orders that taggers once wrote as XSO* in version 2.3 tags are the TSO* of version 2.4.
    const ByteVector formerSortOrder = Id3Tag(3, {kTitle, Frame23("XSOP", "\0x"sv)});
    const ByteVector sortOrder4 = Id3Tag(4, {Frame24("TSOP", "\0y"sv), Frame24("TSOA", "\0z"sv)});
    const size_t space = first.size() + second.size() + third.size();
    // Each row has the file, the values read before any edit, and the exact file after setting the
    // title to "New".
    const struct {
        ByteVector file;
        Facts facts;
        ByteVector edited;
    } cases[] = {
        {Join({first, second, third, kAudio}),
         {{"Title", "Old"}, {"Creator", "Two"}, {"Album", "Three"}},
         Join({spaced(3, {newTitle, Frame23("TPE1", "\0Two"sv), Frame23("TALB", "\0Three"sv)}, space), kAudio})},
        {Join({first4, second, kAudio}),
         {{"Title", "Old"}, {"Creator", "Two"}},
         Join({spaced(4, {Frame24("TIT2", "\0New\0"sv), Frame24("TPE1", "\0Two"sv)}, first4.size() + second.size()),
               kAudio})},
        {Join({firstUser, secondUser, kAudio}),
         {{"Title", "Old"}, {"Comment", "one"}, {"Rating", "1"}},
         Join({spaced(3,
                      {newTitle, Frame23("TXXX", "\0a\0one"sv), Frame23("COMM", "\0engx\0one"sv),
                       Frame23("POPM", "a\0\1"sv), Frame23("WOAR", "http://a/"), Frame23("USLT", "\0eng\0one"sv),
                       Frame23("TXXX", "\0b\0two"sv), Frame23("COMM", "\0deux\0two"sv), Frame23("POPM", "b\0\2"sv),
                       Frame23("WOAR", "http://b/"), Frame23("USLT", "\0engy\0two"sv)},
                      firstUser.size() + secondUser.size()),
               kAudio})},
        {Join({first, damaged, kAudio}),
         {{"Title", "Old"}, {"Album", "Two"}},
         Join({Padded(3, {newTitle, Frame23("TALB", "\3Two\0"sv)}), damaged, kAudio})},
        {Join({first, version2, kAudio}),
         {{"Title", "Old"}, {"Album", "Two"}, {"Creator", "A"}},
         Join({spaced(3, {newTitle, Frame23("TALB", "\0Two"sv), Frame23("TPE1", "\3A\0"sv)},
                      first.size() + version2.size()),
               kAudio})},
        {Join({first, unknown2, kAudio}),
         {{"Title", "Old"}, {"Album", "Two"}},
         Join({Padded(3, {newTitle, Frame23("TALB", "\3Two\0"sv)}), unknown2, kAudio})},
        {Join({first, dated4, kAudio}),
         {{"Title", "Old"}, {"ProductionYear", "1991"}},
         Join({Padded(3, {newTitle, Frame23("TYER", "\0031991\0"sv), Frame23("TDAT", "\0030605\0"sv),
                          Frame23("TIME", "\0030708\0"sv), Frame23("TORY", "\0031990\0"sv), Frame23("TSOP", "\0x"sv),
                          Frame23("IPLS", "\0a\0b"sv)}),
               kAudio})},
        {Join({first4, dated3, kAudio}),
         {{"Title", "Old"}, {"ProductionYear", "1999"}},
         Join({spaced(4,
                      {Frame24("TIT2", "\0New\0"sv), Frame24("TDRC", "\0001999-09-27\0"sv), Frame24("TSOP", "\0x"sv),
                       Frame24("TIPL", "\0a\0b"sv)},
                      first4.size() + dated3.size()),
               kAudio})},
        {Join({firstCover, secondCover, kAudio}),
         {{"CoverArtFrontCount", "2"}, {"CoverArtFrontMimeType.0", "a"}, {"CoverArtFrontMimeType.1", "b"}},
         Join({spaced(3, {newTitle, cover, coverOfOtherDescription}, firstCover.size() + secondCover.size()), kAudio})},
        {Join({firstCover, sameDescription, kAudio}),
         {{"CoverArtFrontCount", "1"}, {"CoverArtBackCount", kAbsent}},
         Join({spaced(3, {newTitle, cover}, firstCover.size() + sameDescription.size()), kAudio})},
        {Join({formerSortOrder, sortOrder4, kAudio}),
         {{"Title", "Old"}},
         Join({spaced(3, {newTitle, Frame23("XSOP", "\0x"sv), Frame23("TSOA", "\0z"sv)},
                      formerSortOrder.size() + sortOrder4.size()),
               kAudio})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Folding already applies when reading, so the values of all the tags must show before
        // anything is written.
        EXPECT_TRUE(Holds(Extract(c.file, kId3), c.facts));
        const ByteVector edited =
            Edited(c.file, kId3, [](const Properties& values) { values.Set(Property::Title, u"New"); });
        // Frames of folded tags come over with their stored bytes. Where a tag has to stay, its
        // album appears as a newly built frame, "\3Two\0", in the first tag. The split date needs
        // 115 bytes, header included, against the 108 of the two old tags, so that row grows to
        // the padded size.
        EXPECT_EQ(edited, c.edited);
        Facts after = c.facts;
        after["Title"] = "New";
        EXPECT_TRUE(Holds(Extract(edited, kId3), after));
    }
    const Extracted grown = Extract(cases[0].file, kId3);
    // At 200 letters the title alone exceeds the space of all three tags, so the write has to move
    // the audio.
    grown.Set(Property::Title, std::u16string(200, u'x'));
    ExpectSafeWrite(cases[0].file, grown, kId3);
}

TEST(Id3v2, KeepsTheAudioThatATooLargeTagSizeTakesIn) {
    // The first four bytes are the header of an MPEG audio frame, by which this piece can be told
    // from padding or junk.
    const ByteVector inside = Join({Hex("FFFB9064"), ByteVector(200, 0x55)});
    const ByteVector escapedTitle = Hex("54495432 00000003 0000 00 FF00E0");
    const auto title = [](std::u16string_view text) {
        return [text](const Properties& values) { values.Set(Property::Title, text); };
    };
    const ByteVector newTitle = Frame23("TIT2", "\3New\0"sv);
    const ByteVector longTitle = Frame23("TIT2", "\3A title too long for the space\0"sv);
    // Both titles take 14 bytes as stored, which leaves 16 of padding before the audio.
    const ByteVector tags[] = {Id3Tag(3, {kTitle, ByteVector(16), inside}),
                               Id3Tag(3, {escapedTitle, ByteVector(16), inside}, 0x80)};
    // The 14 bytes of the title and the 16 of padding: the space that is really the tag's own.
    const size_t used = 30;
    for (const ByteVector& before : {ByteVector(), ByteVector(300, 1)}) {
        for (const ByteVector& tag : tags) {
            const ByteVector file = Join({before, tag, kAudio});
            const ByteVector fitting = Edited(file, kId3, title(u"New"));
            // The new size ends before the audio that the old one took in, so that audio now lies
            // outside the tag. The new title takes 15 of the 30 bytes and zeros fill the rest.
            EXPECT_EQ(fitting,
                      Join({before, Id3Tag(3, {newTitle, ByteVector(used - newTitle.size())}), inside, kAudio}));
            EXPECT_EQ(Rewritten(fitting, kId3), fitting);

            // This title frame takes 42 bytes, more than the 30 there are, so the tag grows, and
            // the audio it had claimed must follow it unchanged.
            const ByteVector grown = Edited(file, kId3, title(u"A title too long for the space"));
            EXPECT_EQ(grown, Join({before, Padded(3, {longTitle}), inside, kAudio}));
            // A tag whose size has been put right must not change again on the next write.
            EXPECT_EQ(Rewritten(grown, kId3), grown);
        }
    }
}

TEST(Id3v2, LeavesUnderTheTagWhatItsSizeTakesInThatIsNoAudio) {
    // Readers skip all that the size claims: what is no audio must stay claimed, or it would come between the tag and
    // the audio.
    const ByteVector junk = Join({Raw("\2GTSSE"), ByteVector(40, 0x55)});
    const ByteVector newTitle = Frame23("TIT2", "\3New\0"sv);
    const ByteVector longTitle = Frame23("TIT2", "\3A title too long for the space\0"sv);
    const size_t used = 30;
    const ByteVector file = Join({Id3Tag(3, {kTitle, ByteVector(16), junk}), kAudio});
    ByteVector grownArea = longTitle;
    grownArea.resize(1014);
    // In both rows the junk stays last inside the tag, once behind the old space and once behind
    // the enlarged one.
    const std::pair<std::u16string_view, ByteVector> cases[] = {
        {u"New", Join({Id3Tag(3, {newTitle, ByteVector(used - newTitle.size()), junk}), kAudio})},
        {u"A title too long for the space", Join({Id3Tag(3, {grownArea, junk}), kAudio})},
    };
    for (const auto& [title, expected] : cases) {
        const ByteVector edited =
            Edited(file, kId3, [text = title](const Properties& values) { values.Set(Property::Title, text); });
        EXPECT_EQ(edited, expected);
        EXPECT_EQ(Rewritten(edited, kId3), edited);
    }
    const auto stream = MakeRef<TestStream>(file);
    // Writing no values would normally remove the tag. Here a tag of zeros remains, since
    // something has to go on claiming the junk.
    EXPECT_EQ(Write(*stream, Extract(kAudio, kId3), kId3), S_OK);
    EXPECT_EQ(stream->Contents(), Join({Id3Tag(3, {ByteVector(used), junk}), kAudio}));
}

TEST(Id3v2, AFrameTooLongForItsSizeFieldFailsTheWrite) {
    const ByteVector original = Mp3(2, {Frame22("TT2", "\0Old"sv)});
    const Extracted values = Extract(original, kId3);
    // A version 2.2 frame has a three-byte size, at most 16 MiB less one byte. The image alone is
    // over that by one, before type and description are counted.
    StorePicture(values, kFrontCover, 0, u"image/png", ByteVector(16 * MiB), u"");
    ByteVector file = original;
    EXPECT_EQ(Write(file, values, kId3), E_FAIL);
    // The failure must come before the first byte of the file is changed.
    EXPECT_EQ(file, original);
}

// Of an MP3 file's two tags, readers take the ID3v2 tag first, so it changes last: a write killed between the two
// leaves it whole, old or new.
TEST(Id3v2, ChangesAfterTheId3v1TagOfTheFile) {
    // Three bytes of mark, three of title, 121 zeros and the genre make 128.
    const ByteVector v1 = ByteWriter().Text("TAG").Text("Old").Zeros(121).U8(255).Take();
    // The 300 zeros are padding, so the new title fits in place and the write needs no copy of the
    // audio.
    const ByteVector v2 = Id3Tag(3, {Frame23("TIT2", "\0Old"sv), ByteVector(300)});
    const ByteVector file = Join({v2, kAudio, v1});
    // No factory is named here, unlike in kId3, because one write has to change both tags.
    const How handler{.mimeType = u"audio/mpeg"};
    const Extracted values = Extract(file, handler);
    values.Set(Property::Title, u"New");
    const auto stream = MakeRef<TestStream>(file);
    ASSERT_EQ(Write(*stream, values, handler), S_OK);
    EXPECT_TRUE(Holds(Extract(stream->Contents(), {.factory = CreateMetaDataFactoryID3v11, .mimeType = u"audio/mpeg"}),
                      {{"Title", "New"}}));
    EXPECT_TRUE(Holds(Extract(stream->Contents(), kId3), {{"Title", "New"}}));
    // Two writes, each in place, and then the sync: "wP+N wP+N s ".
    std::istringstream calls(stream->journal);
    char first = 0, second = 0, sync = 0, plus = 0;
    uint64_t firstAt = 0, secondAt = 0, length = 0;
    calls >> first >> firstAt >> plus >> length >> second >> secondAt >> plus >> length >> sync;
    EXPECT_EQ(std::string({first, second, sync}), "wws") << stream->journal;
    // The first write falls into the last 128 bytes, where the ID3v1 tag is, and the second into
    // the ID3v2 tag at the start.
    EXPECT_GE(firstAt, file.size() - v1.size()) << stream->journal;
    EXPECT_LT(secondAt, v2.size()) << stream->journal;

    // A disk that fails for good once the ID3v1 tag has changed says so: the ID3v2 tag is as it was.
    bool told = false;
    // The successful write above counted its stream calls. Each run fails from one of them
    // onwards, so every point at which the disk could give out is tried once.
    for (size_t call = 1; call <= stream->calls; ++call) {
        const auto failing = MakeRef<TestStream>(file);
        failing->failingCall = call;
        failing->keepsFailing = true;
        const HRESULT result = Write(*failing, values, handler);
        const ByteVector now = failing->Contents();
        // True when the ID3v2 tag still has its old bytes while the ID3v1 tag has not. The special
        // result is expected in just this state, and in no other.
        const bool onlyId3v1 = std::ranges::equal(Slice(now, 0, v2.size()), v2) &&
                               !std::ranges::equal(Slice(now, now.size() - v1.size(), v1.size()), v1);
        EXPECT_EQ(result == KV_E_LATER_TAGS_CHANGED, onlyId3v1) << call;
        told |= onlyId3v1;
    }
    // Without this the loop would also pass if no failing call ever fell between the two writes.
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace KvMetaData

#include "audio/TagTesting.h"
#include "audio/riff/Chunks.h"
#include "containers/Factories.h"
#include "mp4container/Movies.h"
#include "platform/SystemError.h"

namespace KvMetaData::Testing {
namespace {

using Riff::kChunkHeaderSize, Mp4::Movies::AviFile, Mp4::Movies::Chunk, Mp4::Movies::LittleWords, Mp4::Movies::Pieces,
    Mp4::Movies::Zeros;

const How kAvi{.factory = CreateMetaDataFactoryAviTags, .mimeType = u"video/avi"};

ByteVector Text(std::string_view id, std::string_view text) {
    return Chunk(id, {Raw(text), Zeros(1)});
}

ByteVector Info(Pieces texts) {
    return Chunk("LISTINFO", texts);
}

ByteVector Junk(size_t size) {
    return Chunk("JUNK", {Zeros(size)});
}

ByteVector Display(std::string_view title) {
    return Chunk("DISP", {LittleWords({1}), Raw(title), Zeros(1)});
}

ByteVector Avi(Pieces chunks) {
    return AviFile({}, chunks);
}

/// The frames and their index, which no write may move.
const ByteVector kMovie =
    Join({Chunk("LISTmovi", {Chunk("00dc", {Noise(40)})}), Chunk("idx1", {Raw("00dc"), LittleWords({0x10, 4, 40})})});

/// The frames of a second form, as an OpenDML file has behind the first.
const ByteVector kMoreFrames = Chunk("LISTmovi", {Chunk("00dc", {Noise(40, 2)})});
const ByteVector kMoreMovie = Chunk("RIFFAVIX", {kMoreFrames});

size_t MovieAt(Bytes file) {
    return AsText(file).find(AsText(kMovie));
}

/// Whether the chunks in front of the movie lead to it, as they do for a player.
bool LeadsTo(Bytes file, uint64_t movie) {
    uint64_t at = Riff::kFormHeaderSize;
    while (at < movie) {
        const uint32_t size = LoadLe<uint32_t>(file, at + sizeof(FourCC));
        at += kChunkHeaderSize + size + size % 2;
    }
    return at == movie;
}

TEST(AviTags, ReadsTheInfoListTheDisplayedTitleAndThePacket) {
    const ByteVector packet =
        Chunk("_PMX", {Raw(XmpPacket(R"(xmpDM:album="Packet" xmpDM:genre="Other" xmp:Rating="3")"))});
    const std::pair<ByteVector, Facts> cases[] = {
        {Avi({Info({Text("INAM", "Old"), Text("IART", "Ann"), Text("ICMT", "Note"), Text("IGNR", "Jazz"),
                    Text("IPRD", "Album"), Text("ISFT", "Lavf")}),
              kMovie}),
         {{"Title", "Old"}, {"Creator", "Ann"}, {"Comment", "Note"}, {"Genre", "Jazz"}, {"Album", kAbsent}}},
        {Avi({kMovie, packet, Info({Text("IGNR", "Jazz")})}),
         {{"Genre", "Jazz"}, {"Album", "Packet"}, {"Rating", "3"}}},
        {Avi({Info({Text("INAM", "Old")}), kMovie, Display("Shown")}), {{"Title", "Shown"}}},
        {Avi({Info({Text("INAM", "L\xC3\xA5ng"), Text("IART", "Z\xF6")}), kMovie}),
         {{"Title", "Lång"}, {"Creator", "Zö"}}},
        {Join({Avi({kMovie}), Chunk("RIFFAVIX", {Info({Text("INAM", "Later")})})}), {{"Title", "Later"}}},
        {Join({Avi({Info({Chunk("LISTINFO", {Text("INAM", "Inner")})}), kMovie}), Raw("RIFF")}), {{"Title", kAbsent}}},
    };
    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(&file - &cases[0].first);
        EXPECT_TRUE(Holds(Extract(file, kAvi), expected));
    }
    EXPECT_EQ(Extract(Chunk("RIFFWAVE", {Info({Text("INAM", "Old")})}), kAvi).result, E_FAIL);
}

TEST(AviTags, WritesWhereTheOldChunkWasOrAtTheEndAndNeverMovesTheMovie) {
    const std::u16string longTitle(300, u'T');
    const std::string longText(300, 'T');
    const struct {
        ByteVector file;
        std::u16string title;
        ByteVector written;
    } cases[] = {
        // into the JUNK behind the list
        {Avi({Info({Text("ISFT", "Lavf"), Text("INAM", "Old")}), Junk(100), kMovie}), u"A longer title",
         Avi({Info({Text("ISFT", "Lavf"), Text("INAM", "A longer title")}), Junk(88), kMovie})},
        // a list with no room behind it turns into JUNK
        {Avi({Info({Text("INAM", "Old")}), kMovie}), longTitle,
         Avi({Junk(16), kMovie, Info({Text("INAM", longText)})})},
        {Avi({kMovie}), u"New", Avi({kMovie, Info({Text("INAM", "New")})})},
        // a chunk that shrinks by less than a JUNK chunk takes the rest itself
        {Avi({Info({Text("INAM", "Old")}), kMovie, Display("Shown")}), u"New",
         Avi({Info({Text("INAM", "New")}), kMovie, Chunk("DISP", {LittleWords({1}), Raw("New"), Zeros(3)})})},
        // a removed title takes its entry with it, and a list left empty
        {Avi({Info({Text("ISFT", "Lavf"), Text("INAM", "Old")}), Junk(100), kMovie}), u"",
         Avi({Info({Text("ISFT", "Lavf")}), Chunk("JUNK", {Zeros(4), Junk(100)}), kMovie})},
        {Avi({Info({Text("INAM", "Old")}), kMovie, Display("Shown")}), u"", Avi({Junk(16), kMovie, Junk(10)})},
        // behind the index the INFO list comes first
        {Avi({Info({Text("INAM", "Old")}), kMovie, Display("Shown")}), longTitle,
         Avi({Junk(16), kMovie, Info({Text("INAM", longText)}), Display(longText)})},
        {Avi({kMovie, Junk(4), Chunk("_PMX", {Raw(R"(<x:xmpmeta/>)")})}), u"New",
         Avi({kMovie, Info({Text("INAM", "New")}), Chunk("_PMX", {Raw(R"(<x:xmpmeta/>)")})})},
        {Avi({kMovie, Junk(24)}), u"New", Avi({kMovie, Info({Text("INAM", "New")}), Junk(0)})},
        {Join({Avi({Info({Text("INAM", "Old")}), Junk(40), kMovie}), kMoreMovie}), u"Newer title",
         Join({Avi({Info({Text("INAM", "Newer title")}), Junk(32), kMovie}), kMoreMovie})},
        // the packet of an OpenDML file at the end of its last form, and room for a new list in the first
        {Join({Avi({Junk(40), kMovie}), Chunk("RIFFAVIX", {kMoreFrames, Chunk("_PMX", {Raw(R"(<x:xmpmeta/>)")})})}),
         u"New",
         Join({Avi({Info({Text("INAM", "New")}), Junk(16), kMovie}),
               Chunk("RIFFAVIX", {kMoreFrames, Chunk("_PMX", {Raw(R"(<x:xmpmeta/>)")})})})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const Extracted values = Extract(row.file, kAvi);
        values.Set(Property::Title, row.title);
        if (row.title.empty()) values.Remove(Property::Title);
        ByteVector file = row.file;
        ASSERT_EQ(Write(file, values, kAvi), S_OK);
        EXPECT_EQ(file, row.written);
        EXPECT_EQ(MovieAt(file), MovieAt(row.file));
        EXPECT_EQ(Write(file, Extract(file, kAvi), kAvi), S_FALSE);
        if (file.size() > row.file.size()) ExpectSafeWrite(row.file, values, kAvi);
    }
}

// Players look for an INFO list at the end of the file only right behind the index.
TEST(AviTags, TagsBehindTheIndexFollowItAtOnceTheInfoListFirst) {
    const ByteVector packet = Chunk("_PMX", {Raw(XmpPacket(R"(xmp:Rating="3")"))});
    const ByteVector files[] = {
        Avi({kMovie}),
        Avi({kMovie, Junk(24)}),
        Avi({kMovie, packet, Junk(6)}),
        Avi({kMovie, Junk(8), Info({Text("INAM", "Old")}), packet}),
    };
    for (const ByteVector& file : files) {
        SCOPED_TRACE(&file - files);
        ByteVector edited = file;
        for (const size_t length : {5, 300}) {
            const std::u16string title(length, u'T');
            edited = Edited(edited, kAvi, [&](const Properties& values) {
                values.Set(Property::Title, title);
                values.Set(Property::Creator, u"Ann");
            });
            ASSERT_EQ(MovieAt(edited), MovieAt(file));
            const size_t behind = MovieAt(edited) + kMovie.size();
            EXPECT_TRUE(HasAt(edited, behind, "LIST") && HasAt(edited, behind + kChunkHeaderSize, "INFO"));
            const bool hasPacket = Includes(file, packet);
            EXPECT_TRUE(Holds(Extract(edited, kAvi),
                              {{"Title", ToUtf8(title)}, {"Creator", "Ann"}, {"Rating", hasPacket ? "3" : kAbsent}}));
        }
    }
}

TEST(AviTags, KeepsThePacketInStepWithTheInfoList) {
    const ByteVector beside =
        Avi({Info({Text("IART", "Old")}), Junk(100), kMovie, Chunk("_PMX", {Raw(kPacketBesideTags)})});
    const ByteVector newCreator =
        Edited(beside, kAvi, [](const Properties& values) { values.Set(Property::Creator, u"New"); });
    EXPECT_FALSE(Includes(newCreator, Raw("Old")));
    EXPECT_TRUE(Holds(Extract(newCreator, kAvi), {{"Creator", "New"}, {"Album", "Packet"}}));

    // A packet that is new takes the room that the list leaves.
    const ByteVector file = Avi({Info({Text("INAM", "Old")}), Junk(1000), kMovie});
    const ByteVector edited = Edited(file, kAvi, [](const Properties& values) {
        values.Set(Property::HeadwordList, u"sea;boat");
        values.Set(Property::Album, u"Own");
    });
    EXPECT_EQ(edited.size(), file.size());
    EXPECT_EQ(MovieAt(edited), MovieAt(file));
    EXPECT_TRUE(Holds(Extract(edited, kAvi), {{"Title", "Old"}, {"HeadwordList", "sea;boat"}, {"Album", "Own"}}));
}

// A call that fails leaves the file as it was; a disk that is gone is named as the reason.
TEST(AviTags, AFailingCallFailsTheWriteWithTheStreamsAnswer) {
    const ByteVector file = Avi({Info({Text("INAM", "Old")}), Junk(20), kMovie, Display("Shown")});
    const Extracted values = Extract(file, kAvi);
    values.Set(Property::Title, std::u16string(100, u'T'));
    values.Set(Property::HeadwordList, u"sea;boat");
    const auto sound = MakeRef<TestStream>(file);
    ASSERT_EQ(Write(*sound, values, kAvi), S_OK);
    for (size_t call = 2; call <= sound->calls; ++call) {  // the first rewinds, and says so
        const auto once = MakeRef<TestStream>(file);
        once->failingCall = call;
        EXPECT_TRUE(FAILED(Write(*once, values, kAvi))) << call;
        EXPECT_TRUE(once->IsAsItWas()) << call;
        const auto gone = MakeRef<TestStream>(file);
        gone->failingCall = call;
        gone->keepsFailing = true;
        EXPECT_EQ(Write(*gone, values, kAvi), E_ABORT) << call;
    }
}

TEST(AviTags, RefusesWhatWouldMoveOrFollowDataThatIsNotWhole) {
    const ByteVector whole = Avi({Info({Text("INAM", "Old")}), kMovie});
    const std::pair<ByteVector, HRESULT> cases[] = {
        {Join({whole, kMoreMovie}), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
        {Join({whole, Raw("stray")}), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
        {ToVector(Slice(whole, 0, whole.size() - 10)), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
        {ToVector(Slice(whole, 0, 10)), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},  // not even the form's header
    };
    for (const auto& [file, result] : cases) {
        SCOPED_TRACE(&file - &cases[0].first);
        const Extracted values = Extract(file, kAvi);
        values.Set(Property::Title, u"A title that does not fit");
        ByteVector written = file;
        EXPECT_EQ(Write(written, values, kAvi), result);
        EXPECT_EQ(written, file);
    }
}

// A file of sound alone is told apart by its MIME type, and its tags are written all the same.
TEST(AviTags, WritesAFileOfSoundAlone) {
    const How sound{.factory = CreateMetaDataFactoryAviTags, .mimeType = u"audio/avi"};
    ByteVector file = Avi({Info({Text("INAM", "Old")}), kMovie});
    const Extracted values = Extract(file, sound);
    EXPECT_TRUE(Holds(values, {{"Title", "Old"}}));
    values.Set(Property::Title, u"New");
    ASSERT_EQ(Write(file, values, sound), S_OK);
    EXPECT_TRUE(Holds(Extract(file, sound), {{"Title", "New"}}));
}

// Every size field that a damaged file may get wrong, set to each kind of wrong value: a write either keeps the movie
// and the forms behind it as they were, or fails and leaves the file so. A chunk that runs past what holds it hides
// where the next one begins, and is always refused.
TEST(AviTags, ADamagedSizeNeverCostsTheMovie) {
    const ByteVector tags = Join({Info({Text("INAM", "Old"), Text("IART", "Ann")}), Junk(100)});
    const struct {
        ByteVector file;
        size_t keptSize;  // from the movie on
    } samples[] = {
        {Avi({tags, kMovie, Chunk("_PMX", {Raw(XmpPacket(R"(xmp:Rating="3")"))})}), kMovie.size()},
        {Join({Avi({tags, kMovie}), kMoreMovie}), kMovie.size() + kMoreMovie.size()},
    };
    for (size_t sample = 0; sample < std::size(samples); ++sample) {
        const ByteVector& file = samples[sample].file;
        const size_t keptSize = samples[sample].keptSize;
        const std::string_view text = AsText(file);
        const auto endOf = [&](size_t sizeField) { return sizeField + 4 + LoadLe<uint32_t>(file, sizeField); };
        const size_t form = endOf(4);
        const struct {
            size_t field;
            size_t holderEnd;
            bool isWalked;  // a chunk of a form, or an entry of the INFO list
        } fields[] = {
            {4, file.size(), true},
            {text.find("hdrl") - 4, form, true},
            {text.find("avih") + 4, endOf(text.find("hdrl") - 4), false},
            {text.find("INFO") - 4, form, true},
            {text.find("INAM") + 4, endOf(text.find("INFO") - 4), true},
            {text.find("JUNK") + 4, form, true},
            {text.find("movi") - 4, form, true},
            {text.find("00dc") + 4, endOf(text.find("movi") - 4), false},
            {text.find("idx1") + 4, form, true},
            {text.find("AVIX") - 4, file.size(), true},
        };
        for (const auto& [field, holderEnd, isWalked] : fields) {
            if (field >= file.size()) continue;  // no second form
            const uint64_t size = LoadLe<uint32_t>(file, field);
            const uint64_t pastItsHolder = holderEnd - (field + 4) + 2;
            for (const uint64_t damaged : {uint64_t(0), size - 1, size + 1, size + 12, pastItsHolder,
                                           file.size() - field, uint64_t(0x7FFFFFF0), uint64_t(UINT32_MAX)}) {
                SCOPED_TRACE(testing::Message() << sample << " at " << field << ": " << damaged);
                ByteVector bad = file;
                StoreLe(MutableBytes(bad).subspan(field, 4), damaged);
                for (const std::u16string& comment : {std::u16string(u"abc"), std::u16string(2000, u'c')}) {
                    const Extracted values = Extract(bad, kAvi);
                    values.Set(Property::Comment, comment);
                    ByteVector written = bad;
                    const HRESULT result = Write(written, values, kAvi);
                    // A form of unknown size runs to the end of the file.
                    const bool isOpen = damaged == UINT32_MAX && HasAt(file, field - 4, "RIFF");
                    if (isWalked && damaged >= pastItsHolder && !isOpen) {
                        EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
                    }
                    const size_t movie = MovieAt(file);
                    EXPECT_TRUE(FAILED(result) ? written == bad
                                               : Equal(Slice(written, movie, keptSize), Slice(bad, movie, keptSize)) &&
                                                     (LeadsTo(written, movie) || !LeadsTo(bad, movie)));
                }
            }
        }
    }
}

}  // namespace
}  // namespace KvMetaData::Testing

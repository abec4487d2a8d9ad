#include "audio/TagTesting.h"
#include "audio/riff/Chunks.h"
#include "containers/Factories.h"
#include "containers/avi/AviTags.h"
#include "mp4container/Movies.h"
#include "platform/SystemError.h"

namespace KvMetaData::Testing {
namespace {

using Riff::kChunkHeaderSize, Mp4::Movies::AviFile, Mp4::Movies::Chunk, Mp4::Movies::LittleWords, Mp4::Movies::Pieces,
    Mp4::Movies::Zeros;

const How kAvi{.factory = CreateMetaDataFactoryAviTags, .mimeType = u"video/avi"};
/// As a file of sound only is typed once its streams are known.
const How kSoundAvi{.factory = CreateMetaDataFactoryAviTags, .mimeType = u"audio/avi"};
constexpr HRESULT kNoRoom = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
constexpr HRESULT kDamaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);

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

ByteVector WithSize(ByteVector file, std::string_view id, uint32_t size) {
    StoreLe(MutableBytes(file).subspan(AsText(file).find(id) + sizeof(FourCC), 4), size);
    return file;
}

/// What a write that puts what it wrote so far on the disk leaves among the writes.
constexpr uint64_t kCommitted = UINT64_MAX;

/// Keeps each write, for the calls to be replayed one by one.
class RecordingStream final : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;

    std::vector<std::pair<uint64_t, ByteVector>> writes;

    HRESULT Commit(DWORD /*flags*/) override {
        writes.emplace_back(kCommitted, ByteVector());
        return S_OK;
    }

private:
    HRESULT WriteAt(uint64_t position, Bytes bytes) override {
        writes.emplace_back(position, ToVector(bytes));
        return CMemoryStream::WriteAt(position, bytes);
    }
};

/// The file after each call, as a stream that changes a file in place makes them: what lies past the old end first,
/// then the old bytes, in the order in which they were written; and so again after each commit, from the file it made.
std::vector<ByteVector> Replayed(Bytes old, const std::vector<std::pair<uint64_t, ByteVector>>& writes) {
    ByteVector file = ToVector(old);
    std::vector<ByteVector> steps;
    for (auto from = writes.begin();; ++from) {
        const auto to = std::find_if(from, writes.end(), [](const auto& write) { return write.first == kCommitted; });
        const uint64_t oldSize = file.size();
        for (auto write = from; write != to; ++write) {
            const auto& [at, bytes] = *write;
            const uint64_t end = at + bytes.size();
            if (end <= oldSize) continue;
            file.resize(std::max<size_t>(file.size(), end));
            const uint64_t start = std::max<uint64_t>(at, oldSize);
            std::ranges::copy(Bytes(bytes).subspan(start - at), file.begin() + ptrdiff_t(start));
        }
        steps.push_back(file);
        for (auto write = from; write != to; ++write) {
            const auto& [at, bytes] = *write;
            if (at >= oldSize) continue;
            std::ranges::copy(Bytes(bytes).first(std::min<size_t>(bytes.size(), oldSize - at)),
                              file.begin() + ptrdiff_t(at));
            steps.push_back(file);
        }
        if (to == writes.end()) return steps;
        from = to;
    }
}

/// The INFO lists that a walk of the form finds, as far as its size says, and in the lists in it.
size_t InfoListsInTheForm(Bytes file) {
    const uint64_t end = std::min<uint64_t>(file.size(), kChunkHeaderSize + LoadLe<uint32_t>(file, sizeof(FourCC)));
    size_t lists = 0;
    for (uint64_t at = Riff::kFormHeaderSize; at + Riff::kFormHeaderSize <= end;) {
        const uint32_t size = LoadLe<uint32_t>(file, at + sizeof(FourCC));
        const bool isList = HasAt(file, at, "LIST");
        lists += isList && HasAt(file, at + kChunkHeaderSize, "INFO");
        const bool isOpened = isList && HasAt(file, at + kChunkHeaderSize, "hdrl");
        at += isOpened ? Riff::kFormHeaderSize : kChunkHeaderSize + uint64_t(size) + size % 2;
    }
    return lists;
}

/// The title as players read it that take the INFO lists in front of the movie, also those in other lists there, and
/// those right behind its index, up to the first other chunk there, whatever the size of the form says. A later title
/// replaces an earlier one.
std::string TitleByTheIndex(Bytes file) {
    std::string title;
    bool isBehindTheIndex = false;
    for (uint64_t at = Riff::kFormHeaderSize; at + kChunkHeaderSize <= file.size();) {
        const uint32_t size = LoadLe<uint32_t>(file, at + sizeof(FourCC));
        const bool isInfo = HasAt(file, at, "LIST") && HasAt(file, at + kChunkHeaderSize, "INFO");
        if (isBehindTheIndex && !isInfo) break;
        const uint64_t end = std::min<uint64_t>(file.size(), at + kChunkHeaderSize + size);
        for (uint64_t entry = at + Riff::kFormHeaderSize; isInfo && entry + kChunkHeaderSize <= end;) {
            const uint32_t length = LoadLe<uint32_t>(file, entry + sizeof(FourCC));
            if (HasAt(file, entry, "INAM")) title = AsText(UntilNul(Slice(file, entry + kChunkHeaderSize, length)));
            entry += kChunkHeaderSize + length + length % 2;
        }
        isBehindTheIndex |= HasAt(file, at, "idx1");
        const bool isOpened = HasAt(file, at, "LIST") && !isInfo && !HasAt(file, at + kChunkHeaderSize, "movi");
        at += isOpened ? Riff::kFormHeaderSize : kChunkHeaderSize + uint64_t(size) + size % 2;
    }
    return title;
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
        // behind a form whose size does not count it
        {Join({Avi({kMovie}), Info({Text("INAM", "Behind")})}), {{"Title", "Behind"}}},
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
        // a list behind the form, which the form then takes in; what grows by less than a chunk header grows by one
        // more
        {Join({Avi({kMovie}), Info({Text("INAM", "Old")})}), u"Older",
         Avi({kMovie, Info({Text("INAM", "Older")}), Junk(0)})},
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
        // an INFO list too short for its last entry, which then stands at the top of the form
        {Avi({Chunk("LISTINFO", {Text("INAM", "Old")}), Text("IART", "Ann"), kMovie}), kDamaged},
        // a chunk of the header list, or of a stream list in it, that runs past its list
        {WithSize(AviFile({Junk(4)}, {Info({Text("INAM", "Old")}), kMovie}), "JUNK", 40), kDamaged},
        {WithSize(AviFile({Chunk("LISTstrl", {Chunk("strh", {Zeros(56)})})}, {kMovie}), "strh", 60), kDamaged},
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

// A kill between any two calls leaves a file in which readers that follow the sizes of the form and those that
// follow the index find the old title or the new one, and the movie as it was; a walk of the form finds whole chunks,
// and a list that moves one list.
TEST(AviTags, EveryCallLeavesTheOldTagsOrTheNew) {
    const std::string longText(300, 'T');
    const ByteVector packet = Chunk("_PMX", {Raw(XmpPacket(R"(xmp:Rating="3")"))});
    const ByteVector header = Chunk("LISThdrl", {Chunk("avih", {Zeros(56)}), Junk(5000)});
    const struct {
        ByteVector file;
        bool moves;  // the list goes from in front of the movie to behind it
    } cases[] = {
        {Avi({Info({Text("INAM", "Old")}), kMovie}), true},  // the list goes behind the index
        // further from the size of the form than the staged stream joins two writes
        {Avi({header, Info({Text("INAM", "Old")}), kMovie}), true},
        // The tags behind the index grow, and by less than a chunk header.
        {Avi({kMovie, Info({Text("INAM", "Old")}), packet}), false},
        {Avi({kMovie, Info({Text("INAM", std::string(296, 'O'))})}), false},
        {Join({Avi({kMovie}), Info({Text("INAM", "Old")})}), false},  // behind a form whose size does not count it
        {Avi({Info({Text("INAM", "Old")}), Junk(8), kMovie, Junk(400)}), false},  // into the room behind the index
        {Avi({Info({Text("INAM", "Old")}), Junk(400), kMovie}), false},           // where it was
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const ByteVector& file = row.file;
        const Extracted values = Extract(file, kAvi);
        const std::u16string oldTitle = values.Get(Property::Title);
        values.Set(Property::Title, FromUtf8(longText));
        const auto recording = MakeRef<RecordingStream>(file);
        CStream stream(recording.Get());
        Avi::CAviTags tags;
        ASSERT_EQ(tags.Parse(stream), S_OK);
        ASSERT_EQ(tags.Write(stream, values), S_OK);
        for (const auto& [at, bytes] : recording->writes) {
            EXPECT_TRUE(at == kCommitted || at + bytes.size() <= MovieAt(file) || at >= MovieAt(file) + kMovie.size());
        }
        const std::vector<ByteVector> steps = Replayed(file, recording->writes);
        EXPECT_EQ(steps.back(), recording->Contents());
        for (const ByteVector& step : steps) {
            SCOPED_TRACE(&step - steps.data());
            const std::string title =
                Extract(step, kAvi).Get(Property::Title) == oldTitle ? ToUtf8(oldTitle) : longText;
            EXPECT_TRUE(Holds(Extract(step, kAvi), {{"Title", title}}));
            EXPECT_TRUE(TitleByTheIndex(step) == ToUtf8(oldTitle) || TitleByTheIndex(step) == longText);
            EXPECT_EQ(MovieAt(step), MovieAt(file));
            if (row.moves) {
                EXPECT_EQ(InfoListsInTheForm(step), 1);
            }
            // The write can be made again from there, also where what it appended lies behind the form.
            const Extracted again = Extract(step, kAvi);
            again.Set(Property::Title, FromUtf8(longText));
            ByteVector redone = step;
            ASSERT_TRUE(SUCCEEDED(Write(redone, again, kAvi)));
            EXPECT_TRUE(Holds(Extract(redone, kAvi), {{"Title", longText}}));
            EXPECT_EQ(TitleByTheIndex(redone), longText);
        }
        EXPECT_EQ(TitleByTheIndex(steps.back()), longText);
    }
}

// Players read no INFO list behind the movie of a file whose streams have indexes of their own, as a camera's.
TEST(AviTags, KeepsTheInfoListInFrontOfTheMovieWhereStreamsHaveTheirOwnIndexes) {
    const auto camera = [](Pieces front, Pieces behind = {}) {
        const ByteVector stream =
            Chunk("LISTstrl", {Chunk("strh", {Raw("vids"), Zeros(52)}), Chunk("indx", {Zeros(24)})});
        return AviFile({stream, Chunk("LISTodml", {Chunk("dmlh", {Zeros(4)})}), Junk(200)},
                       {Join(front), kMovie, Join(behind)});
    };
    const ByteVector file = camera({Info({Text("INAM", "Old"), Text("ISFT", "Camera")}), Junk(60)});
    const struct {
        ByteVector file;
        size_t length;
        HRESULT result;
    } cases[] = {
        {file, 60, S_OK},
        {file, 150, S_OK},  // into the JUNK of the header list
        {file, 300, kNoRoom},
        // as earlier versions wrote it
        {camera({Junk(60)}, {Info({Text("INAM", "Old")})}), 40, S_OK},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        const Extracted values = Extract(row.file, kAvi);
        values.Set(Property::Title, std::u16string(row.length, u'T'));
        ByteVector written = row.file;
        ASSERT_EQ(Write(written, values, kAvi), row.result);
        if (FAILED(row.result)) {
            EXPECT_EQ(written, row.file);
            continue;
        }
        EXPECT_EQ(written.size(), row.file.size());
        EXPECT_EQ(MovieAt(written), MovieAt(row.file));
        EXPECT_EQ(TitleByTheIndex(written), std::string(row.length, 'T'));
        EXPECT_TRUE(Holds(Extract(written, kAvi), {{"Title", std::string(row.length, 'T')}}));
    }
    // Where the header's JUNK took the list, the list is read and rewritten there.
    const ByteVector header =
        Edited(file, kAvi, [](const Properties& values) { values.Set(Property::Title, std::u16string(150, u'T')); });
    const ByteVector shorter =
        Edited(header, kAvi, [](const Properties& values) { values.Set(Property::Title, u"S"); });
    EXPECT_TRUE(Holds(Extract(shorter, kAvi), {{"Title", "S"}}));
    EXPECT_EQ(MovieAt(shorter), MovieAt(file));
}

// A file of sound only, and one that a program wrote to a pipe: the form and its movie of unknown size run to the end
// of the file, which holds no index, so nothing can follow them.
TEST(AviTags, ReadsAndWritesFilesOfSoundOnlyAndFilesOfUnknownSize) {
    const ByteVector sound = Avi({Info({Text("INAM", "Old")}), Junk(40), kMovie});
    const ByteVector grown =
        Edited(sound, kSoundAvi, [](const Properties& values) { values.Set(Property::Title, u"New"); });
    EXPECT_TRUE(Holds(Extract(grown, kSoundAvi), {{"Title", "New"}}));

    ByteVector piped = Avi({Info({Text("INAM", "Old")}), Junk(40), Chunk("LISTmovi", {Chunk("00dc", {Noise(40)})})});
    StoreLe(MutableBytes(piped).subspan(sizeof(FourCC), 4), Riff::kUnknownSize);
    StoreLe(MutableBytes(piped).subspan(AsText(piped).find("movi") - 4, 4), Riff::kUnknownSize);
    const size_t movie = AsText(piped).find("movi") - kChunkHeaderSize;
    EXPECT_TRUE(Holds(Extract(piped, kAvi), {{"Title", "Old"}}));
    const ByteVector written =
        Edited(piped, kAvi, [](const Properties& values) { values.Set(Property::Title, u"New"); });
    EXPECT_TRUE(Holds(Extract(written, kAvi), {{"Title", "New"}}));
    EXPECT_TRUE(Equal(Slice(written, movie, piped.size()), Slice(piped, movie, piped.size())));
    EXPECT_EQ(written.size(), piped.size());

    const Extracted values = Extract(piped, kAvi);
    values.Set(Property::Title, std::u16string(100, u'T'));
    ByteVector refused = piped;
    EXPECT_EQ(Write(refused, values, kAvi), kNoRoom);
    EXPECT_EQ(refused, piped);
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
            bool isWalked;  // a chunk of a form or of its header list, or an entry of the INFO list
        } fields[] = {
            {4, file.size(), true},
            {text.find("hdrl") - 4, form, true},
            {text.find("avih") + 4, endOf(text.find("hdrl") - 4), true},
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

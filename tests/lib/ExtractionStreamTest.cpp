#include "lib/ExtractionStream.h"

#include "base/Text.h"
#include "platform/SystemError.h"
#include "support/Harness.h"
#include "support/TestStream.h"

namespace KvMetaData::Testing {
namespace {

/// Counts the questions for the size and passes everything on.
class StatCounter final : public IStream {
public:
    explicit StatCounter(IStream& stream) : m_stream(&stream) {}

    size_t stats = 0;
    HRESULT statAnswer = S_OK;  // what it answers in place of the stream's own, where set

    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override { return m_stream->Read(buffer, size, read); }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
        return m_stream->Write(buffer, size, written);
    }
    HRESULT Seek(int64_t distance, DWORD origin, uint64_t* position) override {
        return m_stream->Seek(distance, origin, position);
    }
    HRESULT SetSize(uint64_t size) override { return m_stream->SetSize(size); }
    HRESULT Stat(STATSTG* status, DWORD flags) override {
        ++stats;
        return statAnswer == S_OK ? m_stream->Stat(status, flags) : statAnswer;
    }

private:
    Ref<IStream> m_stream;
};

std::u16string NameOf(IStream& stream, DWORD flags) {
    STATSTG status;
    EXPECT_EQ(stream.Stat(&status, flags), S_OK);
    const std::u16string name(ViewOf(status.pwcsName));
    CoTaskMemFree(status.pwcsName);
    return name;
}

TEST(ExtractionStream, AsksForTheSizeAndNameOnceUntilItIsWritten) {
    const auto file = MakeRef<TestStream>(Raw("some bytes"), u"/music/a.mp3");
    StatCounter counter(*file);
    const auto stream = MakeRef<CExtractionStream>(counter);

    EXPECT_EQ(NameOf(*stream, STATFLAG_NONAME), u"");
    EXPECT_EQ(NameOf(*stream, STATFLAG_DEFAULT), u"/music/a.mp3");  // the name was not asked for yet
    EXPECT_EQ(NameOf(*stream, STATFLAG_DEFAULT), u"/music/a.mp3");
    EXPECT_EQ(SizeOf(*stream), 10u);
    EXPECT_EQ(counter.stats, 2u);

    EXPECT_EQ(stream->SetSize(4), S_OK);
    EXPECT_EQ(SizeOf(*stream), 4u);
    EXPECT_EQ(counter.stats, 3u);
}

TEST(ExtractionStream, AsksAgainAfterAFailure) {
    const auto file = MakeRef<TestStream>(Raw("some bytes"));
    file->failingCall = 1;
    StatCounter counter(*file);
    const auto stream = MakeRef<CExtractionStream>(counter);
    STATSTG status;
    EXPECT_EQ(stream->Stat(&status, STATFLAG_NONAME), E_ABORT);
    EXPECT_EQ(SizeOf(*stream), 10u);
    EXPECT_EQ(SizeOf(*stream), 10u);
    EXPECT_EQ(counter.stats, 2u);
}

TEST(ExtractionStream, AHandlerAsksTheHostsStreamOncePerFile) {
    Ref<IStream> file;
    ASSERT_EQ(OpenFileStream(FileNameToText(DataPath("audio/tone.wav")), FileAccess::Read, file.Put()), S_OK);
    StatCounter counter(*file);
    const Extracted found = Extract(counter);
    EXPECT_EQ(found.Get(Property::ContainerFormat), u"WAVE");
    EXPECT_EQ(counter.stats, 1u);
}

// A disk that will not tell the size gives its answer as the extraction's, as for a refused read; a stream that
// cannot tell it at all is only a stream of unknown size.
TEST(ExtractionStream, AHandlerGivesTheAnswerOfARefusedQuestionForTheSize) {
    Ref<IStream> file;
    ASSERT_EQ(OpenFileStream(FileNameToText(DataPath("audio/tone.wav")), FileAccess::Read, file.Put()), S_OK);
    StatCounter counter(*file);
    counter.statAnswer = HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
    EXPECT_EQ(Extract(counter).result, HRESULT_FROM_WIN32(ERROR_IO_DEVICE));
    counter.statAnswer = E_NOTIMPL;
    EXPECT_TRUE(SUCCEEDED(Extract(counter).result));
}

}  // namespace
}  // namespace KvMetaData::Testing

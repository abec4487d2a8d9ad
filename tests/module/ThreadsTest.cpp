// Many threads at once. The preset "thread" runs these tests under ThreadSanitizer.

#include <atomic>
#include <thread>

#include "lib/Extractor.h"
#include "module/Writers.h"

namespace KvMetaData::Testing {
namespace {

constexpr size_t kThreadCount = 4;

/// The results of `work` on several threads at once. The tests call this before they do anything alone, so that the
/// threads also compete for whatever is set up on first use.
template <class Work>
auto OnManyThreads(Work work) {
    std::array<decltype(work()), kThreadCount> results;
    std::vector<std::jthread> threads;
    for (auto& result : results) threads.emplace_back([&] { result = work(); });
    threads.clear();
    return results;
}

Facts ExtractAllSamples(IMetaDataHandler& handler) {
    Facts all;
    for (const std::string& name : SampleNames()) {
        Ref<IStream> stream;
        const Description file = Description::Create();
        EXPECT_EQ(OpenFileStream(FileNameToText(DataPath(name)), FileAccess::Read, stream.Put()), S_OK);
        EXPECT_EQ(handler.Extract(nullptr, stream.Get(), &file.MetaData()), S_OK) << name;
        for (const auto& [property, text] : AllFacts(file)) all[name + ' ' + property] = text;
    }
    return all;
}

/// Changes the list of factories and the options in ways that do not bear on what is extracted.
void Reconfigure(IMetaDataHandler& handler, int round) {
    Ref<IMetaDataFactory> first;
    ASSERT_EQ(handler.GetFactory(0, first.Put()), S_OK);
    EXPECT_EQ(handler.SetFactoryPriority(first.Get(), round % 2 ? 0.1 : 0.2), S_OK);

    const auto extra = Ref<IMetaDataFactory>::Adopt(FactoryRegistrationTable().back().create(nullptr));
    EXPECT_EQ(handler.RegisterFactory(extra.Get()), S_OK);
    EXPECT_EQ(handler.SetFactoryPriority(extra.Get(), 2), S_OK);
    EXPECT_EQ(handler.UnregisterFactory(extra.Get()), S_OK);

    const Properties options = Properties::Create();
    options.Set(StringProperty{Option::WriteVXCoverArt}, round % 2 ? Option::On : Option::Off);
    EXPECT_EQ(handler.SetOptions(&options.Container()), S_OK);
}

TEST(Threads, ShareAHandlerWhileItIsReconfigured) {
    CMetaDataExtractor handler;
    const std::jthread meddler([&](std::stop_token token) {
        for (int round = 0; !token.stop_requested(); ++round) Reconfigure(handler, round);
    });
    const auto results = OnManyThreads([&] { return ExtractAllSamples(handler); });
    const Facts alone = ExtractAllSamples(*MakeRef<CMetaDataExtractor>());
    for (const Facts& result : results) EXPECT_TRUE(AreSame(result, alone));
}

TEST(Threads, HaveHandlersOfTheirOwnThatShareTheOptions) {
    const Properties options = Properties::Create();
    options.Set(StringProperty{Option::OptimalExtraction}, Option::On);
    const auto work = [&] {
        CMetaDataExtractor handler;
        const Facts all = ExtractAllSamples(handler);
        // This request makes the handler change the options, while the others read them.
        handler.SetOptions(&options.Container());
        KvMimeType::CUniqueStringContainer title(&Property::Title.name, 1);
        const auto stream = MakeRef<TestStream>(DataFile("tags/tone.mp3"));
        EXPECT_EQ(handler.Extract(&title, stream.Get(), &Description::Create().MetaData()), S_OK);
        return all;
    };
    const auto results = OnManyThreads(work);
    const Facts alone = work();
    for (const Facts& result : results) EXPECT_TRUE(AreSame(result, alone));
}

TEST(Threads, WriteFilesOfTheirOwn) {
    const auto work = [] {
        Facts all;
        for (const Writer& writer : AllWriters()) {
            const Specimen specimen(writer);
            const Extracted values = specimen.Read();
            values.Set(writer.text, kLongText);
            EXPECT_EQ(specimen.Save(values), S_OK) << writer.label;
            for (const auto& [property, text] : AllFacts(specimen.Read())) all[writer.label + (' ' + property)] = text;
        }
        return all;
    };
    const auto results = OnManyThreads(work);
    const Facts alone = work();
    for (const Facts& result : results) EXPECT_TRUE(AreSame(result, alone));
}

}  // namespace
}  // namespace KvMetaData::Testing

// The shared library as a host meets it: opened with dlopen, and driven through the public interfaces alone.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "KvMetaData/KvMetaData.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

using KvMetaData2::IMetaDataContainer2;
using KvMetaData2::IPropertyContainer2;

// The number under which the id-keyed interface knows the title; IdProperties stores it under the
// key "1011".
constexpr uint32_t kTitleId = 1011;

/// A format of the host's own: the whole stream is the title.
struct TitleFactory : IMetaDataFactory {
    // Only counts and never deletes, because the tests own the factory as a member or a local. The
    // fixture checks at the end that the count is back at 0.
    uint32_t AddRef() override { return uint32_t(++references); }
    int32_t Release() override { return --references; }
    uint32_t GetCapabilities() override { return kCanExtract | kCanWriteToStream; }
    HRESULT WriteToUri(const char16_t*, IMetaDataContainer*) override { return E_NOTIMPL; }

    // Asks for the album only when the MIME type is wanted, which lets a test see that one
    // factory's needs are passed on to another. Otherwise the out parameter is left alone.
    HRESULT GetRequiredProperties(IKvUniqueStringContainer* wanted, IKvUniqueStringContainer** required) override {
        if (wanted->Contains(Property::MimeType))
            *required = new KvMimeType::CUniqueStringContainer(&Property::Album.name, 1);
        return S_OK;
    }

    HRESULT Extract(IKvUniqueStringContainer* wanted, IStream* stream, IMetaDataContainer* result) override {
        requested = wanted ? wanted->GetCount() : 0;
        // Zero-filled and read one byte short of its size, so the text is terminated however much
        // arrives; at most 63 bytes become the title.
        char text[64] = {};
        stream->Read(text, sizeof text - 1, nullptr);
        const Description file(*result);
        file.Set(Property::Title, FromUtf8(text));
        file.Set(Property::ContainerFormat, u"TEXT");
        file.AddStream(u"SUBTITLE", u"PLAIN");
        file.AddStream(u"TEXT", u"");
        // Runs after the values are set, so a hook can add to them, replace the result or throw.
        return also(file);
    }

    // The hook runs before the stream is touched, but its result is returned only after the
    // writing. A hook that returns a failure therefore leaves a changed stream behind, while one
    // that throws leaves the stream unwritten.
    HRESULT WriteToStream(IStream* stream, IMetaDataContainer* source) override {
        const Description values(*source);
        const HRESULT result = also(values);
        const std::string title = ToUtf8(values.Get(Property::Title));
        // Without this, writing "New" over "Tone" would leave the old last letter behind.
        stream->SetSize(0);
        stream->Write(title.data(), ULONG(title.size()), nullptr);
        return result;
    }

    int32_t references = 0;
    uint32_t requested = 0;
    // Called by both Extract and WriteToStream; a hook that must tell them apart has to do so by
    // the values it finds.
    std::function<HRESULT(const Description&)> also = [](const Description&) { return S_OK; };
};

/// An id-keyed container that keeps its values in an ordinary one, under their ids in decimal.
struct IdProperties : IPropertyContainer2 {
    static std::u16string Key(uint32_t id) { return FromUtf8(std::to_string(id)); }

    // No counting: the object lives inside an IdMetaData, which decides its lifetime.
    HRESULT AddRef() override { return S_OK; }
    HRESULT Release() override { return S_OK; }
    bool HasProperty(uint32_t id) override { return values->HasProperty(Key(id).c_str()); }
    void GetString(uint32_t id, IStringReceiver* to) override { values->GetString(Key(id).c_str(), to); }
    void GetBinary(uint32_t id, IBinaryReceiver* to) override { values->GetBinary(Key(id).c_str(), to); }
    int32_t GetLong(uint32_t id) override { return values->GetLong(Key(id).c_str()); }
    TDimension GetDimension(uint32_t id) override { return values->GetDimension(Key(id).c_str()); }
    bool GetBoolean(uint32_t id) override { return values->GetBoolean(Key(id).c_str()); }
    double GetDouble(uint32_t id) override { return values->GetDouble(Key(id).c_str()); }
    FILETIME GetTimeStamp(uint32_t id) override { return values->GetTimeStamp(Key(id).c_str()); }
    int64_t GetInt64(uint32_t id) override { return values->GetInt64(Key(id).c_str()); }
    bool SetString(uint32_t id, const char16_t* v) override { return values->SetString(Key(id).c_str(), v); }
    bool SetBinary(uint32_t id, const void* v, uint32_t size) override {
        return values->SetBinary(Key(id).c_str(), v, size);
    }
    bool SetLong(uint32_t id, int32_t v) override { return values->SetLong(Key(id).c_str(), v); }
    bool SetDimension(uint32_t id, const TDimension* v) override { return values->SetDimension(Key(id).c_str(), v); }
    bool SetBoolean(uint32_t id, bool v) override { return values->SetBoolean(Key(id).c_str(), v); }
    bool SetDouble(uint32_t id, double v) override { return values->SetDouble(Key(id).c_str(), v); }
    bool SetTimeStamp(uint32_t id, const FILETIME* v) override { return values->SetTimeStamp(Key(id).c_str(), v); }
    bool SetInt64(uint32_t id, const int64_t* v) override { return values->SetInt64(Key(id).c_str(), v); }
    HRESULT RemoveProperty(uint32_t id) override { return values->RemoveProperty(Key(id).c_str()); }
    HRESULT Clear() override { return values->Clear(); }
    int32_t GetCount() override { return int32_t(values->GetCount()); }

    // Reverses Key, which works because the setters above store under decimal names only. An index
    // past the end throws.
    HRESULT GetId(uint32_t index, uint32_t* id) override {
        *id = uint32_t(std::stoul(ToUtf8(Properties(values).Names().at(index))));
        return S_OK;
    }

    // Notes the id whatever the flag says, so the set holds each id that was reported at all.
    HRESULT SetAccessed(uint32_t id, bool) override {
        accessed.insert(id);
        return S_OK;
    }

    Ref<IPropertyContainer> values{CreatePropertyContainer()};
    std::set<uint32_t> accessed;
};

struct IdMetaData : IMetaDataContainer2 {
    HRESULT AddRef() override { return S_OK; }
    HRESULT Release() override { return S_OK; }
    HRESULT GetProperties(IPropertyContainer2** out) override { return *out = &file, S_OK; }
    HRESULT GetSubContainerCount(uint32_t* count) override { return *count = uint32_t(streams.size()), S_OK; }
    // The pointer leads into the vector, so it holds only until the next insertion, which may move
    // the elements.
    HRESULT GetSubContainer(uint32_t index, IPropertyContainer2** out) override {
        return *out = &streams.at(index), S_OK;
    }
    // Ignores the wanted position and appends.
    HRESULT InsertSubContainer(int32_t) override { return streams.emplace_back(), S_OK; }
    HRESULT RemoveSubContainer(int32_t) override { return E_NOTIMPL; }
    HRESULT Clear() override { return streams.clear(), file.Clear(); }

    IdProperties file;
    std::vector<IdProperties> streams;
};

// Each test opens the library and takes a handler anew. The library is opened by a member
// initialiser, so SetUp only has to check the result before looking up functions in it.
class Host : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library) << dlerror();
        handler = Export<decltype(GetMetaData2Handler)>("GetMetaData2Handler")();
        ASSERT_EQ(handler->RegisterFactory(&factory), S_OK);
    }

    void TearDown() override {
        // The order matters: releasing the handler must give back its references to the factory,
        // which the next check counts, and this code lies in the library that is closed last.
        EXPECT_EQ(Export<decltype(ReleaseMetaDataHandler2)>("ReleaseMetaDataHandler2")(handler), S_OK);
        EXPECT_EQ(factory.references, 0);
        dlclose(library);
    }

    template <class Function>
    Function* Export(const char* name) {
        // dlsym returns an untyped address. The type comes from the declaration in the public
        // header, so a call here is checked against what a host would compile.
        return reinterpret_cast<Function*>(dlsym(library, name));
    }

    // Walks the handler's list until an index is refused; -1 means that the factory is not
    // registered.
    int PositionOf(IMetaDataFactory* wanted) {
        Ref<IMetaDataFactory> found;
        for (int i = 0; handler->GetFactory(i, found.Put()) == S_OK; ++i) {
            if (found.Get() == wanted) return i;
        }
        return -1;
    }

    HRESULT Extract(IKvStringContainer* requested = nullptr) {
        return handler->Extract(requested, stream.Get(), &file.MetaData());
    }
    HRESULT Write() { return handler->WriteToStream(stream.Get(), &file.MetaData()); }

    // RTLD_NOW makes an unresolved function fail here instead of in the middle of a test.
    // RTLD_LOCAL keeps the library's names out of the global scope, so they are reached through
    // this handle.
    void* library = dlopen(KV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    KvMetaData2::IMetaDataHandler2* handler = nullptr;
    TitleFactory factory;
    Ref<TestStream> stream = MakeRef<TestStream>(Raw("Tone"));
    Description file = Description::Create();
};

TEST_F(Host, ExtractsAndWritesByName) {
    EXPECT_EQ(Export<decltype(GetMetaDataInterfaceVersion)>("GetMetaDataInterfaceVersion")(), 12);
    EXPECT_EQ(Export<decltype(GetMetaDataGeneration)>("GetMetaDataGeneration")(), 1010);
    ASSERT_EQ(Extract(), S_OK);
    // The factory names a container and two streams; the media type joins them in order, and the
    // stream without a codec keeps its bare dot, "TEXT.".
    EXPECT_TRUE(Holds(
        file,
        {{"Title", "Tone"}, {"NumberOfSubTitleStreams", "1"}, {"MediaType", "CONTAINER.TEXT{SUBTITLE.PLAIN;TEXT.}"}}));
    EXPECT_EQ(file.Stream(1).Get(Property::StreamNumber), 1);

    file.Set(Property::Title, u"New");
    file.Set(Property::Album, u"Nowhere");
    ASSERT_EQ(Write(), S_OK);
    EXPECT_EQ(stream->Contents(), Raw("New"));
    EXPECT_EQ(file.AccessState(Property::Title), kAccessHandled);
    // The factory never asks for the album, so it stays unhandled. Merely reading the title while
    // writing was enough to mark that one.
    EXPECT_EQ(file.AccessState(Property::Album), kAccessUnhandled);
}

TEST_F(Host, ExtractsAndWritesById) {
    // Serves both directions. While extracting there is no cover yet, so the values are set; while
    // writing the cover is there, and the hook fails the run unless the text came back unharmed.
    factory.also = [](const Description& values) {
        if (values.Has(Property::CoverArtFrontImage[0]))
            return values.Get(StringProperty{Property::CoverArtFrontImage[0]}) == u"中" ? S_OK : E_FAIL;
        values.Set(Property::CoverArtFrontMimeType[0], u"-->");
        values.Set(StringProperty{Property::CoverArtFrontImage[0]}, u"中");
        // A chapter this far on has no id, so the value must be dropped rather than land under a
        // wrong number such as 203000, which is checked below.
        values.Set(Property::ChapterDescription[1000], u"beyond the ids");
        return S_OK;
    };
    struct : IKvIdContainer {
        uint32_t GetCount() override { return 3; }
        uint32_t GetAt(uint32_t index) override { return std::array{kTitleId, 3002u, 1008u}[index]; }
    } wanted;
    IdMetaData byId;
    ASSERT_EQ(handler->ExtractById(&wanted, stream.Get(), &byId), S_OK);
    EXPECT_EQ(factory.requested,
              3u);  // the title, the MIME type that others need, and the album that this one then needs
    EXPECT_TRUE(Holds(Properties(byId.file.values), {{"1011", "Tone"}, {"101000", "中"}, {"203000", kAbsent}}));
    EXPECT_EQ(byId.streams.size(), 2u);

    byId.file.SetString(kTitleId, u"New");
    ASSERT_EQ(handler->WriteToStreamById(stream.Get(), &byId), S_OK);
    EXPECT_EQ(stream->Contents(), Raw("New"));
    // Only what the factory read is reported back. The cover's MIME type was in the container too,
    // but no one asked for it during the write.
    EXPECT_EQ(byId.file.accessed, (std::set<uint32_t>{kTitleId, 101000}));
    // S_FALSE is a success code: a write that finds nothing to do is told apart from both a stored
    // value and a failure.
    EXPECT_EQ(handler->WriteToUriById(u"/nowhere/x", &byId), S_FALSE);
}

TEST_F(Host, EachWriteStartsWithCleanMarksButTheReportAddsUp) {
    file.Set(Property::Album, u"x");
    factory.also = [](const Description& values) { return values.MarkHandled(Property::Album), S_OK; };
    Write();
    // The second write looks at the mark from inside: it must be gone while the factory runs,
    // although the first write set it. Afterwards the container shows it as handled again, though
    // this run did not mark it.
    factory.also = [](const Description& values) {
        return values.AccessState(Property::Album) == kAccessUnhandled ? S_OK : E_FAIL;
    };
    EXPECT_EQ(Write(), S_OK);
    EXPECT_EQ(file.AccessState(Property::Album), kAccessHandled);
}

// S_FALSE from a writer would mean that nothing was stored, but the changed stream outweighs that
// answer.
TEST_F(Host, AWriterThatChangedTheFileHasStoredSomething) {
    file.Set(Property::Title, u"New");
    factory.also = [](const Description&) { return S_FALSE; };
    EXPECT_EQ(Write(), S_OK);
    EXPECT_EQ(stream->Contents(), Raw("New"));
}

// Exceptions must become result codes at the interface: bad_alloc has a code of its own, and the
// length_error turns into the general failure.
TEST_F(Host, NoExceptionLeavesAndTrackingEndsOff) {
    factory.also = [](const Description&) -> HRESULT { throw std::length_error("damaged"); };
    EXPECT_EQ(Extract(), E_FAIL);
    factory.also = [](const Description&) -> HRESULT { throw std::bad_alloc(); };
    EXPECT_EQ(Write(), E_OUTOFMEMORY);
    // Set after a write that ended in an exception. Were tracking still on, this later use by the
    // host could count as handled.
    file.Set(Property::Genre, u"later");
    EXPECT_EQ(file.AccessState(Property::Genre), kAccessUnhandled);

    factory.also = [](const Description&) { return E_FAIL; };
    EXPECT_EQ(Write(), E_FAIL);  // it changed the stream, which is taken back
    EXPECT_TRUE(stream->IsAsItWas());
    // The stream counts its calls from its creation, so one more than the count so far aims at the
    // first call of the next run.
    stream->failingCall = stream->calls + 1;
    EXPECT_EQ(Extract(), E_FAIL);
    EXPECT_EQ(handler->Extract(nullptr, nullptr, &file.MetaData()), E_POINTER);
}

// Each extraction starts another on the same handler from within the factory, which would go on
// until the stack ran out. The handler has to stop it, here after the fifth run.
TEST_F(Host, RunsWithinRunsAreBounded) {
    int depth = 0;
    factory.also = [&](const Description&) {
        ++depth;
        return Export<decltype(GetPropertiesFromMemoryStream)>("GetPropertiesFromMemoryStream")(
            "x", 1, &Description::Create().MetaData(), handler);
    };
    Extract();
    EXPECT_EQ(depth, 5);
}

TEST_F(Host, PrioritiesMoveAFactoryNoFurtherThanTheyMust) {
    TitleFactory second;
    EXPECT_EQ(handler->RegisterFactory(&factory), ZEL_E_ALREADY_EXISTS);
    handler->RegisterFactory(&second);
    // At equal priority the factory registered later comes directly before the earlier one.
    EXPECT_EQ(PositionOf(&second) + 1, PositionOf(&factory));
    // Lower values come first. With 0 both move forward, and the second stops just behind the
    // first; with 7 both move back, and it stops just before it. The first must be set first for
    // this.
    for (const double priority : {0.0, 7.0}) {
        handler->SetFactoryPriority(&factory, priority);
        handler->SetFactoryPriority(&second, priority);
        EXPECT_EQ(PositionOf(&second) - PositionOf(&factory), priority == 0 ? 1 : -1);
    }
    // NaN compares with nothing, so it needs a fixed place: the end of the list.
    handler->SetFactoryPriority(&second, std::nan(""));
    int count = 0;
    handler->GetFactoryCount(&count);
    EXPECT_EQ(PositionOf(&second), count - 1);

    // Starts at 1 so that the 0 below shows that the call sets the value even when it does not
    // find the factory.
    double priority = 1;
    // Also needed for the test itself: the factory is a local, and the handler lives on until
    // TearDown.
    EXPECT_EQ(handler->UnregisterFactory(&second), S_OK);
    EXPECT_EQ(handler->GetFactoryPriority(&second, &priority), ZEL_E_NOT_FOUND);
    EXPECT_EQ(priority, 0);
}

TEST_F(Host, OptimalExtractionTurnsFastUnlessTimingIsWanted) {
    Ref<IPropertyContainer> none;
    // Before SetOptions there is no container to hand out.
    EXPECT_EQ(handler->GetOptions(none.Put()), E_FAIL);
    const Properties options = Properties::Create();
    options.Set(StringProperty{Option::OptimalExtraction}, Option::On);
    options.Set(StringProperty{Option::ThoroughExtraction}, Option::On);
    handler->SetOptions(&options.Container());

    // The timing run has to come first, because the title run changes the options: it turns fast
    // extraction on and removes the thorough one. The checks read the host's own container, so
    // that is where the choice shows.
    KvMimeType::CUniqueStringContainer timing(&Property::BitRate.name, 1), title(&Property::Title.name, 1);
    Extract(&timing);
    EXPECT_FALSE(options.Has(Option::FastExtraction));
    Extract(&title);
    EXPECT_TRUE(Holds(options, {{"MDExtOpt.FastExtraction", "on"}, {"MDExtOpt.ThoroughExtraction", kAbsent}}));
}

}  // namespace
}  // namespace KvMetaData::Testing

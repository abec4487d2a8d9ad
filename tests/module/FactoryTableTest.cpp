/*
 * Pins down how a CMetaDataExtractor and its factories work together: which factories it holds and
 * in what order, what becomes of an exception thrown while one reads, and what a factory sees of
 * the options once its handler is gone. The order is compared as one text, so adding, moving or
 * giving write support to a factory shows up there.
 */
#include <cxxabi.h>

#include "lib/Extractor.h"
#include "lib/FactoryBase.h"
#include "support/Harness.h"

namespace KvMetaData::Testing {
namespace {

/// "MP4" for a CMetaDataFactoryMP4.
std::string FormatOf(IMetaDataFactory& factory) {
    constexpr std::string_view kPrefix = "CMetaDataFactory";
    // The demangler allocates the text with malloc, so free has to release it.
    const std::unique_ptr<char, decltype(&free)> name(
        abi::__cxa_demangle(typeid(factory).name(), nullptr, nullptr, nullptr), free);
    const std::string_view text = name.get();
    return std::string(text.substr(text.rfind(kPrefix) + kPrefix.size()));
}

TEST(FactoryTable, ANewHandlerRunsEveryFactoryInOrder) {
    CMetaDataExtractor handler;
    std::string order;
    Ref<IMetaDataFactory> factory;
    for (int i = 0; handler.GetFactory(i, factory.Put()) == S_OK; ++i) {
        const uint32_t can = factory->GetCapabilities();
        // A factory that can write to both is listed as "+stream" only.
        order += FormatOf(*factory) + (can & kCanWriteToStream ? "+stream " : can & kCanWriteToUri ? "+path " : " ");
    }
    EXPECT_EQ(order,
              "MimeTypes TiVo Exif+stream MonkeysAudio FLAC+stream Audible Aiff+stream AC3 CDA AMR AMR_WB Asf+path "
              "Ogg_Lib+stream MP4+stream Wav+stream Images WTV SMV Flv Mpeg Matroska+path SeamlessAudio MpegAudio Aac "
              "H265 VC1 M4ES H264 H263 H262 ZelTvRecording ID3v11+stream APE+stream ID3v2+stream StructuredStorage "
              "DRIM LATM Midi LPCM Pva DV XMPFiles+path AviTags+stream XMP+stream XMPSideCar+path SetStreamInfo "
              "Podcast DefaultAlbum ");
}

TEST(FactoryTable, RunningOutOfMemoryInAFactoryEndsTheExtraction) {
    struct Exhausted : CStreamBase {
        HRESULT ReadAt(uint64_t, MutableBytes, size_t&) override { throw std::bad_alloc(); }
        // Claims a size of 1 KiB, so that the stream does not pass for an empty one and is really
        // read.
        HRESULT Measure(STATSTG& status) override { return status.cbSize = KiB, S_OK; }
    };
    EXPECT_EQ(Extract(*MakeRef<Exhausted>(), {.mimeType = u"audio/mpeg"}).result, E_OUTOFMEMORY);
}

TEST(FactoryTable, AFactoryThatOutlivesItsHandlerSeesNoOptions) {
    Ref<IMetaDataFactory> factory;
    // Looks at factory anew on each call, so it can be defined before there is one.
    const auto own = [&] { return dynamic_cast<CMetaDataFactoryBase*>(factory.Get()); };
    {
        CMetaDataExtractor handler;
        const Properties options = Properties::Create();
        options.Set(StringProperty{Option::FromExtension}, Option::On);
        options.Set(StringProperty{Option::ThoroughExtraction}, Option::On);
        handler.SetOptions(&options.Container());
        handler.GetFactory(-1, factory.Put());
        // Both options are on, but the fast extraction asked for by FromExtension rules out the
        // thorough one.
        EXPECT_TRUE(own()->IsFastExtraction() && !own()->IsThoroughExtraction());
    }
    // The handler ended with the block while the Ref kept the factory alive.
    EXPECT_FALSE(own()->IsFastExtraction());
}

}  // namespace
}  // namespace KvMetaData::Testing

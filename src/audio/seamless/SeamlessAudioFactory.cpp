// The factory for seamless-audio descriptors, each of which stands for one stream of CD quality.

#include "audio/Factories.h"
#include "audio/seamless/Descriptor.h"
#include "base/Numbers.h"
#include "base/Text.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

// The MIME type check answers S_FALSE, which SUCCEEDED() still accepts, so only a comparison with
// S_OK tells a foreign type from a described one.
constexpr FactoryRules kRules{
    .mimeTypes = {u"audio/x-vsla"},
    .extract = {.checks = {Check::NoStreams, Check::Rewind, Check::MimeType},
                .nullStream = E_FAIL,
                .cannotRewind = E_FAIL,
                .foreignType = S_FALSE},
};

// Text that is not valid UTF-8 is taken to be in the ANSI code page, so it still yields a title or
// category.
std::u16string Decoded(std::string_view text) {
    return IsValidUtf8(text) ? FromUtf8(text) : FromAnsi(text);
}

void PublishMetaInfo(const TinyXmlElement& metaInfo, const Properties& file, const Properties& audio) {
    for (const TinyXmlElement& element : metaInfo.children) {
        // An element may have no text at all, so this test has to precede each dereference below.
        // An empty DefaultDuration leaves the duration unset.
        if (!element.text || element.text->empty()) continue;
        if (element.name == "DefaultDuration") {
            const int32_t seconds = ParseInt32(*element.text);
            file.SetDuration(seconds);
            audio.SetDuration(seconds);
        } else if (element.name == "Name") {
            file.Set(Property::Title, Decoded(*element.text));
        } else if (element.name == "Category") {
            file.Set(Property::Category, Decoded(*element.text));
        }
    }
}

class CMetaDataFactorySeamlessAudio final : public CFormatFactory {
public:
    CMetaDataFactorySeamlessAudio() : CFormatFactory(kRules) {}

private:
    // The stream and its fixed properties are stored before the text is looked at, so they stay in
    // `file` even when the result is E_FAIL.
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const Properties audio = file.AddStream(u"AUDIO", u"VSLA");
        audio.Set(Property::OriginalStreamNumber, 0);
        file.Set(Property::ContainerFormat, u"VSLA");
        audio.Set(Property::SamplingRate, 44100);
        audio.Set(Property::NumberOfChannels, 2);
        // An empty stream is still described, by the fixed values alone.
        if (stream.GetSize() <= 0) return S_OK;

        // No more than 16 KiB is read. A longer document is cut there, normally loses its closing
        // tag and is refused as ill-formed.
        const auto root = ParseSeamlessDescriptor(stream.ReadUpTo(kLargestSeamlessDescriptor));
        if (!root) return E_FAIL;
        // A descriptor without MetaInfo still succeeds, just without title, category or duration.
        if (const TinyXmlElement* metaInfo = root->FindChild("MetaInfo")) PublishMetaInfo(*metaInfo, file, audio);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactorySeamlessAudio(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactorySeamlessAudio>(handler);
}

}  // namespace KvMetaData

// The tags of AVI files, read and written through the stream. The MP4 factory describes their streams.

#include "containers/Factories.h"
#include "containers/avi/AviTags.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {u"video/avi", u"audio/avi"},  // the latter for a file of sound only
};

class CMetaDataFactoryAviTags final : public CFormatFactory {
public:
    CMetaDataFactoryAviTags() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        Avi::CAviTags tags;
        const HRESULT parsed = tags.Parse(stream);
        if (SUCCEEDED(parsed)) tags.Publish(file);
        return parsed;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        Avi::CAviTags tags;
        // The file was read as AVI, so a form that cannot be walked from its start is one cut short or damaged.
        const HRESULT parsed = tags.Parse(stream);
        if (parsed == E_FAIL) return DamagedUnlessRefused(stream);
        return FAILED(parsed) ? parsed : tags.Write(stream, source);
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAviTags(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAviTags>(handler);
}

}  // namespace KvMetaData

// PVA recordings always hold one video and one audio stream, so a file of this type is not even read.

#include "lib/FormatFactory.h"
#include "streams/Factories.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{
    .mimeTypes = {u"video/x-pva"},
    .match = MimeMatch::IgnoreCase,
    .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}, .nullArgument = E_FAIL}};

class CMetaDataFactoryPva final : public CFormatFactory {
public:
    CMetaDataFactoryPva() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream&, const Description& file, const Request&) const override {
        file.Set(Property::ContainerFormat, u"PVA");
        file.AddStream(u"VIDEO", u"UNKNOWN").Set(Property::OriginalStreamNumber, 0);
        file.AddStream(u"AUDIO", u"UNKNOWN").Set(Property::OriginalStreamNumber, 1);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryPva(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryPva>(handler);
}

}  // namespace KvMetaData

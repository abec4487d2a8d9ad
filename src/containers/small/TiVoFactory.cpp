// TiVo recordings. Their content is scrambled, so all that can be said is that they have pictures and sound.

#include "containers/Factories.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

constexpr FactoryRules kRules{.mimeTypes = {u"video/x-tivo"},
                              .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}}};
// The sv suffix keeps the zero in the middle. Converted from a plain C string, the view would end
// after "TiVo" and the last two of the six bytes would go unchecked.
constexpr std::string_view kSignatureAndVersion = "TiVo\0\4"sv;

class CMetaDataFactoryTiVo final : public CFormatFactory {
public:
    CMetaDataFactoryTiVo() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // A file shorter than the signature fails here as well, before anything has been set.
        if (!StartsWith(stream.ReadUpTo<kSignatureAndVersion.size()>(), kSignatureAndVersion)) return E_FAIL;
        file.Set(Property::ContainerFormat, u"TIVO");
        int32_t number = 0;
        // Both streams are added on the strength of the signature alone, without a look at the
        // content: video gets number 0 and audio number 1.
        for (const char16_t* type : {u"VIDEO", u"AUDIO"}) {
            const Properties target = file.AddStream();
            target.Set(Property::OriginalStreamNumber, number++);
            target.Set(Property::StreamType, type);
        }
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryTiVo(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryTiVo>(handler);
}

}  // namespace KvMetaData

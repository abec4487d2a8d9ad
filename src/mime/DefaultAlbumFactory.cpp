// Runs last: a picture or video without an album gets the name of its folder as one.

#include "foundation/Uri.h"
#include "lib/FormatFactory.h"
#include "mime/Factories.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.extract = {.checks = {}}};

/// Empty unless the text names a file within a folder.
std::u16string FolderNameOf(std::u16string_view text) {
    const auto uri = CZelFUri::Create(text, kUriEscapeText);
    if (!uri || !uri->IsFileUrl() || uri->GetPathSegmentCount() <= 2) return {};
    const std::u16string folder = UnescapeUriComponent(uri->GetPathSegment(uri->GetPathSegmentCount() - 2));
    const size_t slash = folder.find(u'/');
    return folder.substr(0, slash != folder.npos ? slash : folder.find(u'\\'));
}

class CMetaDataFactoryDefaultAlbum final : public CFormatFactory {
public:
    CMetaDataFactoryDefaultAlbum() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream&, const Description& file, const Request&) const override {
        if (!file.Has(Property::OriginalURI) || !file.Get(Property::Album).empty()) return S_OK;
        const std::u16string mimeType = file.Get(Property::MimeType);
        if (!mimeType.starts_with(u"image/") && !mimeType.starts_with(u"video/")) return S_OK;

        const std::u16string folder = FolderNameOf(file.Get(Property::OriginalURI));
        if (!folder.empty()) file.Set(Property::Album, folder);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryDefaultAlbum(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryDefaultAlbum>(handler);
}

}  // namespace KvMetaData

// Runs first: gives the stream its MIME type, by which every other factory decides whether to act, its UPnP class
// and its file times.

#include "foundation/Uri.h"
#include "lib/FormatFactory.h"
#include "mime/Dictionary.h"
#include "mime/Factories.h"
#include "mime/MimeTypeTables.h"
#include "platform/FileName.h"
#include "platform/Url.h"

namespace KvMetaData {
namespace {

using KvMimeType::CMimeTypeDictionary;
using KvMimeType::Probe;

constexpr FactoryRules kRules{.extract = {.checks = {Check::Rewind, Check::NoStreams}, .nullArgument = E_FAIL}};

const CMimeTypeDictionary& Dictionary() {
    return CMimeTypeDictionary::Instance();
}

/// Empty when the content is not recognised.
std::u16string_view TypeOfContent(Probe& probe) {
    const KvMimeType::MimeTypeList types = Dictionary().Detect(probe);
    return types.empty() ? u"" : types.front();
}

// What TypeOf found. Both members keep their initial values when neither content nor extension
// gave a type.
struct Typing {
    std::u16string_view mimeType;
    bool isGuess = false;  // taken from the extension although a detector answers for the type
};

// Without trust the content decides and the extension is the fallback. With trust it is the
// reverse, and the content is read only to choose between several types: .flac has one and is
// settled at once, while .mp4 may be audio/mp4 or video/mp4. If the content does not help, the
// first in ordinal order stays, here audio/mp4.
Typing TypeOf(Probe& probe, bool trustExtension) {
    if (!trustExtension) {
        if (const auto detected = TypeOfContent(probe); !detected.empty()) return {detected};
    }
    const std::u16string url = MakeFileUrl(probe.FileName());
    if (!UrlIsFileUrl(url)) return {};
    const auto& types = Dictionary().MimeTypesOfExtension(ExtensionOf(url));
    if (types.empty()) return {};

    // Without trust this point is reached only after detection failed. If some detector does know
    // the type that the extension suggests, the content has not confirmed it.
    Typing typing{types.front(), Dictionary().CanDetect(types.front())};
    if (trustExtension && types.size() > 1) {
        if (const auto detected = TypeOfContent(probe); !detected.empty()) typing.mimeType = detected;
    }
    return typing;
}

class CMetaDataFactoryMimeTypes final : public CFormatFactory {
public:
    CMetaDataFactoryMimeTypes() : CFormatFactory(kRules) {}

    HRESULT GetRequiredProperties(IKvUniqueStringContainer*, IKvUniqueStringContainer**) override { return S_OK; }

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request& request) const override {
        const auto probe = MakeRef<Probe>(*stream.Get(), 0);
        // An empty stream gets neither type nor class, but its file times are still stored below.
        const HRESULT result = probe->Size() > 0 ? StoreTypeAndClass(*probe, file, request) : S_OK;

        const bool wantsTimes = request.Wants(Property::CreationTime) || request.Wants(Property::ModificationTime) ||
                                request.Wants(Property::AccessTime);
        // The two times are stored as a pair: if either is unknown, which is zero, both are left
        // out.
        if (wantsTimes && probe->CreationTime().Ticks() != 0 && probe->ModificationTime().Ticks() != 0) {
            file.Set(Property::CreationTime, probe->CreationTime());
            file.Set(Property::ModificationTime, probe->ModificationTime());
        }
        return result;
    }

    /// S_FALSE when the class was stored, else S_OK.
    HRESULT StoreTypeAndClass(Probe& probe, const Description& file, const Request& request) const {
        // Asking for the MIME type alone brings the class as well.
        const bool wantsClass = request.Wants(Property::MimeType) || request.Wants(Property::UPnPMediaClass);
        // A type already in the description is kept, and the class then follows from it without
        // any detection.
        std::u16string mimeType = file.Get(Property::MimeType);
        if (mimeType.empty()) {
            const bool trustExtension = IsOptionOn(Option::FromExtension);
            Typing typing = TypeOf(probe, trustExtension);
            // Without a file there is no extension to trust.
            if (trustExtension && wantsClass && !UrlIsFileUrl(MakeFileUrl(probe.FileName())))
                typing = {TypeOfContent(probe)};

            mimeType = typing.mimeType;
            if (!mimeType.empty()) file.Set(Property::MimeType, mimeType);
            if (typing.isGuess) file.Set(Property::MimeTypeExtensionFallback, u"");
        }
        if (!wantsClass) return S_OK;

        const auto& classes = Dictionary().ClassesOfMimeType(mimeType);
        // An unrecognised file has an empty type, which finds no class and so becomes a plain
        // item. Of several classes the first in ordinal order is taken.
        const std::u16string_view upnpClass = classes.empty() ? KvMimeType::UPnPClass::kItem : classes.front();
        return file.Set(Property::UPnPMediaClass, upnpClass) ? S_FALSE : S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryMimeTypes(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryMimeTypes>(handler);
}

}  // namespace KvMetaData

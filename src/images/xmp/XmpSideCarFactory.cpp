// XMP in an ".xmp" file beside a media file that has no place for it.

#include <unistd.h>

#include <cerrno>

#include "KvMetaData/MimeTypeDictionary.h"
#include "base/Ascii.h"
#include "foundation/Files.h"
#include "foundation/Paths.h"
#include "foundation/Uri.h"
#include "images/Factories.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/FormatFactory.h"
#include "lib/WatchedStream.h"
#include "platform/FileName.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToUri,
                              .extract = {.checks = {Check::MimeType}},
                              .write = {.checks = {Check::MimeType}}};

constexpr int64_t kMaxSideCarSize = 5 * MiB - 1;
constexpr std::u16string_view kExtension = u".xmp";

// These carry their XMP themselves. The commonest come first.
constexpr const char16_t* SideCarExcludedMimeTypes[] = {
    u"audio/mpeg",       u"image/jpeg",      u"audio/mp4",       u"audio/x-flac",   u"video/mp4",
    u"audio/ogg",        u"audio/wav",       u"image/png",       u"audio/3gpp",     u"audio/3gpp2",
    u"audio/aiff",       u"audio/quicktime", u"audio/x-ape",     u"audio/x-ms-wma", u"audio/x-matroska",
    u"video/x-matroska", u"video/avi",       u"video/x-flv",     u"video/3gpp",     u"video/3gpp2",
    u"video/ogg",        u"video/quicktime", u"video/x-ms-wmv",  u"video/x-ms-asf", u"video/x-ms-dvr",
    u"image/jp2",        u"image/tiff",      u"application/ogg",
    u"audio/avi",  // an AVI file of sound only
};

bool IsSideCarExcludedMimeType(const char16_t* mimeType) {
    return std::ranges::any_of(SideCarExcludedMimeTypes, [mimeType](const char16_t* excluded) {
        return IsEquivalentMimeType(mimeType, excluded);
    });
}

const char16_t* PacketTypeOf(const Properties& file) {
    const bool isImage = GetMimeTypeDictionary()->IsImageMimeType(file.Get(Property::MimeType).c_str());
    return isImage ? XmpMimeType::ImageFull : XmpMimeType::DataFull;
}

/// Whether no other file in the folder, side-cars aside, has the same name before its extension.
bool HasUniqueBaseName(std::u16string_view path) {
    const std::u16string parent = GetParentPath(path);
    std::vector<FolderEntry> entries;
    if (FAILED(ListFolder(parent.empty() ? u"/" : parent, entries))) return true;

    const std::u16string base = GetFileNameWithoutExtension(path);
    const std::u16string baseAndDot = base + u'.';
    return std::ranges::count_if(entries, [&](const FolderEntry& entry) {
               return (EqualsNoCase(entry.name, base) || StartsWithNoCase(entry.name, baseAndDot)) &&
                      !EndsWithNoCase(entry.name, kExtension);
           }) <= 1;
}

/// `stem` with the extension in whichever case it exists. Asking for each spelling spares listing the folder.
std::optional<std::u16string> FindSideCar(std::u16string_view stem) {
    for (const char16_t* spelling : {u".xmp", u".XMP", u".Xmp", u".XMp", u".XmP", u".xMP", u".xMp", u".xmP"}) {
        if (std::u16string path = std::u16string(stem) + spelling; FileExists(path)) return path;
    }
    return std::nullopt;
}

/// "photo.xmp" serves "photo.bmp", unless "photo.pcx" could claim it too or only "photo.bmp.xmp" exists.
/// Nothing for a file that is a side-car itself, and for a missing side-car unless `mayBeNew`.
std::optional<std::u16string> GetSideCarPath(std::u16string_view path, bool mayBeNew) {
    const std::u16string extension = GetFileExtension(path, true);
    const std::u16string_view stem = path.substr(0, path.size() - extension.size());
    const auto shortName = extension.empty() ? std::nullopt : FindSideCar(stem);
    const auto longName = FindSideCar(path);
    if (!shortName && (longName || !mayBeNew)) return longName;

    if (!HasUniqueBaseName(path)) return longName || !mayBeNew ? longName : std::u16string(path).append(kExtension);
    if (EqualsNoCase(extension, kExtension)) return std::nullopt;
    return shortName.value_or(std::u16string(stem).append(kExtension));
}

/// Nothing for a file that is too large or cannot be read whole.
std::optional<ByteVector> ReadPacket(IStream* sideCar) {
    CStream stream(sideCar);
    const int64_t size = stream.GetSize();
    if (size < 0 || size > kMaxSideCarSize) return std::nullopt;
    ByteVector packet(size_t(size), 0);
    return stream.ReadExact(packet) ? std::optional(std::move(packet)) : std::nullopt;
}

/// A side-car left with nothing in it goes: where it is a link, the link, and not what it leads to.
HRESULT RemoveSideCar(std::u16string_view path) {
    return unlink(TextToFileName(path).c_str()) == 0 ? S_OK : ResultOfErrno(errno);
}

class CMetaDataFactoryXMPSideCar final : public CFormatFactory {
public:
    CMetaDataFactoryXMPSideCar() : CFormatFactory(kRules) {}

private:
    bool Serves(const char16_t* mimeType) const override { return *mimeType && !IsSideCarExcludedMimeType(mimeType); }

    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        StreamStatus status;
        if (const HRESULT result = StatusOf(*stream.Get(), status); FAILED(result)) return result;
        const auto media = LocalPathOfUri(status.name);
        const auto path = media ? GetSideCarPath(*media, false) : std::nullopt;
        Ref<IStream> sideCar;
        if (!path || FAILED(OpenFileStream(*path, FileAccess::Read, sideCar.Put()))) return E_FAIL;

        const auto packet = ReadPacket(sideCar.Get());
        if (!packet || packet->empty()) return E_FAIL;
        return ExtractEmbeddedXmp(*packet, file, PacketTypeOf(file));
    }

    HRESULT WriteFile(const char16_t* uri, const Description& source) const override {
        const bool mayCreate = IsOptionOn(Option::CreateXMPSideCar);
        const auto media = LocalPathOfUri(uri);
        if (!media) return E_FAIL;
        // Without a side-car and leave to make one, or for a side-car itself, there is nothing to store.
        const auto path = GetSideCarPath(*media, mayCreate);
        if (!path) return S_FALSE;

        // Opened for writing, so that one which is read-only or in use is not replaced.
        Ref<IStream> sideCar;
        const HRESULT opened = OpenFileStream(*path, FileAccess::ReadWrite, sideCar.Put());
        const bool isNew = opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && mayCreate;
        if (FAILED(opened) && !isNew) return opened;
        const auto watched = isNew ? Ref<CWatchedStream>() : MakeRef<CWatchedStream>(*sideCar);
        std::optional<ByteVector> packet = isNew ? std::optional(ByteVector()) : ReadPacket(watched.Get());
        if (!packet) return watched && FAILED(watched->FirstFailure()) ? watched->FirstFailure() : E_FAIL;

        const HRESULT built = BuildEmbeddedXmp(*packet, source, PacketTypeOf(source));
        if (built != S_OK) return FAILED(built) ? built : S_FALSE;
        if (packet->empty()) return RemoveSideCar(*path);
        // Over the side-car that was read, and not over one that another program put in its place meanwhile.
        const HRESULT written = WriteFileAtomically(*path, *packet, isNew ? std::nullopt : FileIdentityOf(*sideCar));
        return SUCCEEDED(written) ? S_OK : written;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryXMPSideCar(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryXMPSideCar>(handler);
}

}  // namespace KvMetaData

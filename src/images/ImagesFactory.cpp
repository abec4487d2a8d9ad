// Describes the image files that the Exif factory has not, from their own headers.

#include "base/Ascii.h"
#include "base/Text.h"
#include "images/Factories.h"
#include "images/FormatRows.h"
#include "images/ImageStreams.h"
#include "images/headers/FixedHeaders.h"
#include "images/headers/GifHeader.h"
#include "images/headers/NamedHeaders.h"
#include "images/headers/PngHeader.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}}};

// Ties a MIME type to the name that is published and to the type that the header readers are asked
// for. FindFormatRow relies on the members `mimeType` and `match`.
struct ImageFormat {
    const char16_t* mimeType;
    std::u16string_view name;  // of the container and of its streams
    ImageType type;
    MimeMatch match = MimeMatch::Exact;
};

// Stands in for a MIME type without a row, so that a lookup always has a result. Its type asks for
// no particular format.
constexpr ImageFormat kUnknownFormat{u"", u"UNKNOWN", ImageType::Any};

// Searched from both ends of a description: the declared MIME type gives the type to look for, and
// the one that the reader reports gives the name. Rows may share a type, as EMF and WMF do, so the
// name cannot be derived from the type.
constexpr ImageFormat kImageFormats[] = {
    {u"image/jpeg", u"JPEG", ImageType::Jpeg},
    {u"image/jp2", u"JPEG_2000", ImageType::Any},
    {u"image/bmp", u"BITMAP_WIN", ImageType::Bmp, MimeMatch::Equivalent},
    {u"image/gif", u"GIF", ImageType::Gif},
    {u"image/tiff", u"TIFF", ImageType::Tiff},
    {u"image/x-tga", u"TGA", ImageType::Tga},
    {u"image/png", u"PNG", ImageType::Png},
    {u"image/pcx", u"PCX", ImageType::Pcx},
    {u"image/x-emf", u"EMF", ImageType::Wmf},
    {u"image/emf", u"EMF", ImageType::Wmf},
    {u"image/x-wmf", u"WMF", ImageType::Wmf, MimeMatch::Equivalent},  // after EMF, which is among its aliases
    {u"image/x-portable-pixmap", u"PPM", ImageType::Pnm},
    {u"image/x-portable-bitmap", u"PBM", ImageType::Pnm},
    {u"image/x-portable-graymap", u"PGM", ImageType::Pnm},
    {u"image/x-portable-anymap", u"PNM", ImageType::Pnm},
    {u"image/x-icon", u"ICO", ImageType::Ico},
    {u"image/x-cur", u"CUR", ImageType::Ico},
    {u"image/heic", u"HEIC", ImageType::Heic},
    {u"image/raw", u"RAW", ImageType::CameraRaw},
};

// The result refers to a constant of this file, so it stays valid after the caller's string is
// gone.
const ImageFormat& MapMimeToImageFormat(const char16_t* mimeType) {
    const ImageFormat* format = FindFormatRow(kImageFormats, mimeType);
    return format ? *format : kUnknownFormat;
}

// The first reader that accepts the stream wins, so the order of the creators decides when more
// than one would. Null means that none did.
std::unique_ptr<IImageProperties> CreateImageHeader(IStream* stream, ImageType type) {
    constexpr std::array kCreators = {
        CRAWHeader::Create, CHEICHeader::Create, CPNGHeader::Create, CGIFHeader::Create, CBMPHeader::Create,
        CTGAHeader::Create, CWMFHeader::Create,  CPCXHeader::Create, CPNMHeader::Create, CICOHeader::Create,
    };
    for (const auto create : kCreators) {
        // A bitmap without file header is looked for where the stream stands.
        CStream(stream).SeekTo(0);
        if (auto reader = create(stream, type)) return reader;
    }
    return nullptr;
}

// Each map holds one kind of value and so decides the kind of property. Texts arrive as ANSI and
// are widened.
void Publish(const ImageMetadataMaps& metadata, const Properties& file) {
    for (const auto& [name, text] : metadata.texts) file.Set(StringProperty{name.c_str()}, FromAnsi(text));
    for (const auto& [name, value] : metadata.reals) file.Set(DoubleProperty{name.c_str()}, value);
    for (const auto& [name, value] : metadata.integers) file.Set(LongProperty{name.c_str()}, value);
    for (const auto& [name, value] : metadata.booleans) file.Set(BooleanProperty{name.c_str()}, value);
    for (const auto& [name, time] : metadata.times) file.Set(TimeStampProperty{name.c_str()}, time);
}

// Takes the declared MIME type as a hint, lets the header readers find the real format, and then
// publishes what the chosen reader found: format, properties, image streams and last the XMP
// packet.
class CMetaDataFactoryImages final : public CFormatFactory {
public:
    CMetaDataFactoryImages() : CFormatFactory(kRules) {}

private:
    // Wider than the table: a type such as image/foo is served too, and then any reader may take
    // the file.
    bool Serves(const char16_t* mimeType) const override { return StartsWithNoCase(mimeType, u"image/"); }

    // An exception from a reader or from publishing ends as an error code. Properties that were
    // set before it are not taken back here.
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override try {
        const ImageType expected = MapMimeToImageFormat(file.Get(Property::MimeType).c_str()).type;
        auto reader = CreateImageHeader(stream.Get(), expected);
        // A second pass for a file whose content does not match its declared type. When the first
        // pass already asked for Any, it would only repeat the same search.
        if (!reader && expected != ImageType::Any) reader = CreateImageHeader(stream.Get(), ImageType::Any);
        if (!reader) return E_FAIL;

        // From here on the reader's MIME type counts: a GIF declared as image/png is published as
        // image/gif with the container GIF. A reported type without a row gives UNKNOWN.
        const std::u16string_view format = MapMimeToImageFormat(reader->GetMimeType()).name;
        file.Set(Property::MimeType, reader->GetMimeType());
        file.Set(Property::ContainerFormat, format);
        Publish(reader->GetProperties(), file);
        AddImageStreams(file, format, reader->GetImages());
        // The header alone makes a success. With a packet, the result of its extraction becomes
        // that of the whole call, although the header's properties are already set.
        if (reader->GetEmbeddedXmp().empty()) return S_OK;
        return ExtractEmbeddedXmp(reader->GetEmbeddedXmp(), file, XmpMimeType::Image);
    } catch (...) {
        return ZEL_E_CATASTROPHIC;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryImages(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryImages>(handler);
}

}  // namespace KvMetaData

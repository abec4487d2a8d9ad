// Describes JPEG, TIFF, HEIC and camera-RAW images by their Exif, IPTC and XMP data, and changes JPEG and TIFF files.

#include "base/Text.h"
#include "images/Factories.h"
#include "images/FormatRows.h"
#include "images/ImageStreams.h"
#include "images/exif/ExifProperties.h"
#include "images/exif/NativeDigests.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/FormatFactory.h"
#include "platform/SystemError.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kBlockSize = 16 * KiB;

// A write goes by the container format and not by the MIME type.
constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToStream, .write = {.checks = {Check::Rewind}}};

struct PhotoFormat {
    const char16_t* mimeType;
    std::u16string_view container;
    std::u16string_view stream;
    MimeMatch match = MimeMatch::Exact;
};

constexpr PhotoFormat kJpeg{u"image/jpeg", u"JPEG", u"JPEG", MimeMatch::Equivalent};
constexpr PhotoFormat kTiff{u"image/tiff", u"TIFF", u"TIFF", MimeMatch::Equivalent};
constexpr PhotoFormat kJps{u"image/x-jps", u"JPEG", u"JPS"};
constexpr PhotoFormat kMpo{u"image/mpo", u"MPO", u"MPO"};
constexpr PhotoFormat kPhotoFormats[] = {
    kJpeg, kTiff, kJps, kMpo, {u"image/heic", u"HEIC", u"HEIC"}, {u"image/raw", u"RAW", u"RAW"},
};

/// Stereo and multi-picture files look like any JPEG until their segments have been read.
PhotoFormat RefineFormat(PhotoFormat format, const CExifInfo& exif, const Properties& file) {
    if (const auto descriptor = exif.GetJpsInfo()) {
        format.stream = kJps.stream;
        file.Set(Property::MimeType, kJps.mimeType);
        file.Set(Property::StereoscopicDescriptor, *descriptor);
    } else if (const int32_t pictures = exif.GetMpfImageCount(); pictures > 0) {
        format = pictures > 1 ? kMpo : kJpeg;
        file.Set(Property::MimeType, format.mimeType);
        file.Set(Property::NumberOfIndividualImages, pictures);
    }
    return format;
}

constexpr HRESULT kDamaged = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
constexpr HRESULT kOutgrown = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
constexpr HRESULT kUnknownExtent = HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);

/// Why a file could not be read for a rewrite or saved; a failing disk is the stream's to tell. What is left is a file
/// that its structure would not let be rewritten whole: a segment, directory or index that is damaged or cut short.
HRESULT RefusalOf(const CExifInfo& exif, const CStream& stream) {
    if (stream.HasFailed()) return E_FAIL;
    if (exif.IsCutShort()) return kDamaged;
    if (exif.HoldsDataOfUnknownExtent()) return kUnknownExtent;
    return exif.OutgrowsItsSegments() ? kOutgrown : kDamaged;
}

/// S_FALSE when the packet stays as it is.
HRESULT UpdateXmp(CExifInfo& exif, const Properties& source, const Properties& given) {
    ByteVector packet = ToVector(exif.GetXmp());
    const Properties now = Properties::Create();
    PublishExifTags(exif, now);
    const NativeTags native{.before = given, .after = now};
    const ScopedNativeDigests digests(exif, source);
    const HRESULT result =
        BuildEmbeddedXmp(packet, source, packet.empty() ? XmpMimeType::ImageFull : XmpMimeType::Image, &native);
    // A JPEG holds its packet in one segment.
    return result == S_OK && !exif.SetXmp(packet) ? kOutgrown : result;
}

class CMetaDataFactoryExif final : public CFormatFactory {
public:
    CMetaDataFactoryExif() : CFormatFactory(kRules) {}

private:
    bool Serves(const char16_t* mimeType) const override { return FindFormatRow(kPhotoFormats, mimeType) != nullptr; }

    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const PhotoFormat* named = FindFormatRow(kPhotoFormats, file.Get(Property::MimeType).c_str());
        if (!named) return E_FAIL;
        CExifInfo exif;
        exif.SetFileName(stream.GetName());
        CBufferedStreamReader in(stream.Get(), kBlockSize);
        exif.Read(in, ExifPurpose::Describe);  // a damaged file still gives what was found

        PublishTags(exif, file);

        const PhotoFormat format = RefineFormat(*named, exif, file);
        file.Set(Property::ContainerFormat, format.container);
        if (!exif.GetSofRecords().empty()) {
            AddImageStreams(file, format.stream, exif.GetSofRecords());
        } else if (auto image = exif.GetImageInfo()) {
            // The tags of an edited photo often still give the camera's size.
            if (const auto shown = exif.GetShownSize()) {
                image->width = shown->x;
                image->height = shown->y;
            }
            AddImageStreams(file, format.stream, {&*image, 1});
        }
        return S_OK;
    }

    /// The packet first: where both have a value, the tags mostly win.
    void PublishTags(const CExifInfo& exif, const Properties& file) const {
        // The native digests matter only to a write: no reader of XMP compares them.
        if (const Bytes packet = exif.GetXmp(); !packet.empty()) ExtractEmbeddedXmp(packet, file, XmpMimeType::Image);
        if (exif.IsEmpty()) return;
        PublishExifTags(exif, file);
        const Bytes thumbnail = exif.GetThumbnail();
        if (!thumbnail.empty() && !file.Has(Property::Exif::ThumbnailFile) && !IsOptionOn(Option::IgnoreThumbnails))
            file.Set(Property::Exif::ThumbnailFile, thumbnail);
    }

    bool WritesFile(const Description& file) const override {
        return IsOneOf(file.Get(Property::ContainerFormat), kJpeg.container, kMpo.container, kTiff.container);
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        if (!WritesFile(source)) return E_FAIL;
        const std::u16string container = source.Get(Property::ContainerFormat);
        CExifInfo exif;
        if (CBufferedStreamReader in(stream.Get(), kBlockSize); !exif.Read(in))
            return in.Failed() ? E_FAIL : RefusalOf(exif, stream);

        // The host changed what differs from what a read gives.
        const Properties given = Properties::Create();
        PublishTags(exif, given);
        // What the tags take is marked as handled, and so stays out of the XMP packet.
        if (!IsOptionOn(Option::IgnoreThumbnails)) UpdateThumbnail(exif, source, given);
        UpdatePositionAndDate(exif, source, given);
        container == kJpeg.container ? UpdateRating(exif, source, given) : RemoveRating(exif);
        const HRESULT result = UpdateXmp(exif, source, given);
        if (FAILED(result)) return result;
        return exif.Save(stream) ? result : RefusalOf(exif, stream);
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryExif(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryExif>(handler);
}

}  // namespace KvMetaData

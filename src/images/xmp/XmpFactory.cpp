#include "images/xmp/XmpFactory.h"

#include "base/Table.h"
#include "images/Factories.h"
#include "images/xmp/EmbeddedXmp.h"
#include "images/xmp/ToolkitLosses.h"
#include "images/xmp/XmpConverters.h"

namespace KvMetaData {
namespace {

using namespace XmpSchema;
using namespace XmpConverters;

constexpr Opening kOpening{.checks = {Check::MimeType, Check::Rewind}};
constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToStream, .extract = kOpening, .write = kOpening};

struct XmpPropertyMapping {
    const char* schema;
    const char* xmpName;
    const char16_t* property;
    Conversion conversion;
    bool editable = true;

    XmpPath Path() const { return {schema, xmpName}; }
};

constexpr Conversion ReadOnly(Conversion conversion) {
    return {conversion.read};
}

constexpr XmpPropertyMapping kTitle{dc, "title", Property::Title, kDefaultText};
constexpr XmpPropertyMapping kSubTitle{dc, "description", Property::SubTitle, kDefaultText};
constexpr XmpPropertyMapping kKeywords{dc, "subject", Property::HeadwordList, kKeywordBag};
constexpr XmpPropertyMapping kCreator{dc, "creator", Property::Creator, kFirstItem};
constexpr XmpPropertyMapping kArtist{xmpDM, "artist", Property::Creator, kText};
constexpr XmpPropertyMapping kAlbum{xmpDM, "album", Property::Album, kText};
constexpr XmpPropertyMapping kComposer{xmpDM, "composer", Property::Composer, kText};
constexpr XmpPropertyMapping kGenre{xmpDM, "genre", Property::Genre, kText};
constexpr XmpPropertyMapping kComment{xmpDM, "logComment", Property::Comment, kText};
constexpr XmpPropertyMapping kReleaseDate{xmpDM, "releaseDate", Property::ReleaseDate, kText};
constexpr XmpPropertyMapping kTrackNumber{xmpDM, "trackNumber", Property::TrackNumber, kInteger};
constexpr XmpPropertyMapping kStars{xmp, "Rating", Property::Rating, kRating};

constexpr XmpPropertyMapping XmpDataMappingTable[] = {
    kTitle, kSubTitle, kKeywords, kAlbum, kArtist, kComposer, kGenre, kComment, kReleaseDate, kTrackNumber, kStars,
};

constexpr XmpPropertyMapping XmpAsfMappingTable[] = {
    kTitle, kCreator, kSubTitle, kKeywords, kAlbum, kComposer, kGenre, kComment, kReleaseDate, kTrackNumber, kStars,
};

constexpr XmpPropertyMapping XmpImageMappingTable[] = {
    kTitle,
    kArtist,
    kKeywords,
    {xmp, "CreateDate", Property::Exif::DateTimeOriginal, kDate},
    {dc, "description", Property::Exif::ImageDescription, kDefaultText, false},  // alias tiff:ImageDescription
    {tiff, "Artist", Property::Exif::Artist, kText, false},                      // alias of the first dc:creator
    {tiff, "Make", Property::CameraManufacturer, ReadOnly(kText)},
    {tiff, "Model", Property::CameraModel, ReadOnly(kText)},
    {tiff, "DateTime", Property::Exif::DateTime, ReadOnly(kDate)},
    {tiff, "Orientation", Property::PictureOrientation, kOrientation},
    {tiff, "ImageWidth", Property::Exif::ImageWidth, ReadOnly(kInteger)},
    {tiff, "ImageLength", Property::Exif::ImageHeight, ReadOnly(kInteger)},
    {exif, "ApertureValue", Property::LensAperture, kRational},
    {exif, "BrightnessValue", Property::Brightness, kRational},
    {exif, "FocalLength", Property::FocalLength, kRational},
    {exif, "ExposureTime", Property::ExposureTime, kRational},
    {exif, "FNumber", Property::Exif::FNumber, kRational},
    {exif, "ShutterSpeedValue", Property::ShutterSpeed, kRational},
    {exif, "ExposureBiasValue", Property::ExposureBias, kRational},
    {exif, "LightSource", Property::LightSource, ReadOnly(kInteger)},
    {exif, "ExposureProgram", Property::Exif::ExposureProgram, ReadOnly(kInteger)},
    {exif, "ColorSpace", Property::Exif::ColorSpace, ReadOnly(kInteger)},
    {exif, "WhiteBalance", Property::Exif::WhiteBalance, ReadOnly(kInteger)},
    {exif, "Flash", Property::FlashUsed, kFlashFired},
    {exif, "ISOSpeedRatings", Property::ISO12232Speed, kIsoSpeed},
    {exif, "GPSLatitude", Property::Exif::GPSLatitude, kGpsCoordinate},
    {exif, "GPSLongitude", Property::Exif::GPSLongitude, kGpsCoordinate},
    kStars,
    {MicrosoftPhoto, "Rating", Property::Exif::RatingPercent, kInteger},
    {GPano, "ProjectionType", Property::GPano::ProjectionType, kText},
    {GPano, "CroppedAreaImageWidthPixels", Property::GPano::CroppedAreaImageWidthPixels, kInteger},
    {GPano, "CroppedAreaImageHeightPixels", Property::GPano::CroppedAreaImageHeightPixels, kInteger},
    {GPano, "FullPanoWidthPixels", Property::GPano::FullPanoWidthPixels, kInteger},
    {GPano, "FullPanoHeightPixels", Property::GPano::FullPanoHeightPixels, kInteger},
    {GPano, "CroppedAreaLeftPixels", Property::GPano::CroppedAreaLeftPixels, kInteger},
    {GPano, "CroppedAreaTopPixels", Property::GPano::CroppedAreaTopPixels, kInteger},
};

// As cameras of one maker and some tools write it.
constexpr char kMicrosoftPhotoWithoutSlash[] = "http://ns.microsoft.com/photo/1.0";

/// A property that holds the same fact as a row's, in its own form.
struct XmpKin {
    const char16_t* property;
    const char* schema;
    const char* xmpName;
    Conversion conversion;
    /// The row's own property, in a namespace of another spelling: read where the row's is missing, and written in
    /// its place where the packet has only it.
    bool isSpelling = false;

    XmpPath Path() const { return {schema, xmpName}; }
};

// Other programs show these, each the one that they know.
constexpr XmpKin kKin[] = {
    {Property::Creator, xmpDM, "artist", kText},
    {Property::Creator, dc, "creator", kFirstItem},
    {Property::Exif::DateTimeOriginal, xmp, "CreateDate", kDate},
    {Property::Exif::DateTimeOriginal, photoshop, "DateCreated", kDate},
    {Property::Exif::DateTimeOriginal, exif, "DateTimeOriginal", kDate},
    {Property::Exif::RatingPercent, kMicrosoftPhotoWithoutSlash, "Rating", kInteger, true},
};

/// A property that holds a row's fact: one of the row's kin, or one that the packet holds under a name that the toolkit
/// takes for another name of the row's property or of a kin's, and that is kept apart from it.
struct Kin {
    XmpPath path;
    Conversion conversion;
    bool isSpelling;
};

/// What the toolkit answers for `path` from.
XmpPath ActualOf(const XmpPath& path) {
    const ToolkitAlias* alias = AliasNamedBy(path);
    return alias ? XmpPath{alias->actualSchema, std::string(alias->actualName)} : path;
}

/// The alias holds the whole property that `of` reads, or a text that stands for an item of it.
Conversion ConversionOfAlias(const ToolkitAlias& alias, const XmpPath& of, const Conversion& conversion) {
    const ToolkitAlias* own = AliasNamedBy(of);
    if (alias.form == ToolkitAlias::Form::Whole && (!own || own->form == ToolkitAlias::Form::Whole)) return conversion;
    return conversion.write ? kTextOfAnyForm : ReadOnly(kTextOfAnyForm);
}

/// The packet's aliases of what `of` reads, which the packet keeps apart from it, as kin of the same kind as `of`.
void AddAliasesOf(const XmpPath& of, const Conversion& conversion, bool isSpelling, const KeptAliases& kept,
                  std::vector<Kin>& kin) {
    if (kept.empty()) return;
    const XmpPath actual = ActualOf(of);
    for (const ToolkitAlias* alias : kept) {
        if (alias->sameFact && std::string_view(alias->actualSchema) == actual.schema &&
            alias->actualName == actual.name)
            kin.push_back({KeptApart(*alias), ConversionOfAlias(*alias, of, conversion), isSpelling});
    }
}

/// The kin of a row, but not the row's own property, that `want` picks.
std::vector<Kin> KinOf(const XmpPropertyMapping& row, const KeptAliases& kept, bool (*want)(const Kin&)) {
    std::vector<Kin> kin;
    for (const XmpKin& other : kKin) {
        const bool same =
            std::string_view(other.schema) == row.schema && std::string_view(other.xmpName) == row.xmpName;
        if (std::u16string_view(other.property) == row.property && !same)
            kin.push_back({other.Path(), other.conversion, other.isSpelling});
    }
    const size_t named = kin.size();
    AddAliasesOf(row.Path(), row.conversion, true, kept, kin);
    for (size_t i = 0; i < named; ++i) {
        const Kin other = kin[i];  // the list grows
        if (!other.isSpelling) AddAliasesOf(other.path, other.conversion, false, kept, kin);
    }
    std::erase_if(kin, [&](const Kin& one) { return !want(one); });
    return kin;
}

bool IsSpelling(const Kin& kin) {
    return kin.isSpelling;
}

bool HoldsTheSameFact(const Kin& kin) {
    return !kin.isSpelling;
}

struct PacketKind {
    std::u16string_view mimeType;
    std::span<const XmpPropertyMapping> mappings;
    bool compact;
};

constexpr PacketKind kPacketKinds[] = {
    {XmpMimeType::Image, XmpImageMappingTable, true}, {XmpMimeType::ImageFull, XmpImageMappingTable, false},
    {XmpMimeType::Data, XmpDataMappingTable, true},   {XmpMimeType::DataFull, XmpDataMappingTable, false},
    {XmpMimeType::Asf, XmpAsfMappingTable, false},    {XmpMimeType::AsfFull, XmpAsfMappingTable, false},
};

const PacketKind* FindKind(std::u16string_view mimeType) {
    return FindRow(kPacketKinds, &PacketKind::mimeType, mimeType);
}

/// Whether the packet can give the row anything. Each look-up costs as much as listing the schemas of a packet, and
/// most rows name a schema that the packet does not have.
bool MayHold(const std::optional<std::vector<std::string>>& schemas, const XmpPropertyMapping& row,
             const KeptAliases& kept) {
    if (!schemas) return true;
    const auto holds = [&](std::string_view schema) { return std::ranges::find(*schemas, schema) != schemas->end(); };
    const std::string_view schema = row.schema;
    if (holds(schema)) return true;
    for (const Kin& spelling : KinOf(row, kept, IsSpelling)) {
        if (holds(spelling.path.schema)) return true;
    }
    const ToolkitAlias* alias = AliasNamedBy(row.Path());
    return alias && holds(alias->actualSchema);
}

void ReadPath(const XmpPath& path, Reader* read, const XmpMeta& packet, const Properties& file,
              const char16_t* property) try {
    if (!file.Has(property)) read(packet, path, file, property);
} catch (const XmpError&) {
    // One malformed property does not spoil the others.
}

void ReadRow(const XmpPropertyMapping& row, const XmpMeta& packet, const KeptAliases& kept, const Properties& file) {
    ReadPath(row.Path(), row.conversion.read, packet, file, row.property);
    for (const Kin& spelling : KinOf(row, kept, IsSpelling))
        ReadPath(spelling.path, spelling.conversion.read, packet, file, row.property);
}

void ReadRows(const PacketKind& kind, const XmpMeta& packet, const KeptAliases& kept, const Properties& file) {
    // Each look-up takes the toolkit's process-wide locks. Threads that fight over them call by call are far slower
    // than threads that take turns packet by packet.
    static std::mutex turn;
    const std::lock_guard guard(turn);
    const auto schemas = packet.Schemas();
    for (const XmpPropertyMapping& row : kind.mappings) {
        if (MayHold(schemas, row, kept)) ReadRow(row, packet, kept, file);
    }
}

/// A value that does not read, such as a coordinate without its letter or a date that is only a year, was never shown
/// to the host, who cannot have meant to remove it.
bool Publishes(const XmpPath& path, const Conversion& conversion, const XmpMeta& packet, const char16_t* property) {
    const Properties read = Properties::Create();
    conversion.read(packet, path, read, property);
    return read.Has(property);
}

/// Whether the packet changed. Where the host changed the property, what the packet holds is an old value, read or not.
bool WritePath(const XmpPath& path, const Conversion& conversion, XmpMeta& packet, const Properties& source,
               const char16_t* property, bool changedByHost) try {
    if (!source.Has(property))
        return (changedByHost || Publishes(path, conversion, packet, property)) && conversion.remove(packet, path);
    return conversion.write(packet, path, source, property);
} catch (const XmpError&) {
    return false;
}

/// A namespace that the packet does not use may be unknown to the toolkit, which then refuses to look.
bool Holds(const XmpMeta& packet, const XmpPath& path) {
    try {
        return packet.Has(path);
    } catch (const XmpError&) {
        return false;
    }
}

/// The row's property goes where the packet has it, or under the spelling that the packet has; the properties that
/// hold the same fact follow it where the packet has them, and only when it changes, so that one of them that the host
/// did not change stays as it is. Where the packet has both spellings, the host was shown the row's own: the other
/// follows it only when that changes.
bool WriteRow(const XmpPropertyMapping& row, XmpMeta& packet, const KeptAliases& kept, const Properties& source,
              bool changedByHost) {
    const std::vector<Kin> spellings = KinOf(row, kept, IsSpelling);
    const bool spelledOwn = Holds(packet, row.Path());
    const bool spelledOtherwise =
        std::ranges::any_of(spellings, [&](const Kin& spelling) { return Holds(packet, spelling.path); });
    bool changed = false;
    if (spelledOwn || !spelledOtherwise)
        changed = WritePath(row.Path(), row.conversion, packet, source, row.property, changedByHost);
    for (const Kin& spelling : spellings) {
        if ((!spelledOwn || changed) && Holds(packet, spelling.path))
            changed |= WritePath(spelling.path, spelling.conversion, packet, source, row.property, changedByHost);
    }
    if (!changed) return false;
    for (const Kin& kin : KinOf(row, kept, HoldsTheSameFact)) {
        if (Holds(packet, kin.path)) WritePath(kin.path, kin.conversion, packet, source, row.property, true);
    }
    return true;
}

void MarkXmpUpdated(XmpMeta& packet) {
    if (const XmpPath tool{xmp, "CreatorTool"}; packet.Has(tool)) packet.SetText(tool, "Updated By Kelvra");
    if (const XmpPath date{xmp, "MetadataDate"}; packet.Has(date)) packet.SetDate(date, XmpDate::Now());
}

/// They vouch that the packet agrees with the format's own tags, which it may no longer do.
void DeleteXmpNativeDigests(XmpMeta& packet) {
    for (const char* schema : {wav, asf, tiff, exif}) packet.Delete({schema, "NativeDigest"});
}

std::optional<XmpMeta> ParseAsIs(Bytes bytes) {
    try {
        return XmpMeta(bytes);
    } catch (const XmpError&) {
        return std::nullopt;
    }
}

/// The packet as the toolkit reads it, and the bytes that it read.
struct ReadPacket {
    XmpMeta packet;
    Bytes bytes;
    ByteVector converted;  // where the bytes as they are would not do
    KeptAliases kept;

    Bytes Readable() const { return converted.empty() ? bytes : Bytes(converted); }
};

std::optional<ReadPacket> Parse(Bytes bytes) {
    ByteVector converted = ReadableByToolkit(bytes);
    auto packet = ParseAsIs(converted.empty() ? bytes : Bytes(converted));
    if (!packet) return std::nullopt;
    KeptAliases kept = AliasesKeptIn(converted);
    return ReadPacket{std::move(*packet), bytes, std::move(converted), std::move(kept)};
}

/// Runs `work(packet, the bytes that the toolkit read, the aliases kept apart, the size of the stream's content)`.
template <class Work>
HRESULT WithPacket(CStream& stream, Work work) try {
    if (!XmpToolkitReady()) return E_FAIL;
    const ByteVector bytes = stream.ReadUpTo(UINT64_MAX);
    if (stream.HasFailed()) return E_FAIL;
    std::optional<ReadPacket> read = Parse(Bytes(bytes));
    if (!read) return kPacketDoesNotParse;
    return work(read->packet, read->Readable(), read->kept, bytes.size());
} catch (const std::exception&) {
    return E_FAIL;
}

bool HoldsNothing(const XmpMeta& packet) {
    const auto schemas = packet.Schemas();
    return schemas && schemas->empty();
}

/// Nothing for a packet left with nothing in it.
ByteVector Serialize(const PacketKind& kind, const XmpMeta& packet, size_t oldSize, const ToolkitLosses& losses) {
    if (HoldsNothing(packet)) return {};
    return WithToolkitLosses(kind.compact ? packet.SerializeCompact() : packet.SerializeFull(oldSize), losses);
}

}  // namespace

CMetaDataFactoryXMP::CMetaDataFactoryXMP(XmpUse use, const std::vector<std::u16string_view>* changedByHost)
    : CFormatFactory(kRules), m_use(use), m_changedByHost(changedByHost) {}

bool CMetaDataFactoryXMP::Serves(const char16_t* mimeType) const {
    return FindKind(mimeType) != nullptr;
}

HRESULT CMetaDataFactoryXMP::Describe(CStream& stream, const Description& file, const Request&) const {
    const PacketKind& kind = *FindKind(file.Get(Property::MimeType));
    return WithPacket(stream, [&](const XmpMeta& packet, Bytes, const KeptAliases& kept, size_t) {
        ReadRows(kind, packet, kept, file);
        return S_OK;
    });
}

HRESULT CMetaDataFactoryXMP::Write(CStream& stream, const Description& source) const {
    const PacketKind& kind = *FindKind(source.Get(Property::MimeType));
    return WithPacket(stream, [&](XmpMeta& packet, Bytes readable, const KeptAliases& kept, size_t oldSize) {
        const ToolkitLosses losses = FindToolkitLosses(readable);
        PutBackTranslations(packet, losses);
        bool changed = false;
        for (const XmpPropertyMapping& row : kind.mappings) {
            if (row.conversion.write && (row.editable || m_use == XmpUse::Direct))
                changed |= WriteRow(row, packet, kept, source, ChangedByHost(row.property));
        }
        if (!changed) return S_OK;

        MarkXmpUpdated(packet);
        DeleteXmpNativeDigests(packet);
        return stream.ReplaceRange(0, oldSize, Serialize(kind, packet, oldSize, losses)) ? S_OK : E_FAIL;
    });
}

bool CMetaDataFactoryXMP::ChangedByHost(std::u16string_view property) const {
    return m_changedByHost && std::ranges::find(*m_changedByHost, property) != m_changedByHost->end();
}

HRESULT DescribeXmpPacket(Bytes packet, const Properties& file, const char16_t* mimeType) try {
    const PacketKind* kind = mimeType ? FindKind(mimeType) : nullptr;
    if (!kind || !XmpToolkitReady()) return E_FAIL;
    const auto read = Parse(packet);
    if (!read) return E_FAIL;
    ReadRows(*kind, read->packet, read->kept, file);
    return S_OK;
} catch (...) {
    return E_FAIL;
}

IMetaDataFactory* CreateMetaDataFactoryXMP(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryXMP>(handler, XmpUse::Direct);
}

}  // namespace KvMetaData

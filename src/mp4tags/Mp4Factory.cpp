// MP4, QuickTime and 3GP files and, through the same container library, AVI files.

#include "lib/FormatFactory.h"
#include "mp4tags/Factories.h"
#include "mp4tags/MovieDescription.h"
#include "mp4tags/Mp4Chapters.h"
#include "mp4tags/Mp4Tags.h"
#include "mp4tags/QuickTimeItems.h"
#include "mp4tags/StreamIo.h"

namespace KvMetaData {
namespace {

struct ContainerFormat {
    const char16_t* mimeType;
    std::u16string_view name;
};

constexpr ContainerFormat kMp4ContainerFormatTable[] = {
    {u"video/mp4", u"MPEG4"},     {u"audio/mp4", u"MPEG4"},   {u"video/quicktime", u"MOV"},
    {u"audio/quicktime", u"MOV"}, {u"video/avi", u"AVI"},     {u"video/3gpp", u"3GPP"},
    {u"audio/3gpp", u"3GPP"},     {u"video/3gpp2", u"3GPP2"}, {u"audio/3gpp2", u"3GPP2"},
};

constexpr FactoryRules kRules{.capabilities = kCanExtract | kCanWriteToStream,
                              .extract = {.checks = {Check::NoStreams, Check::MimeType}},
                              .write = {.checks = {Check::MimeType}}};

const ContainerFormat* FindContainerFormat(const char16_t* mimeType) {
    for (const ContainerFormat& row : kMp4ContainerFormatTable) {
        if (IsEquivalentMimeType(mimeType, row.mimeType)) return &row;
    }
    return nullptr;
}

class CMetaDataFactoryMP4 final : public CFormatFactory {
public:
    CMetaDataFactoryMP4() : CFormatFactory(kRules) {}

private:
    bool Serves(const char16_t* mimeType) const override { return FindContainerFormat(mimeType) != nullptr; }

    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // The headers alone still describe a file whose tables or index are broken.
        const ContainerFileHolder holder(stream.Get(), {Mp4::ContainerMode::Read, Mp4::ContainerMode::ReadHeaders});
        return holder.Get() ? DescribeMovie(*stream.Get(), *holder.Get(), file)
                            : ReadMp4Tags(*stream.Get(), nullptr, file, *this);
    }

    bool WritesFile(const Description& file) const override { return WritesMp4Tags(file) || IsQuickTime(file); }

    HRESULT Write(CStream& stream, const Description& source) const override {
        return WritesMp4Tags(source) ? WriteMp4Tags(*stream.Get(), source, *this) : GuardQuickTimeItems(stream, source);
    }

    static bool IsQuickTime(const Description& file) {
        const ContainerFormat* format = FindContainerFormat(file.Get(Property::MimeType).c_str());
        return format && format->name == u"MOV";
    }

    /// A QuickTime movie's own tags are only read, and they win over its XMP packet, which its other writer stores.
    /// A write that would change one of them is refused before anything is written: the packet would hold the new
    /// value, yet every reader would still show the old one. Otherwise there is nothing to store here.
    static HRESULT GuardQuickTimeItems(CStream& stream, const Description& source) {
        const ContainerFileHolder holder(stream.Get(), {Mp4::ContainerMode::Read, Mp4::ContainerMode::ReadHeaders});
        Mp4::MovieInfo movie;
        if (!holder.Get() || Failed(ContainerGetMovieInfo(*holder.Get(), movie))) return S_FALSE;
        const bool changes =
            movie.kind == Mp4::ContainerFileKind::QuickTime && ChangesQuickTimeItems(*holder.Get(), source);
        return changes ? E_NOTIMPL : S_FALSE;
    }

    HRESULT DescribeMovie(IStream& stream, Mp4::ContainerFile& container, const Description& file) const {
        const ContainerFormat* format = FindContainerFormat(file.Get(Property::MimeType).c_str());
        Mp4::MovieInfo movie;
        if (!format || Failed(ContainerGetMovieInfo(container, movie))) return E_FAIL;

        MovieDescriber describer(container, movie, file);
        file.Set(Property::ContainerFormat, format->name);
        describer.DescribeLength(int64_t(container.io.FileSize()));
        if (format->name != u"AVI") SetMp4MovieTimes(file, movie);
        if (const HRESULT result = describer.DescribeTracks(); FAILED(result)) return result;
        const HRESULT chapters = ReadMp4Chapters(container, file, IsOptionOn(Option::IgnoreChapterImages));
        if (movie.kind == Mp4::ContainerFileKind::QuickTime) ReadQuickTimeItems(container, file);
        describer.Classify();
        const HRESULT tags = ReadMp4Tags(stream, &container, file, *this);
        return tags == S_OK ? chapters : tags;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryMP4(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryMP4>(handler);
}

}  // namespace KvMetaData

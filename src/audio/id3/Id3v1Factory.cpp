// The factory for the ID3v1 tag of MPEG audio. A write makes the whole tag anew from the properties.

#include "audio/Factories.h"
#include "audio/ape/ApeFooter.h"
#include "audio/id3/Id3v1Tag.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

using namespace Id3;

constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {u"audio/mpeg", u"audio/mp1", u"audio/mp2"},
};

constexpr std::pair<std::u16string Id3v1Tag::*, StringProperty> kTextFields[] = {
    {&Id3v1Tag::title, Property::Title},
    {&Id3v1Tag::artist, Property::Creator},
    {&Id3v1Tag::album, Property::Album},
    {&Id3v1Tag::comment, Property::Comment},
};

std::optional<Id3v1Tag> ReadTag(CStream& stream, int64_t size) {
    // The footer of an APE tag stands right before an ID3v1 tag, and the APE factory looks for it next. Read with it,
    // a stream that keeps what it read last serves both at once.
    constexpr int64_t kTailSize = kApeFooterSize + kId3v1Size;
    if (size <= int64_t(kId3v1Size)) return std::nullopt;
    const auto tail = stream.ReadAt<kTailSize>(uint64_t(std::max(size - kTailSize, int64_t{0})));
    if (int64_t(tail.size()) != std::min(size, kTailSize)) return std::nullopt;
    const Bytes block = Bytes(tail).last(kId3v1Size);
    if (!IsId3v1Tag(block)) return std::nullopt;
    return ParseId3v1Tag(block);
}

void Publish(const Id3v1Tag& tag, const Properties& file) {
    for (const auto& [field, property] : kTextFields) {
        if (!(tag.*field).empty()) file.Set(property, tag.*field);
    }
    if (tag.genre < Id3v1GenreTable.size()) file.Set(Property::Genre, Id3v1GenreTable[tag.genre]);
    if (tag.track != 0) file.Set(Property::TrackNumber, tag.track);
    if (tag.year != 0) file.Set(Property::ProductionYear, tag.year);
}

Id3v1Tag Collect(const Properties& source) {
    Id3v1Tag tag{.year = source.Get(Property::ProductionYear), .track = source.Get(Property::TrackNumber)};
    for (const auto& [field, property] : kTextFields) tag.*field = source.Get(property);
    const auto genre = std::ranges::find(Id3v1GenreTable, source.Get(Property::Genre));
    if (genre != Id3v1GenreTable.end()) tag.genre = uint8_t(genre - Id3v1GenreTable.begin());
    return tag;
}

class CMetaDataFactoryID3v11 final : public CFormatFactory {
public:
    CMetaDataFactoryID3v11() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const auto tag = ReadTag(stream, stream.GetSize());
        if (!tag) return E_FAIL;
        Publish(*tag, file);
        return S_OK;
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        const int64_t size = stream.GetSize();
        const uint64_t oldSize = ReadTag(stream, size) ? kId3v1Size : 0;
        if (stream.HasFailed()) return E_FAIL;
        if (stream.ReplaceRange(uint64_t(size) - oldSize, oldSize, BuildId3v1Tag(Collect(source)))) return S_OK;
        return FAILED(stream.LastResult()) ? stream.LastResult() : E_FAIL;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryID3v11(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryID3v11>(handler);
}

}  // namespace KvMetaData

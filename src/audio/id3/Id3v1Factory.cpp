// The factory for the ID3v1 tag of MPEG audio. A write makes the whole tag anew from the properties.

#include "audio/Factories.h"
#include "audio/ape/ApeFooter.h"
#include "audio/id3/Id3v1Tag.h"
#include "audio/id3/Tag.h"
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

// At the end, or in front of an ID3v2 tag with a footer that some taggers append behind it.
std::optional<uint64_t> FindOldTag(CStream& stream, int64_t size) {
    if (ReadTag(stream, size)) return uint64_t(size) - kId3v1Size;
    const auto trailing = LocateId3v2FooterTag(stream);
    if (!trailing || *trailing < kId3v1Size) return std::nullopt;
    const uint64_t position = *trailing - kId3v1Size;
    if (!IsId3v1Tag(stream.ReadAt<kId3v1Size>(position))) return std::nullopt;
    return position;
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

    // The new tag goes to the very end, where readers look for it, and the old one goes wherever it stood.
    HRESULT Write(CStream& stream, const Description& source) const override {
        const int64_t size = stream.GetSize();
        if (size < 0) return E_FAIL;
        const std::optional<uint64_t> old = FindOldTag(stream, size);
        const uint64_t start = old.value_or(uint64_t(size));
        const uint64_t behind = old ? *old + kId3v1Size : start;
        ByteVector bytes = stream.ReadAt(behind, uint64_t(size) - behind);
        if (stream.HasFailed() || bytes.size() != uint64_t(size) - behind) return E_FAIL;
        Append(bytes, BuildId3v1Tag(Collect(source)));
        if (stream.ReplaceRange(start, uint64_t(size) - start, bytes)) return S_OK;
        return FAILED(stream.LastResult()) ? stream.LastResult() : E_FAIL;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryID3v11(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryID3v11>(handler);
}

}  // namespace KvMetaData

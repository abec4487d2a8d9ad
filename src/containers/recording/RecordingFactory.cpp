// Adds the programme information of a TV recording to what the MPEG factory has found.

#include "base/Numbers.h"
#include "base/Text.h"
#include "containers/Factories.h"
#include "containers/recording/MetadataBlock.h"
#include "lib/FormatFactory.h"
#include "lib/TextProperty.h"
#include "platform/xml/XmlDom.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.mimeTypes = {u"video/mpeg2"}, .extract = {.checks = {Check::MimeType}}};

// The rating is parsed as a 32-bit integer, although the property that receives it holds a double.
// The signature is the one the rating row of the table passes to TextProperty beside its getter.
bool SetWholeRating(const Properties& target, const char16_t* name, std::u16string_view text) {
    return target.Set(DoubleProperty{name}, ParseInt32(text));
}

struct RecordingItem {
    std::u16string_view element;
    TextProperty property;
    bool isList = false;
};

constexpr RecordingItem TvRecordingItemTable[] = {
    {u"upnpMediaClass", Property::UPnPMediaClass},
    {u"genres", Property::Genre, true},
    {u"composer", Property::Composer, true},
    {u"year", Property::ProductionYear},
    {u"title", Property::Title},
    {u"directors", Property::Director, true},
    {u"actors", Property::Actors, true},
    {u"country", Property::Country},
    {u"originalTitle", Property::OriginalTitle},
    {u"duration", Property::Duration},
    {u"rating", {Property::Rating, GetDoublePropertyText, SetWholeRating}},
};

// A missing value attribute counts as failure and ends the parse with E_FAIL. An empty one counts
// as success but stores nothing, so the property keeps what it had.
bool ReadValueItem(const XmlDomElement& element, const TextProperty& property, const Properties& file) {
    const auto value = element.GetAttribute(u"value");
    return value && (value->empty() || property.Store(file, *value));
}

// Empty and missing values leave no stray separator: "Drama", "" and "Crime" become "Drama;
// Crime". Unlike ReadValueItem, an empty result still goes to Store.
bool ReadListItem(const XmlDomElement& element, const TextProperty& property, const Properties& file) {
    std::u16string joined;
    for (const XmlDomElement* item : element.GetElementsByTagName(u"item")) {
        const std::u16string_view value = item->GetAttribute(u"value").value_or(u"");
        if (!value.empty()) joined.append(joined.empty() ? u"" : u"; ").append(value);
    }
    return property.Store(file, joined);
}

HRESULT ParseRecordingMetadataXml(std::u16string_view text, const Properties& file) {
    const auto root = LoadXml(text);
    if (!root || root->name != u"recordingMetadata") return E_FAIL;
    const auto version = root->GetAttribute(u"version");
    // An absent attribute compares unequal to the text too, so both cases arrive here. Another
    // version is accepted without storing anything; no version at all is a failure.
    if (version != u"1.0") return version ? S_OK : E_FAIL;

    for (const RecordingItem& item : TvRecordingItemTable) {
        const auto elements = root->GetElementsByTagName(item.element);
        if (elements.empty()) continue;
        // Only the first element of a name is used. A failure stops the loop, but rows handled
        // before it have already been stored and are not undone.
        if (!(item.isList ? ReadListItem : ReadValueItem)(*elements.front(), item.property, file)) return E_FAIL;
    }
    return S_OK;
}

// S_FALSE means that the stream holds no such block. Once a block has been located, incomplete
// packets, a failed decode and unusable XML all give E_FAIL instead.
HRESULT ReadTvRecordingMetadata(CStream& stream, const Properties& file) {
    const auto location = FindRecordingMetadata(stream);
    if (!location) return S_FALSE;
    const auto bytes = CollectMetadataPackets(stream, *location);
    const auto block = bytes ? RecordingMetadataBlock::Decode(*bytes) : std::nullopt;
    return block ? ParseRecordingMetadataXml(FromAnsi(AsText(block->xml)), file) : E_FAIL;
}

class CMetaDataFactoryZelTvRecording final : public CFormatFactory {
public:
    CMetaDataFactoryZelTvRecording() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        return ReadTvRecordingMetadata(stream, file);
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryZelTvRecording(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryZelTvRecording>(handler);
}

}  // namespace KvMetaData

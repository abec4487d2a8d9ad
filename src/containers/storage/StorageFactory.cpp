// The summary information of OLE compound files, such as older office documents.

#include <cmath>

#include "base/Numbers.h"
#include "base/Text.h"
#include "containers/Factories.h"
#include "containers/storage/LockBytesAdapter.h"
#include "foundation/ComException.h"
#include "lib/FormatFactory.h"
#include "platform/Time.h"
#include "platform/storage/PropertySet.h"
#include "platform/storage/Storage.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;

constexpr FactoryRules kRules{.extract = {.foreignType = S_FALSE}};

// The sv suffix makes the final zero part of the signature, so nine bytes are compared and a
// shorter file does not match.
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0"sv;
// The leading character with code 5 belongs to the stream's name in the compound file.
constexpr std::u16string_view kSummaryStream = u"\5SummaryInformation";
constexpr GUID kSummaryFormat = "F29F85E0-4FF9-1068-AB91-08002B27B3D9"_guid;
constexpr size_t kLongestText = 127;

// Values are matched to rows by position: ReadSummary asks for the ids in this order, and Describe
// uses the same index to find the property.
constexpr std::pair<uint32_t, StringProperty> SummaryPropertyMap[] = {
    {2, Property::Title},   {4, Property::Creator},  {6, Property::Comment},
    {3, Property::Summary}, {5, Property::Keywords},
};

/// An automation date counts days from 30 December 1899; its fraction is the time of day, also before then.
std::u16string DateText(double date) {
    constexpr double kDaysSince1601 = 109'205;
    constexpr double kLastDay = 2'958'465;  // 31 December 9999
    constexpr double kSecondsPerDay = 86'400;
    // Truncation goes towards zero, so the fraction of a negative date has to be added back as a
    // positive amount: -1.25 splits into day -1 and 0.25, which is 06:00 on 29 December 1899.
    const double day = std::trunc(date);
    // Written as a negated range check so that NaN, which fails both comparisons, also yields an
    // empty text.
    if (!(day >= -kDaysSince1601 && day <= kLastDay)) return {};
    // Rounds to whole seconds before scaling to ticks, which removes the noise of the binary
    // fraction. Date 0 is 109,205 * 86,400 = 9,435,312,000 seconds after the start of 1601.
    return IntegerText(std::llround((kDaysSince1601 + day + std::abs(date - day)) * kSecondsPerDay) * kTicksPerSecond);
}

/// Nothing for a type that has no text.
std::optional<std::u16string> FormatPropVariant(const PROPVARIANT& property) {
    const auto& value = property.value;
    if (const auto* text = std::get_if<std::u16string>(&value)) return text->substr(0, kLongestText);
    // Converted before it is cut, so the limit counts UTF-16 units here as it does for wide text.
    if (const auto* text = std::get_if<std::string>(&value)) return FromAnsi(*text).substr(0, kLongestText);
    // A boolean is written as 1 or 0, even where true is stored as -1.
    if (const auto* number = std::get_if<int64_t>(&value))
        return IntegerText(property.vt == VT_BOOL ? *number != 0 : *number);
    if (const auto* number = std::get_if<uint64_t>(&value)) return FromLatin1(std::to_string(*number));
    if (const auto* number = std::get_if<double>(&value))
        return property.vt == VT_DATE ? DateText(*number) : DoubleText(*number);
    return std::nullopt;
}

/// One value for each row of the map.
std::vector<PROPVARIANT> ReadSummary(IStream* stream) {
    // Declared ahead of the storage that is opened on it, and therefore destroyed after it.
    Ref<ILockBytes> lockBytes;
    std::unique_ptr<IStorage> storage;
    ByteVector summary;
    PropertyStorage properties;
    ThrowIfFailed(CreateLockBytesOnStream(stream, lockBytes.Put()));
    ThrowIfFailed(StgOpenStorageOnILockBytes(*lockBytes, storage));
    ThrowIfFailed(storage->OpenStream(kSummaryStream, summary));
    ThrowIfFailed(StgOpenPropStg(summary, kSummaryFormat, properties));

    std::vector<uint32_t> ids;
    std::vector<PROPVARIANT> values;
    for (const auto& [id, property] : SummaryPropertyMap) ids.push_back(id);
    ThrowIfFailed(properties.ReadMultiple(ids, values));
    return values;
}

class CMetaDataFactoryStructuredStorage final : public CFormatFactory {
public:
    CMetaDataFactoryStructuredStorage() : CFormatFactory(kRules) {}

private:
    // This accepts a whole family of types, so the signature check in Describe makes the real
    // decision and answers S_FALSE for other files.
    bool Serves(const char16_t* mimeType) const override { return ViewOf(mimeType).starts_with(u"application/"); }

    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        if (!StartsWith(stream.ReadUpTo<kSignature.size()>(), kSignature)) return S_FALSE;
        const std::vector<PROPVARIANT> values = ReadSummary(stream.Get());
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i].vt == VT_EMPTY) continue;
            const auto text = FormatPropVariant(values[i]);
            // One value without a text form fails the call, though properties set in earlier
            // rounds stay set.
            if (!text) return E_FAIL;
            const StringProperty property = SummaryPropertyMap[i].second;
            // A value that the description already has takes precedence over the summary.
            if (!text->empty() && !file.Has(property)) file.Set(property, *text);
        }
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryStructuredStorage(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryStructuredStorage>(handler);
}

}  // namespace KvMetaData

// Runs after the formats: numbers the streams, counts them by kind and names them all in one text.

#include "base/Table.h"
#include "lib/Factories.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.extract = {.checks = {}}};

struct StreamKind {
    std::u16string_view type;
    LongProperty count;
};

constexpr StreamKind kCountedKinds[] = {
    {u"VIDEO", Property::NumberOfVideoStreams},           {u"AUDIO", Property::NumberOfAudioStreams},
    {u"IMAGE", Property::NumberOfImageStreams},           {u"SLIDESHOW", Property::NumberOfSlideShowStreams},
    {u"SUBPICTURE", Property::NumberOfSubPictureStreams}, {u"SUBTITLE", Property::NumberOfSubTitleStreams},
};

class CMetaDataFactorySetStreamInfo final : public CFormatFactory {
public:
    CMetaDataFactorySetStreamInfo() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream&, const Description& file, const Request&) const override {
        std::array<int32_t, std::size(kCountedKinds)> counts{};
        std::u16string list;
        for (uint32_t i = 0, streams = file.StreamCount(); i < streams; ++i) {
            const Properties stream = file.Stream(i);
            const std::u16string type = stream.Get(Property::StreamType);
            list += (i > 0 ? u";" : u"") + type + u'.' + stream.Get(Property::StreamFormat);
            if (const auto* kind = FindRow(kCountedKinds, &StreamKind::type, type))
                ++counts[size_t(kind - kCountedKinds)];
            stream.Set(Property::StreamNumber, i);
        }

        for (size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] > 0) file.Set(kCountedKinds[i].count, counts[i]);
        }
        const std::u16string container = file.Get(Property::ContainerFormat);
        if (!list.empty() && !container.empty())
            file.Set(Property::MediaType, u"CONTAINER." + container + u'{' + list + u'}');
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactorySetStreamInfo(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactorySetStreamInfo>(handler);
}

}  // namespace KvMetaData

// Runs after the streams are counted, and marks a file of the genre "podcast" as one of video or of audio.

#include "base/Ascii.h"
#include "containers/Factories.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.extract = {.checks = {}}};

class CMetaDataFactoryPodcast final : public CFormatFactory {
public:
    CMetaDataFactoryPodcast() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream&, const Description& file, const Request&) const override {
        if (!EqualsNoCase(file.Get(Property::Genre), u"podcast")) return S_OK;
        if (file.Get(Property::NumberOfVideoStreams) > 0) {
            file.Set(Property::PodcastType, u"PODCAST_VIDEO");
        } else if (file.Get(Property::NumberOfAudioStreams) > 0) {
            file.Set(Property::PodcastType, u"PODCAST_AUDIO");
        }
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryPodcast(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryPodcast>(handler);
}

}  // namespace KvMetaData

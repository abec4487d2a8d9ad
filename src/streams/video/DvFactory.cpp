// Raw DV at 25 Mbit/s: frames of one size, of which the first describes all.

#include "lib/BitRate.h"
#include "streams/ElementaryStream.h"
#include "streams/Factories.h"
#include "streams/video/DvProperties.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.mimeTypes = {u"video/x-dv"}, .match = MimeMatch::IgnoreCase, .extract = kOpeningAtStart};

// By way of 90 kHz ticks and units of 100 ns, to which half a unit is added.
double Seconds(uint64_t frames, DvSystem system) {
    const double ticks = double(frames) * (system == DvSystem::Lines625 ? 3600 : 3003);
    return (ticks * 2000 + 9) / 18 / 10'000'000;
}

class CMetaDataFactoryDV final : public CFormatFactory {
public:
    CMetaDataFactoryDV() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const ByteVector frame = stream.ReadUpTo(DvFrameSize(DvSystem::Lines625));
        const DvSystem system = DvSystemOfFrame(frame);
        const auto info = frame.size() >= DvFrameSize(system) ? ParseDvFrameInfo(frame, system) : std::nullopt;
        if (!info) return E_FAIL;

        const int64_t size = stream.GetSize();
        const double seconds = size > 0 ? Seconds(uint64_t(size) / DvFrameSize(system), system) : 0;
        file.Set(Property::ContainerFormat, u"DV");
        SetRoundedDuration(file, seconds);
        ComputeBitRate(file, size, seconds);
        SetDvStreamProperties(*info, false, seconds, file);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryDV(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryDV>(handler);
}

}  // namespace KvMetaData

// Raw AAC: ADIF and ADTS files, and LOAS/LATM streams.

#include "streams/ElementaryStream.h"
#include "streams/Factories.h"
#include "streams/audio/AacStream.h"
#include "streams/audio/TagBounds.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kAacRules{
    .mimeTypes = {u"audio/x-aac"},
    .extract = {.checks = {Check::NoStreams, Check::MimeType, Check::Rewind}, .nullArgument = E_FAIL}};
constexpr FactoryRules kLatmRules{.mimeTypes = {u"audio/mp4a-latm"}, .extract = kOpeningInPlace};

constexpr size_t kBlockSize = 64 * KiB;

// The rate and channel count go in first, because they are known even when the bit rate is not. A
// bit rate of 0 comes with no duration, so the stream then gets neither.
void AddAacStream(const Description& file, std::u16string_view containerFormat, const AacStream& found) {
    const Properties audio = AddOnlyStream(file, containerFormat, u"AUDIO", u"AAC");
    SetSound(audio, found.samplingRate, found.channels);
    if (found.bitRate == 0) return;
    audio.Set(Property::BitRate, Rounded(found.bitRate));
    SetRoundedDuration(audio, found.seconds);
}

class CMetaDataFactoryAac final : public CFormatFactory {
public:
    CMetaDataFactoryAac() : CFormatFactory(kAacRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // An empty stream fails here along with one of unknown size, since the durations below are
        // worked out from the byte count.
        const int64_t size = stream.GetSize();
        if (size <= 0) return E_FAIL;
        // The duration goes by the size, and an APE tag with pictures can be as large as a minute of sound.
        const uint64_t audioStart = FindEndOfLeadingTags(stream, uint64_t(size)).value_or(0);
        // The search is bounded below by the end of the leading tags. When it finds nothing, the
        // audio is taken to run to the end of the stream.
        const uint64_t audioEnd = FindStartOfTrailingTags(stream, audioStart, uint64_t(size)).value_or(uint64_t(size));
        StreamWindow window(stream, kBlockSize);
        // ADIF goes first, as it is settled by a fixed mark at byte 0, while ADTS has to be
        // searched for. Both take audioEnd as the size, still counted from the start of the
        // stream.
        const auto adif = AnalyseAdif(window, audioEnd);
        const auto found = adif ? adif : AnalyseAdts(window, audioEnd, AdtsBudget(IsThoroughExtraction()));
        if (!found) return E_FAIL;
        AddAacStream(file, adif ? u"AAC_ADIF" : u"AAC_ADTS", *found);
        // The file gets the same duration as its stream. An ADIF header without a bit rate leaves
        // it unset.
        if (found->seconds > 0) SetRoundedDuration(file, found->seconds);
        return file.Stream(0).Has(Property::StreamFormat) ? S_OK : E_FAIL;
    }
};

class CMetaDataFactoryLATM final : public CFormatFactory {
public:
    CMetaDataFactoryLATM() : CFormatFactory(kLatmRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const int64_t size = stream.GetSize();
        if (size < 0) return stream.LastResult();
        StreamWindow window(stream, kBlockSize);
        // A size of 0 gets this far and ends as E_FAIL, as no frame can be found.
        const auto found = AnalyseLatm(window, uint64_t(size), LatmBudget(IsThoroughExtraction()));
        // This test precedes the one for a result, so that a failed read is reported with its own
        // code and not as a missing LATM stream. It also drops a result gathered before the read
        // failed.
        if (FAILED(window.Error())) return window.Error();
        if (!found) return E_FAIL;
        AddAacStream(file, u"LATM", *found);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAac(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAac>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryLATM(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryLATM>(handler);
}

}  // namespace KvMetaData

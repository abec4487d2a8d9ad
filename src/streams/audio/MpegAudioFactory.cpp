// MP1, MP2 and MP3 files. Their tags have factories of their own.

#include "streams/ElementaryStream.h"
#include "streams/Factories.h"
#include "streams/audio/MpegAudioStream.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.mimeTypes = {u"audio/mpeg", u"audio/mp1", u"audio/mp2"},
                              .extract = {.checks = {Check::NoStreams, Check::MimeType}, .foreignType = S_FALSE}};

// Indexed by layer - 1, which stays within the array because the header parser turns away any
// layer outside 1 to 3. The parser also refuses version field 1, whose sampling rates are all 0,
// so the empty row in the table below is not reached.
constexpr std::u16string_view kContainerFormats[] = {u"MP1", u"MP2", u"MP3"};
// By version field and layer.
constexpr std::u16string_view kStreamFormats[4][3] = {{u"MPEG25_L1", u"MPEG25_L2", u"MPEG25_L3"},
                                                      {},
                                                      {u"MPEG2_L1", u"MPEG2_L2", u"MPEG2_L3"},
                                                      {u"MPEG1_L1", u"MPEG1_L2", u"MPEG1_L3"}};

void Publish(const MpegAudioStream& found, const Description& file) {
    // The count is exact when a Xing or VBRI header was accepted or the walk reached the end of
    // the audio. A walk that ran out of budget or lost the frames leaves the property unset.
    if (found.exact) file.Set(kCompleteMp3ExtractionDone, true);

    const MpegAudioFrameHeader& first = found.first;
    const Properties audio = AddOnlyStream(file, kContainerFormats[first.layer - 1], u"AUDIO",
                                           kStreamFormats[first.version][first.layer - 1]);
    SetSound(audio, first.samplingRate, first.channels);
    // Absent for a counted stream whose frames all had one bit rate, and for a header without a
    // usable seek table.
    if (found.range) {
        audio.Set(Property::MinBitRate, Rounded(found.range->lowest));
        audio.Set(Property::MaxBitRate, Rounded(found.range->highest));
    }
    audio.Set(Property::BitRate, Rounded(found.bitRate));
    SetRoundedDuration(file, found.seconds);
    SetRoundedDuration(audio, found.seconds);
}

class CMetaDataFactoryMpegAudio final : public CFormatFactory {
public:
    CMetaDataFactoryMpegAudio() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        if (!stream.SeekTo(0)) return stream.LastResult();
        const MpegAudioEffort effort = Effort();
        // The meter inside keeps a reference to the budget; this temporary lives until the call
        // returns, which is long enough.
        const auto found = AnalyseMpegAudio(stream, effort, MpegAudioBudget(effort));
        if (!found) return S_FALSE;
        Publish(*found, file);
        return S_OK;
    }

    MpegAudioEffort Effort() const {
        // Fast wins if both modes are set.
        if (IsFastExtraction()) return MpegAudioEffort::Fast;
        return IsThoroughExtraction() ? MpegAudioEffort::Thorough : MpegAudioEffort::Normal;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryMpegAudio(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryMpegAudio>(handler);
}

}  // namespace KvMetaData

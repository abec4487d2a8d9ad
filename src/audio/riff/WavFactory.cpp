// The factory for WAV files, and for bare 16-bit PCM, which is taken to be CD audio.

#include "audio/Factories.h"
#include "audio/riff/WavInfo.h"
#include "base/Ascii.h"
#include "images/xmp/EmbeddedXmp.h"
#include "lib/CodecNames.h"
#include "lib/FormatFactory.h"
#include "lib/Measures.h"

namespace KvMetaData {
namespace {

using namespace Riff;

constexpr char16_t kWavType[] = u"audio/wav";
// Both types arrive at the same factory, and IsWav tells them apart later. The capabilities are
// stated for both, though Write turns the PCM type down.
constexpr FactoryRules kRules{
    .capabilities = kCanExtract | kCanWriteToStream,
    .mimeTypes = {kWavType, u"audio/l16"},
    .match = MimeMatch::IgnoreCase,
    .extract = {.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}},
};

// Ignores case just as the rules' match does; otherwise "Audio/WAV" would be accepted and then
// described as bare PCM.
bool IsWav(const Properties& file) {
    return EqualsNoCase(file.Get(Property::MimeType), kWavType);
}

HRESULT DescribeWav(CStream& stream, const Description& file) {
    CWavInfo wav;
    // Comes before the first property is set, so a stream that does not parse leaves `file`
    // without a half-made description.
    if (FAILED(wav.Parse(stream))) return E_FAIL;

    const WaveFormat& format = wav.GetFormat();
    const Properties audio = file.AddStream(u"AUDIO", LookupWaveFormatTagName(format.formatTag, format.samplingRate));
    file.Set(Property::ContainerFormat, u"WAVE");
    audio.Set(Property::OriginalStreamNumber, 0);
    audio.Set(Property::FormatTag, format.formatTag);
    SetRoundedBitRate(audio, wav.GetBitRate());
    // The duration is 0 when the format gives no usable rate or there is no sound data, and is
    // then left out.
    if (const double seconds = wav.GetDuration(); seconds > 0) {
        SetRoundedDuration(file, seconds);
        SetRoundedDuration(audio, seconds);
    }
    audio.Set(Property::NumberOfChannels, format.channels);
    audio.Set(Property::SamplingRate, format.samplingRate);
    // Parsing sets this to 0 for format tags other than PCM, float and extensible, so those get no
    // sample size.
    if (format.bitsPerSample > 0) audio.Set(Property::SampleSize, format.bitsPerSample);

    PublishInfoValues(wav.GetInfoValues(), file);
    ExtractEmbeddedXmp(wav.GetXmpPacket(), file);
    return S_OK;
}

HRESULT DescribeRawPcm(CStream& stream, const Description& file) {
    constexpr int32_t kSamplingRate = 44100;
    constexpr int32_t kChannels = 2;
    constexpr int32_t kBytesPerSecond = kSamplingRate * kChannels * 2;

    const Properties audio = file.AddStream(u"AUDIO", u"LPCM");
    file.Set(Property::MimeType, u"audio/l16;rate=44100;channels=2");
    file.Set(Property::ContainerFormat, u"LPCM");
    // Two bytes for each of two channels make 176400 bytes a second, so 1764000 bytes last ten
    // seconds. A negative size means that the length is not known.
    if (const int64_t size = stream.GetSize(); size >= 0) SetRoundedDuration(file, double(size) / kBytesPerSecond);
    audio.Set(Property::OriginalStreamNumber, 0);
    audio.Set(Property::NumberOfChannels, kChannels);
    audio.Set(Property::SamplingRate, kSamplingRate);
    audio.Set(Property::BitRate, kBytesPerSecond * 8);
    return S_OK;
}

// Keeps no state between calls: a WAV stream is parsed anew for describing and for writing.
class CMetaDataFactoryWav final : public CFormatFactory {
public:
    CMetaDataFactoryWav() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        return IsWav(file) ? DescribeWav(stream, file) : DescribeRawPcm(stream, file);
    }

    HRESULT Write(CStream& stream, const Description& source) const override {
        if (!IsWav(source)) return kRefusedAsOnlyRead;
        CWavInfo wav;
        // Write relies on the list and XMP chunks that Parse has noted, so it must follow a
        // successful Parse of the same stream.
        return SUCCEEDED(wav.Parse(stream)) ? wav.Write(stream, source) : DamagedUnlessRefused(stream);
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryWav(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryWav>(handler);
}

}  // namespace KvMetaData

// Linear PCM out of a DVD, HD DVD or Blu-ray multiplex. The MIME type tells the layout of its private header.

#include "base/Table.h"
#include "streams/ElementaryStream.h"
#include "streams/Factories.h"
#include "streams/analysers/LpcmHeaders.h"

namespace KvMetaData {
namespace {

constexpr FactoryRules kRules{.mimeTypes = {u"audio/x-lpcm"}, .extract = kOpeningInPlace};

constexpr size_t kHeaderSize = 8;

// The kind is known here, so reserved codes get a default where the analyser's readers refuse them.
constexpr uint32_t kDvdBits[4] = {16, 20, 24, 16};
constexpr uint32_t kDvdRates[4] = {48000, 96000, 48000, 48000};
// Entries not listed are 0, so codes 4 to 7 give a sampling rate of 0, and with it a bit rate of
// 0.
constexpr uint32_t kHdDvdRates[8] = {48000, 96000, 192000, 48000};
constexpr uint32_t kHdmvBits[4] = {16, 16, 20, 24};
constexpr uint32_t kHdmvRates[16] = {48000, 48000, 48000, 48000, 96000, 192000, 48000};
// Codes 13 to 15 are not listed and give 0 channels.
constexpr uint32_t kHdmvChannels[16] = {2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 8, 8, 2};

// All three values sit in byte 5. For 0x41 they are 20 bits, 48 kHz and two channels, the last
// being stored less one.
LpcmFormat DvdFormat(Bytes header) {
    const uint32_t codes = header[5];
    return {
        .samplingRate = kDvdRates[codes >> 4 & 3], .channels = (codes & 7) + 1, .bitsPerSample = kDvdBits[codes >> 6]};
}

// The sample size straddles bytes 4 and 5, which is why they are loaded as one big-endian number.
// 0x0111 means 24 bits, 96 kHz and two channels.
LpcmFormat HdDvdFormat(Bytes header) {
    const uint32_t codes = LoadBe<uint16_t>(header, 4);
    return {.samplingRate = kHdDvdRates[codes >> 4 & 7],
            .channels = (codes & 15) + 1,
            .bitsPerSample = kDvdBits[codes >> 7 & 3]};
}

// The codes lie in bytes 2 and 3, with the channels on top. 0x3140 means two channels, 48 kHz and
// 16 bits.
LpcmFormat HdmvFormat(Bytes header) {
    const uint32_t codes = LoadBe<uint16_t>(header, 2);
    return {.samplingRate = kHdmvRates[codes >> 8 & 15],
            .channels = kHdmvChannels[codes >> 12],
            .bitsPerSample = kHdmvBits[codes >> 6 & 3]};
}

// Ties a MIME type to the function that reads its header. Describe goes through these rows alone,
// so another layout needs no more than a function and a row.
struct Layout {
    std::u16string_view mimeType;
    LpcmFormat (*format)(Bytes header);
};

constexpr Layout kLayouts[] = {
    {u"audio/x-lpcm-dvd", DvdFormat}, {u"audio/x-lpcm-hddvd", HdDvdFormat}, {u"audio/x-lpcm-hdmv", HdmvFormat}};

class CMetaDataFactoryLPCM final : public CFormatFactory {
public:
    CMetaDataFactoryLPCM() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        const Properties audio = AddOnlyStream(file, u"UNKNOWN", u"AUDIO", u"LPCM");
        // The type looked up is the one set on the file, and it has to name one of the three
        // layouts. The general audio/x-lpcm has no row and ends in E_FAIL.
        const Layout* layout = FindRow(kLayouts, &Layout::mimeType, file.Get(Property::MimeType));
        if (!layout) return E_FAIL;
        const auto header = stream.ReadUpTo<kHeaderSize>();
        // The format functions index the header without checking its length, so a short one must
        // stop here.
        if (!header.Full()) return E_FAIL;

        const LpcmFormat format = layout->format(header);
        audio.Set(Property::SampleSize, format.bitsPerSample);
        SetSound(audio, format.samplingRate, format.channels);
        // Uncompressed audio has a rate that follows from its format: 2 channels * 48000 * 16 bits
        // make 1,536,000 bit/s. No duration is set.
        audio.Set(Property::BitRate, format.channels * format.samplingRate * format.bitsPerSample);
        return S_OK;
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryLPCM(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryLPCM>(handler);
}

}  // namespace KvMetaData

// AMR and AMR-WB speech in the single-channel storage format of RFC 4867: a signature, then frames of 20 ms.

#include "audio/Factories.h"
#include "foundation/BufferedStreamReader.h"
#include "lib/FormatFactory.h"

namespace KvMetaData {
namespace {

constexpr double kSecondsPerFrame = 0.02;
constexpr uint32_t kBlockSize = 64 * KiB;
// The length of "#!AMR-WB\n"; "#!AMR\n" has only 6 bytes.
constexpr size_t kLongestSignature = 9;

struct AmrVariant {
    std::string_view signature;
    std::u16string_view containerFormat;
    std::u16string_view streamFormat;
    uint32_t samplingRate;
    std::array<uint8_t, 16> frameSizes;  // by frame type, with the header byte; 0: no such frame
};

constexpr AmrVariant kNarrowBand{
    "#!AMR\n", u"AMR", u"AMR", 8000, {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1}};
constexpr AmrVariant kWideBand{
    "#!AMR-WB\n", u"AWB", u"AMR-WB", 16000, {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 6, 0, 0, 0, 1, 1}};

constexpr Opening kOpening{.checks = {Check::Rewind, Check::NoStreams, Check::MimeType}};
constexpr FactoryRules kNarrowBandRules{.mimeTypes = {u"audio/amr"}, .extract = kOpening};
constexpr FactoryRules kWideBandRules{.mimeTypes = {u"audio/amr-wb"}, .extract = kOpening};

/// A last frame that is cut short still counts.
uint64_t CountFrames(CBufferedStreamReader& in, const AmrVariant& variant) {
    uint64_t frames = 0;
    for (Bytes ahead; !(ahead = in.Buffered()).empty();) {
        // The frame type is the four bits below the top bit of the header byte: 0x3C gives 7,
        // which is a frame of 32 bytes in narrow band.
        const uint8_t size = variant.frameSizes[ahead[0] >> 3 & 0xF];
        // A size of 0 would never move the reader on, and the loop would not end. The frames
        // before the unknown type still count.
        if (size == 0) break;
        // Counting comes before the seek, which may fail on a last frame that is cut short.
        ++frames;
        if (!in.Seek(size, STREAM_SEEK_CUR)) break;
    }
    return frames;
}

HRESULT DescribeAmr(CStream& stream, const Description& file, const AmrVariant& variant) {
    // A wide-band file does not pass as narrow band, since its sixth byte is "-" and not the line
    // feed.
    if (!StartsWith(stream.ReadUpTo<kLongestSignature>(), variant.signature)) return E_FAIL;
    // The check may have read 9 bytes, 3 more than the narrow-band signature has, so the stream
    // goes back to the first frame.
    if (!stream.SeekTo(variant.signature.size())) return E_FAIL;
    CBufferedStreamReader in(stream.Get(), kBlockSize);

    file.Set(Property::ContainerFormat, variant.containerFormat);
    // 1500 frames give 30 seconds. A file with nothing behind its signature gets a duration of 0
    // and is no failure.
    file.SetDuration(double(CountFrames(in, variant)) * kSecondsPerFrame);
    const Properties audio = file.AddStream(u"AUDIO", variant.streamFormat);
    audio.Set(Property::OriginalStreamNumber, 0);
    audio.Set(Property::SamplingRate, variant.samplingRate);
    audio.Set(Property::NumberOfChannels, 1);
    return S_OK;
}

class CMetaDataFactoryAMR final : public CFormatFactory {
public:
    CMetaDataFactoryAMR() : CFormatFactory(kNarrowBandRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        return DescribeAmr(stream, file, kNarrowBand);
    }
};

// Differs from the narrow-band factory only in its MIME type and in the variant that it passes on.
class CMetaDataFactoryAMR_WB final : public CFormatFactory {
public:
    CMetaDataFactoryAMR_WB() : CFormatFactory(kWideBandRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        return DescribeAmr(stream, file, kWideBand);
    }
};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryAMR(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAMR>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryAMR_WB(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryAMR_WB>(handler);
}

}  // namespace KvMetaData

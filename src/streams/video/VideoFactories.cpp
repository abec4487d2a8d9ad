// Raw video streams that are described from their first headers: MPEG-1/2, H.263, H.264, HEVC, MPEG-4 Part 2 and VC-1.

#include "lib/BitRate.h"
#include "streams/ElementaryStream.h"
#include "streams/Factories.h"
#include "streams/video/H263Header.h"
#include "streams/video/H264Stream.h"
#include "streams/video/HeaderSearch.h"
#include "streams/video/Mpeg4Visual.h"
#include "streams/video/MpegVideoStream.h"
#include "streams/video/Vc1Headers.h"
#include "streams/video/VideoProperties.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kVc1HeaderReach = 256 * KiB;

// For the formats that give the shape of the whole picture; without one, samples are square.
void SetPictureWithShape(const Properties& video, uint32_t width, uint32_t height, AspectPair shape) {
    // The square samples come first, so that a known shape can replace the ratio they give:
    // 720x576 is set to 1.25, and a shape of 4:3 then makes it 1.333.
    SetPictureProperties(video, width, height, {.x = 1, .y = 1});
    if (shape.x != 0 && shape.y != 0) video.Set(Property::AspectRatio, double(shape.x) / shape.y);
}

void SetFrameRateIfKnown(const Properties& video, double frames, double seconds = 1) {
    // A rate that the headers lack arrives here as 0 and leaves the property unset; the check on
    // `seconds` also keeps the division from a zero divisor.
    if (frames > 0 && seconds > 0) video.Set(Property::FrameRate, frames / seconds);
}

HRESULT FillMpegVideoStreamProperties(CStream& stream, const Description& file, bool thorough) {
    MpegVideoSequenceInfo info;
    // The headers are read before AddOnlyStream is called, so a failure leaves `file` without a
    // stream. The other fill functions keep the same order.
    if (!ReadMpegVideoSequenceInfo(stream, info, thorough)) return E_FAIL;
    const Properties video = info.mpegVersion == 2 ? AddOnlyStream(file, u"MPEG2_ES", u"VIDEO", u"MPEG2")
                                                   : AddOnlyStream(file, u"MPEG1_ES", u"VIDEO", u"MPEG1");
    file.Set(Property::MimeType, u"video/mpv");
    // The aspect of these headers is taken as the shape of the whole picture and not of a sample,
    // hence SetPictureWithShape.
    SetPictureWithShape(video, info.width, info.height, info.aspect);
    SetFrameRateIfKnown(video, info.frameRate);

    MpegVideoDurationEstimator estimator(stream, info.frameRate);
    const double seconds = estimator.EstimateMpegVideoDuration();
    // A duration that rounds to 0 counts as unknown; neither it nor a bit rate worked out from it
    // is then set.
    const bool hasDuration = Rounded(seconds) > 0;
    // The file holds just this one stream, so both get the same duration and bit rate.
    for (const Properties& target : {Properties(file), video}) {
        if (hasDuration) SetRoundedDuration(target, seconds);
        // The rate worked out from size and duration wins. The one in the header serves only when
        // there is no duration or ComputeBitRate returns false.
        if (hasDuration && ComputeBitRate(target, int64_t(estimator.GetStreamSize()), seconds)) continue;
        // A header rate of 0 or one beyond the range of int32_t is dropped.
        if (info.bitRate != 0 && std::in_range<int32_t>(info.bitRate)) target.Set(Property::BitRate, info.bitRate);
    }
    return S_OK;
}

HRESULT FillH263StreamProperties(CStream& stream, const Description& file, bool /*thorough*/) {
    H263PictureInfo info;
    if (!ReadH263PictureHeader(stream.Get(), info)) return E_FAIL;
    const Properties video = AddOnlyStream(file, u"H263", u"VIDEO", u"MPEG4_H263");
    SetPictureWithShape(video, info.width, info.height, {.x = info.aspectNum, .y = info.aspectDen});
    return S_OK;
}

// A tick is a field. Only doubled and tripled frames lower the rate; the fraction is that of the first picture.
void SetH264FrameRate(const Properties& video, const H264SpsInfo& info) {
    // Fields shown for each pic_struct from 0 to 8: a frame has 2, a single field 1, a frame with
    // a repeated field 3, and a doubled or tripled frame 4 or 6.
    constexpr uint32_t kFieldsByPicStruct[] = {2, 1, 1, 2, 2, 3, 3, 4, 6};
    constexpr uint32_t kFieldsInADoubledFrame = 4;
    // A negative or too large picStruct falls back to the two fields of a plain frame.
    const bool known = info.picStruct >= 0 && info.picStruct < std::ssize(kFieldsByPicStruct);
    const uint32_t fields = known ? kFieldsByPicStruct[info.picStruct] : 2;
    // With 50 ticks a second and 1 unit in a tick, a plain frame gives 50 / 2 = 25 and a doubled
    // one 50 / 4 = 12.5. A picture of 3 fields still gives 25 here, while the fraction below
    // becomes 50 / 3.
    SetFrameRateIfKnown(video, info.timeScale,
                        double(info.numUnitsInTick) * (fields >= kFieldsInADoubledFrame ? fields : 2));
    SetFrameRateFraction(video, info.timeScale, fields * info.numUnitsInTick);
}

HRESULT FillH264StreamProperties(CStream& stream, const Description& file, bool thorough) {
    H264SpsInfo info;
    if (!ReadH264StreamInfo(stream.Get(), info, thorough)) return E_FAIL;
    const Properties video = AddOnlyStream(file, u"H264", u"VIDEO", u"MPEG4_H264");
    // These are the shapes of samples, so SetPictureProperties multiplies them by the picture's
    // size.
    SetPictureProperties(video, info.CroppedWidth(), info.CroppedHeight(), {.x = info.sarWidth, .y = info.sarHeight});
    video.Set(Property::BitDepth, info.bitDepthLumaMinus8 + 8);
    // Without a fixed frame rate the tick says nothing certain about the pictures, so neither rate
    // nor fraction is set.
    if (info.HasFixedFrameRate()) SetH264FrameRate(video, info);
    return S_OK;
}

HRESULT FillHevcStreamProperties(CStream& stream, const Description& file, bool thorough) {
    HevcStreamInfo info;
    if (!ReadHevcStreamInfo(stream.Get(), info, thorough)) return E_FAIL;
    const Properties video = AddOnlyStream(file, u"MPEGH_H265", u"VIDEO", u"MPEGH_H265");
    SetPictureProperties(video, info.width, info.height, info.sampleAspect);
    // This sets the frame-rate fraction too, whenever timing is present; the quotient below needs
    // both of its terms to be above 0.
    SetHevcFormatProperties(video, info);
    SetFrameRateIfKnown(video, info.timing.timeScale, info.timing.numUnitsInTick);
    return S_OK;
}

HRESULT FillMpeg4VisualStreamProperties(CStream& stream, const Description& file, bool /*thorough*/) {
    Mpeg4VolInfo info;
    if (!ReadMpeg4VisualStreamInfo(stream.Get(), info)) return E_FAIL;
    const Properties video = AddOnlyStream(file, u"MPEG-4_ES", u"VIDEO", u"MPEG4_P2");
    SetPictureProperties(video, info.width, info.height, {.x = info.parNum, .y = info.parDen});
    // A resolution of 30000 with an increment of 1001 gives about 29.97. An increment of 0 leaves
    // the rate unset.
    SetFrameRateIfKnown(video, info.vopTimeIncrementResolution, info.fixedVopTimeIncrement);
    return S_OK;
}

HRESULT FillVc1StreamProperties(CStream& stream, const Description& file, bool /*thorough*/) {
    Vc1SequenceInfo info;
    // `info` is captured by reference and cleared at the start of each parse, so what one window
    // left behind cannot mix with the result of the next.
    const auto parse = [&](Bytes window, size_t& offset) { return ParseVc1SequenceHeader(window, info, offset); };
    if (!SearchSequenceWindows(stream, kVc1HeaderReach, parse)) return E_FAIL;
    const Properties video = AddOnlyStream(file, u"VC1", u"VIDEO", u"VC1");
    SetPictureWithShape(video, info.width, info.height, {.x = info.aspectNum, .y = info.aspectDen});
    SetFrameRateIfKnown(video, info.frameRate);
    return S_OK;
}

// Rules and fill function are template arguments, so a format needs no code of its own in its
// class. `kRules` is a reference, which calls for an object with static storage, such as the
// constants below.
template <const FactoryRules& kRules, HRESULT (*kFill)(CStream&, const Description&, bool thorough)>
class CVideoFactory : public CFormatFactory {
public:
    CVideoFactory() : CFormatFactory(kRules) {}

private:
    HRESULT Describe(CStream& stream, const Description& file, const Request&) const override {
        // Every fill function gets the flag, so that all fit one signature; those for H.263,
        // MPEG-4 Part 2 and VC-1 ignore it.
        return kFill(stream, file, IsThoroughExtraction());
    }
};

// MPEG-1 and MPEG-2 share these rules and one factory; the version found in the headers decides
// which stream type is reported.
constexpr FactoryRules kH262Rules{.mimeTypes = {u"video/mpeg", u"video/mpeg2", u"video/mpv"},
                                  .extract = kOpeningInPlace};
constexpr FactoryRules kH263Rules{.mimeTypes = {u"video/h263"}, .extract = kOpeningInPlace};
constexpr FactoryRules kH264Rules{.mimeTypes = {u"video/h264"}, .extract = kOpeningInPlace};
constexpr FactoryRules kH265Rules{.mimeTypes = {u"video/h265"}, .extract = kOpeningInPlace};
constexpr FactoryRules kMpeg4Rules{.mimeTypes = {u"video/mp4v-es"}, .extract = kOpeningInPlace};
constexpr FactoryRules kVc1Rules{.mimeTypes = {u"video/vc1"}, .extract = kOpeningInPlace};

class CMetaDataFactoryH262 final : public CVideoFactory<kH262Rules, FillMpegVideoStreamProperties> {};
class CMetaDataFactoryH263 final : public CVideoFactory<kH263Rules, FillH263StreamProperties> {};
class CMetaDataFactoryH264 final : public CVideoFactory<kH264Rules, FillH264StreamProperties> {};
class CMetaDataFactoryH265 final : public CVideoFactory<kH265Rules, FillHevcStreamProperties> {};
class CMetaDataFactoryM4ES final : public CVideoFactory<kMpeg4Rules, FillMpeg4VisualStreamProperties> {};
class CMetaDataFactoryVC1 final : public CVideoFactory<kVc1Rules, FillVc1StreamProperties> {};

}  // namespace

IMetaDataFactory* CreateMetaDataFactoryH262(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryH262>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryH263(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryH263>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryH264(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryH264>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryH265(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryH265>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryM4ES(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryM4ES>(handler);
}

IMetaDataFactory* CreateMetaDataFactoryVC1(IMetaDataHandler* handler) {
    return CreateFactory<CMetaDataFactoryVC1>(handler);
}

}  // namespace KvMetaData

// Recognises MPEG-1 and MPEG-2 video by the sequence header and its extensions.
#include <numeric>

#include "base/Table.h"
#include "streams/analysers/VideoParser.h"
#include "streams/video/MpegVideoSyntax.h"

namespace KvMetaData {
namespace {

constexpr uint8_t kFirstSliceCode = 0x01;
constexpr uint8_t kUserDataCode = 0xB2;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint32_t kScalableExtensionId = 5;
constexpr uint32_t kPictureCodingExtensionId = 8;
constexpr uint32_t kIntraPicture = 1;

constexpr AspectPair kStandardShape{4, 3};
constexpr AspectPair kWideShape{16, 9};

/// Larger pictures are taken for misread headers.
constexpr uint32_t kWidestPicture = 8000;
constexpr uint32_t kTallestPicture = 6000;

// The defaulted comparison works field by field, which lets Contains look a size up in the tables
// below.
struct Size {
    uint32_t width = 0;
    uint32_t height = 0;

    // Rounds each side up to the next multiple of 16: 1080 becomes 1088, while 720 is 45
    // macroblocks already and stays.
    Size InWholeMacroblocks() const { return {(width + 15) / 16 * 16, (height + 15) / 16 * 16}; }
    // Tests the rounded size. Both limits are multiples of 16, so a width of 8000 passes, and 8001
    // becomes 8016 and fails.
    bool IsPlausible() const {
        return InWholeMacroblocks().width <= kWidestPicture && InWholeMacroblocks().height <= kTallestPicture;
    }
    bool operator==(const Size&) const = default;
};

// The tables list sizes as the sequence header gives them, before rounding to macroblocks, hence
// 1080 and not 1088.
constexpr Size kSizesOfBothShapes[] = {{720, 576}, {720, 480}, {704, 576}, {704, 480}, {640, 480}, {544, 576},
                                       {544, 480}, {528, 576}, {528, 480}, {480, 576}, {480, 480}, {352, 576},
                                       {352, 480}, {352, 288}, {352, 240}, {176, 144}, {176, 120}, {1440, 1080}};
// Coded sizes that still count as a standard format when the display width given is 540, although
// no coded width here equals it.
constexpr Size kSizesShown540Wide[] = {{720, 576}, {720, 480}, {704, 576}, {704, 480}, {480, 576}, {480, 480}};
constexpr Size kSizesShown720Wide[] = {{704, 576}, {704, 480}};
constexpr Size kStandardOnlySizes[] = {{2880, 2048}, {1440, 1024}, {960, 720}};
constexpr Size kWideOnlySizes[] = {{1920, 1080}, {1280, 720}};

struct FrameRate {
    uint32_t numerator = 24;
    uint32_t denominator = 1;
};

// Indexed by the four-bit frame rate code, so sixteen entries cover each value. Code 0 and codes 9
// to 15 take the member defaults and come out as 24/1.
constexpr FrameRate kFrameRates[16] = {{},      {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                       {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};

struct Aspect {
    AspectPair pair;
    EsAspectKind kind;
};

// A zero on either side leaves the pair as it is: the gcd of two zeros is zero and would be
// divided by, and 0:5 would shrink to 0:1.
Aspect ReducedSampleAspect(uint32_t x, uint32_t y) {
    const uint32_t divisor = x != 0 && y != 0 ? std::gcd(x, y) : 1;
    return {{x / divisor, y / divisor}, EsAspectKind::Sample};
}

// Four of the codes stand for television pictures.
Aspect Mpeg1Aspect(uint32_t code) {
    if (IsOneOf(code, 3, 6)) return {kWideShape, EsAspectKind::Display};
    if (IsOneOf(code, 8, 12)) return {kStandardShape, EsAspectKind::Display};
    // The scale is the x side and the table's value the y side, so a value equal to the scale
    // gives square samples, 1:1.
    return ReducedSampleAspect(kMpegAspectScale, Mpeg1PelAspect(code));
}

// Tells whether the size is a known one for this shape, so that the shape can be reported as it
// stands. When the display is as wide as the coded picture, the general list and the shape's own
// list decide; otherwise just the display widths 540 and 720 have a list. 1920x1080 is thus
// standard for 16:9 and not for 4:3.
bool IsStandardFormat(AspectPair shape, Size coded, uint32_t displayWidth) {
    if (!IsOneOf(shape, kStandardShape, kWideShape)) return false;
    if (displayWidth == coded.width) {
        return Contains(kSizesOfBothShapes, coded) ||
               (shape == kWideShape ? Contains(kWideOnlySizes, coded) : Contains(kStandardOnlySizes, coded));
    }
    return (displayWidth == 540 && Contains(kSizesShown540Wide, coded)) ||
           (displayWidth == 720 && Contains(kSizesShown720Wide, coded));
}

// Turns the display shape into a sample aspect unless the format is a standard one. 4:3 at
// 1920x1080 is in no list, so it becomes 4 * 1080 : 3 * 1920, which is 4320:5760 and reduces to
// 3:4. A code without a shape counts as square samples.
Aspect Mpeg2Aspect(uint32_t code, Size coded, Size display) {
    const AspectPair shape = Mpeg2DisplayAspect(code);
    if (shape == AspectPair{}) return ReducedSampleAspect(1, 1);
    if (IsStandardFormat(shape, coded, display.width)) return {shape, EsAspectKind::Display};
    return ReducedSampleAspect(shape.x * display.height, shape.y * display.width);
}

// Nothing but zero bytes may stand between a header and the next start code.
EsResult VerdictOnHeader(const BitReader& in, Bytes frame, bool passedChecks) {
    // Rounds up to whole bytes: a header that ends at bit 95 has its remainder checked from byte
    // 12 on. The unread bits of the last header byte are not looked at.
    const Bytes rest = Slice(frame, (in.Position() + 7) / 8);
    return VerdictOn(in, passedChecks && std::ranges::all_of(rest, [](uint8_t byte) { return byte == 0; }));
}

// Leaves the reader at the end of the extension, where the zero check of VerdictOnHeader starts.
// Modes other than spatial and temporal carry nothing behind layer_id.
bool SkipScalableExtension(BitReader& in) {
    constexpr uint32_t kSpatial = 1;
    constexpr uint32_t kTemporal = 3;
    const uint32_t mode = in.Read(2);
    in.Skip(4);  // layer_id
    if (mode == kSpatial) {
        in.Skip(14);  // width of the lower layer
        // This marker bit between width and height must be set; a cleared one means that the data
        // is no such extension.
        if (!in.Flag()) return false;
        in.Skip(14 + 4 * 5);  // its height, the subsampling factors
    } else if (mode == kTemporal) {
        if (in.Flag()) in.Skip(1);  // picture_mux_enable, mux_to_progressive_sequence
        in.Skip(3 + 3);             // order and factor
    }
    return true;
}

// The values are not needed. The fields are walked through because the composite display part is
// optional, and the end of the extension has to be known for the zero check.
void SkipPictureCodingExtension(BitReader& in) {
    in.Skip(4 * 4 + 2 + 2 + 9);  // f_codes, DC precision, picture structure, flags
    if (in.Flag()) in.Skip(20);  // composite display
}

// The delay is skipped before Ok() is asked, so a picture header cut off inside these 29 bits does
// not count as an intra picture.
bool IsIntraPicture(BitReader& in) {
    in.Skip(10);  // temporal_reference
    const uint32_t type = in.Read(3);
    in.Skip(16);  // vbv_delay
    return in.Ok() && type == kIntraPicture;
}

// The first good sequence header describes the stream as MPEG-1 and starts the extra data. A
// sequence extension behind it turns the record into MPEG-2, and a display extension then refines
// the aspect. The lock waits for a later unit of another kind, which leaves the extensions time to
// arrive.
class Mpeg12VideoParser : public EsVideoParser {
public:
    void Reset() override {
        EsParser::Reset();
        m_header = {};
    }

private:
    EsResult ParseFrame(Bytes frame, EsUnit& unit) override {
        const uint8_t code = frame[kStartCodePrefixSize];
        if (!HasStartCodePrefix(frame) || code > kMpegGroupCode) return EsNotThisFormat;
        // A bare start code is accepted, but it neither raises an event nor brings the lock.
        if (frame.size() == kStartCodeSize) return EsOk;

        BitReader in(frame);
        in.Skip(8 * kStartCodeSize);
        if (code == kMpegSequenceCode) return OnSequenceHeader(in, frame, unit);
        if (code == kMpegExtensionCode) return OnExtension(in, frame, unit);
        // Independent of the lock and of any sequence header. EsParser drops the callback once it
        // returns true.
        if (code == kMpegPictureCode && IsIntraPicture(in)) Raise(EsEvent::IntraPicture);
        // Sequence headers and extensions are left out, as more extensions may follow them. Of the
        // slices, the one with code 1 counts.
        if (IsOneOf(code, kMpegPictureCode, kFirstSliceCode, kUserDataCode, kSequenceEndCode, kMpegGroupCode)) {
            LockOnceMet({EsUnitKey::MpegSequenceHeader});
        }
        return EsOk;
    }

    EsResult OnSequenceHeader(BitReader& in, Bytes frame, EsUnit& unit) {
        const MpegSequenceHeader header = ReadMpegSequenceHeader(in);
        const Size size{header.width, header.height};
        const EsResult result = VerdictOnHeader(in, frame, header.marker && size.IsPlausible());
        // A repeated header is still checked, and its failure reported, but the record keeps the
        // values of the first.
        if (result != EsOk || IsDescribed()) return result;

        m_header = header;
        Describe(EsMediaKind::Video, EsFormat::Mpeg1Video);
        // Called inside ParseFrame, so Consume already appends this very frame to the extra data.
        StartCollecting();
        SetPicture(size, Mpeg1Aspect(header.aspectCode));
        SetFrameRate(kFrameRates[header.frameRateCode].numerator, kFrameRates[header.frameRateCode].denominator);
        m_info.bitRate = Kilobits(uint64_t{header.bitRateValue} * kMpegBitRateUnit);
        unit.key = EsUnitKey::MpegSequenceHeader;
        return EsOk;
    }

    EsResult OnExtension(BitReader& in, Bytes frame, EsUnit& unit) {
        switch (in.Read(4)) {
            case kMpegSequenceExtensionId: return OnSequenceExtension(in, frame, unit);
            case kMpegDisplayExtensionId: return OnDisplayExtension(in, frame, unit);
            case kScalableExtensionId:
                // Setting the key ahead of the verdict is harmless, since Consume notes a unit
                // only when the result is EsOk.
                unit.key = EsUnitKey::MpegScalableExtension;
                // The skip runs as an argument, before VerdictOnHeader asks the reader for its
                // position.
                return VerdictOnHeader(in, frame, SkipScalableExtension(in));
            case kPictureCodingExtensionId: SkipPictureCodingExtension(in); return VerdictOnHeader(in, frame, true);
            default: return EsOk;
        }
    }

    EsResult OnSequenceExtension(BitReader& in, Bytes frame, EsUnit& unit) {
        const MpegSequenceExtension extension = ReadMpegSequenceExtension(in);
        const EsResult result = VerdictOnHeader(in, frame, extension.marker);
        // A repeated extension, or one without a sequence header before it, is checked but changes
        // nothing.
        if (result != EsOk || !Awaits(EsUnitKey::MpegSequenceExtension)) return result;

        // The extension holds the upper bits, already shifted into place: 4096 | 1024 makes a
        // width of 5120.
        const Size size{m_header.width | extension.widthBits, m_header.height | extension.heightBits};
        m_info.format = EsFormat::Mpeg2Video;
        SetProfile(extension.profile, extension.level);
        m_info.progressiveSequence = extension.progressive;
        // Until a display extension says otherwise, the whole picture is taken as the display
        // size.
        SetPicture(size, Mpeg2AspectFor(size));
        // Widened first, because the extension's upper bits can push the product past 32 bits.
        m_info.bitRate = Kilobits(uint64_t{m_header.bitRateValue | extension.bitRateBits} * kMpegBitRateUnit);
        // The extension scales the rate of the header's code. Code 6 with multiplier 1 and divisor
        // 2 gives 50/2, reduced to 25/1.
        const uint32_t numerator = kFrameRates[m_header.frameRateCode].numerator * extension.frameRateMultiplier;
        const uint32_t denominator = kFrameRates[m_header.frameRateCode].denominator * extension.frameRateDivisor;
        const uint32_t divisor = std::gcd(numerator, denominator);
        SetFrameRate(numerator / divisor, denominator / divisor);
        unit.key = EsUnitKey::MpegSequenceExtension;
        return size.IsPlausible() ? EsOk : EsNotThisFormat;
    }

    EsResult OnDisplayExtension(BitReader& in, Bytes frame, EsUnit& unit) {
        const MpegDisplayExtension display = ReadMpegDisplayExtension(in);
        const EsResult result = VerdictOnHeader(in, frame, display.marker);
        if (result != EsOk || !Awaits(EsUnitKey::MpegDisplayExtension)) return result;

        // The display size affects the aspect alone; coded size and crop stay as SetPicture left
        // them.
        const Aspect aspect = Mpeg2AspectFor({display.width, display.height});
        SetAspect(aspect.pair, aspect.kind);
        unit.key = EsUnitKey::MpegDisplayExtension;
        return EsOk;
    }

    // An extension counts once, and only behind a sequence header: a recording may begin between the two.
    bool Awaits(EsUnitKey extension) const { return IsDescribed() && !HasUnit(extension); }

    Aspect Mpeg2AspectFor(Size display) const {
        return Mpeg2Aspect(m_header.aspectCode, {m_header.width, m_header.height}, display);
    }

    // Reports the size in whole macroblocks and the surplus as crop: 1920x1080 is stored as
    // 1920x1088 with 8 lines cropped at the bottom. Rounding never goes down, so the subtractions
    // cannot wrap.
    void SetPicture(Size size, const Aspect& aspect) {
        const Size coded = size.InWholeMacroblocks();
        SetCodedSize(coded.width, coded.height);
        SetCrop({.right = coded.width - size.width, .bottom = coded.height - size.height});
        SetAspect(aspect.pair, aspect.kind);
    }

    // From the sequence header that described the stream. The extensions need its lower size and
    // rate bits and its aspect and frame rate codes.
    MpegSequenceHeader m_header;
};

}  // namespace

std::unique_ptr<EsParser> CreateMpeg12VideoParser() {
    return std::make_unique<Mpeg12VideoParser>();
}

}  // namespace KvMetaData

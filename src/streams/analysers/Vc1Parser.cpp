// Recognises advanced-profile VC-1 by its sequence header and the first entry point.
#include "streams/analysers/VideoParser.h"
#include "streams/video/NalReader.h"
#include "streams/video/PictureSize.h"
#include "streams/video/Vc1Headers.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kAdvancedProfile = 3;
constexpr uint32_t kColour420 = 1;
// Indexed by level. The length of the table is also the limit that HasSoundValues sets for the
// level.
constexpr int32_t kLevelKilobits[] = {2000, 10000, 20000, 45000, 135000};
constexpr uint32_t kFrameRateDenominators[] = {1000, 1001, 1};
constexpr uint32_t kMaxWidth = 8400;
constexpr uint32_t kMaxHeight = 6300;

// Copies what follows the start code with the escape bytes removed. Callers keep the copy in a
// local variable for as long as the reader runs over it.
ByteVector PayloadOf(Bytes frame) {
    constexpr uint8_t kHighestEscapedByte = 3;
    return UnescapeNal(frame.subspan(kStartCodeSize), 0, kHighestEscapedByte);
}

// A stop bit, zeros to the byte boundary and at most one more byte.
bool EndsProperly(BitReader& in) {
    // The order of the operands matters, as each reads on from the last. With 13 bits left, the
    // stop bit leaves 12, four zeros leave 8, and the header passes; with 21 left, 16 remain and
    // it fails.
    return in.Flag() && in.Read(in.Remaining() % 8) == 0 && in.Remaining() <= 8;
}

// Optional parts pass when absent. The level must be checked here because it later indexes
// kLevelKilobits.
bool HasSoundValues(const Vc1SequenceHeader& header) {
    const auto& rate = header.frameRate;
    const auto& colour = header.colour;
    return header.profile == kAdvancedProfile && header.level < std::size(kLevelKilobits) &&
           header.colourDiffFormat == kColour420 && header.reservedBit &&
           (!rate || (rate->numeratorCode <= kVc1LastRateNumeratorCode &&
                      rate->denominatorCode <= std::size(kFrameRateDenominators))) &&
           (!colour || (colour->primaries != 0 && colour->transferCharacteristics != 0 && colour->matrixCoeffs != 0));
}

// A sequence header fills most of the record, the first entry point behind it settles the picture
// size, and a later unit of another kind brings the lock.
class Vc1Parser : public EsVideoParser {
public:
    void Reset() override {}  // nothing is carried from frame to frame but the description, and the lock stands

private:
    EsResult ParseFrame(Bytes frame, EsUnit& unit) override {
        if (frame.size() == kStartCodeSize) return EsOk;
        switch (frame[kStartCodePrefixSize]) {
            // A header that is refused gives no error: it leaves the record untouched, and the
            // next sequence header gets its chance.
            case kVc1SequenceCode: OnSequenceHeader(frame, unit); return EsOk;
            case kVc1EntryPointCode: return OnEntryPoint(frame, unit);
            default: LockOnceMet({EsUnitKey::Vc1Sequence, EsUnitKey::Vc1EntryPoint}); return EsOk;
        }
    }

    void OnSequenceHeader(Bytes frame, EsUnit& unit) {
        if (IsDescribed()) return;
        const ByteVector payload = PayloadOf(frame);
        BitReader in(payload);
        const auto header = ReadVc1SequenceHeader(in);
        // EndsProperly must come after the header has been read, since it judges the bits that are
        // left.
        if (!header || !HasSoundValues(*header) || !EndsProperly(in)) return;

        m_sequence = *header;
        Describe(EsMediaKind::Video, EsFormat::Vc1);
        StartCollecting();
        SetProfile(header->profile, header->level);
        SetAspect(header->sampleAspect);
        SetFrameRateFrom(header->frameRate);
        // The last leaky bucket gives the stream's own rate. Without buckets the level's figure
        // stands in, 20000 for level 2.
        m_info.bitRate = header->leakyBuckets > 0 ? HrdKilobits(header->lastBucketRate, header->bitRateExponent)
                                                  : kLevelKilobits[header->level];
        unit.key = EsUnitKey::Vc1Sequence;
    }

    EsResult OnEntryPoint(Bytes frame, EsUnit& unit) {
        // An entry point cannot be read without the sequence header's fields, and once one is
        // accepted later ones change nothing.
        if (!IsDescribed() || HasUnit(EsUnitKey::Vc1EntryPoint)) return EsOk;
        const ByteVector payload = PayloadOf(frame);
        BitReader in(payload);
        const Vc1CodedSize& largest = m_sequence.maxCodedSize;
        // A missing value becomes a zero size, which passes the comparison below and then gives
        // way to the largest size.
        const Vc1CodedSize own = ReadVc1EntryPoint(in, m_sequence).value_or(Vc1CodedSize{});
        // Returns without a key, so a later entry point is still tried.
        if (own.width > largest.width || own.height > largest.height || !EndsProperly(in)) return EsOk;

        const Vc1CodedSize& coded = own.width > 0 ? own : largest;
        // A display width of 0 or 1 counts as not given. A real one takes precedence over the
        // coded size in the record.
        const bool hasDisplaySize = m_sequence.displayWidth > 1;
        const uint32_t width = hasDisplaySize ? m_sequence.displayWidth : coded.PixelWidth();
        const uint32_t height = hasDisplaySize ? m_sequence.displayHeight : coded.PixelHeight();
        if (!IsPlausiblePictureSize(width, height, kMaxWidth, kMaxHeight)) return EsNotThisFormat;
        SetCodedSize(width, height);
        unit.key = EsUnitKey::Vc1EntryPoint;
        return EsOk;
    }

    // A stream without a rate is taken as 30000/1001. The exponent form is stored less one, so 799
    // means 800 over the fixed denominator.
    void SetFrameRateFrom(const std::optional<Vc1SequenceHeader::FrameRate>& rate) {
        if (!rate) {
            SetFrameRate(30000, 1001);
        } else if (rate->exponent) {
            SetFrameRate(*rate->exponent + 1, kVc1RateExponentDenominator);
        } else {
            SetFrameRate(Vc1FrameRateNumerator(rate->numeratorCode), kFrameRateDenominators[rate->denominatorCode - 1]);
        }
    }

    // Kept for the entry point, which is read with its help and falls back on its sizes.
    Vc1SequenceHeader m_sequence;
};

}  // namespace

std::unique_ptr<EsParser> CreateVc1Parser() {
    return std::make_unique<Vc1Parser>();
}

}  // namespace KvMetaData

// Recognises MPEG-4 Part 2 video. Its headers span several start-code units, so they are gathered and read together
// when the first picture arrives.
#include "base/Table.h"
#include "streams/analysers/VideoParser.h"
#include "streams/video/Mpeg4Visual.h"
#include "streams/video/PictureSize.h"

namespace KvMetaData {
namespace {

constexpr uint32_t kStartCodePrefix = 0x000001;
constexpr size_t kMaxUserData = 16384;
constexpr uint32_t kVideoObjectType = 1;
constexpr uint32_t kBitRateUnit = 400;

std::optional<uint32_t> ReadStartCode(BitReader& in) {
    const uint32_t code = in.Read(32);
    return code >> 8 == kStartCodePrefix ? std::optional(code & 0xFF) : std::nullopt;
}

// Fails the reader when no start code follows. False when there is more user data than is believable.
bool SkipUserData(BitReader& in, Bytes headers) {
    in.AlignToByte();
    const size_t limit = in.Position() / 8 + kMaxUserData + kStartCodeSize;
    while (in.Peek(32) == (kStartCodePrefix << 8 | kMpeg4UserDataCode)) {
        const auto next = FindStartCode(Slice(headers, 0, limit), in.Position() / 8 + kStartCodeSize);
        if (!next && headers.size() >= limit) return false;
        in.SeekTo(8 * next.value_or(headers.size()));
    }
    if (in.Remaining() < 32) in.Fail();
    return true;
}

// The visual object sequence header and the visual object header.
bool SkipSequenceHeaders(BitReader& in, Bytes headers) {
    in.Skip(8 * kStartCodeSize);
    if (in.Read(8) == 0) return false;  // profile_and_level_indication
    if (!SkipUserData(in, headers) || ReadStartCode(in) != kMpeg4VisualObjectCode) return false;
    if (in.Flag()) in.Skip(4 + 3);  // verid, priority
    if (in.Read(4) != kVideoObjectType) return false;
    if (in.Flag()) {
        in.Skip(3 + 1);              // video_format, video_range
        if (in.Flag()) in.Skip(24);  // colour description
    }
    return SkipUserData(in, headers);
}

// The video object start code and the layer header.
bool ReadLayerHeaders(BitReader& in, Mpeg4Layer& layer) {
    in.Skip(8 * kStartCodeSize);
    if (!IsMpeg4LayerCode(ReadStartCode(in).value_or(0))) return false;
    ReadMpeg4LayerIdentity(in, layer);
    if (layer.pixelAspect.x == 0 || layer.pixelAspect.y == 0) return false;
    if (!ReadMpeg4LayerControl(in, layer) || !ReadMpeg4LayerPicture(in, layer)) return false;
    in.Skip(1);  // interlaced
    return IsPlausiblePictureSize(layer.width, layer.height);
}

class Mpeg4VisualParser : public EsVideoParser {
public:
    void Reset() override {
        EsParser::Reset();
        DropHeaders();
        m_layerPending = false;
        m_failure = EsOk;
    }

private:
    EsResult ParseFrame(Bytes frame, EsUnit& unit) override {
        if (!HasStartCodePrefix(frame)) return EsBadArgument;
        const uint8_t code = frame[kStartCodePrefixSize];
        if (m_layerPending || (!m_headers.empty() && IsOneOf(code, kMpeg4GroupOfVopCode, kMpeg4VopCode))) {
            if (m_failure == EsOk) m_failure = ReadGatheredHeaders(unit);
            return m_failure;
        }
        if (!m_headers.empty() || code == kMpeg4SequenceCode || IsMpeg4VideoObjectCode(code)) {
            AppendBounded(m_headers, frame);
            if (m_failure == EsNeedMoreData) m_failure = EsOk;
        } else {
            LockOnceMet({EsUnitKey::Mpeg4Layer});
        }
        return EsOk;
    }

    EsResult ReadGatheredHeaders(EsUnit& unit) {
        const Bytes headers = Slice(m_headers, m_consumed);
        if (!HasStartCodePrefix(headers)) return EsNotThisFormat;
        const uint8_t code = headers[kStartCodePrefixSize];
        if (code == kMpeg4SequenceCode) return OnSequence(headers, unit);
        return IsMpeg4VideoObjectCode(code) ? OnVideoObject(headers, unit) : EsNotThisFormat;
    }

    void DropHeaders() {
        m_headers.clear();
        m_consumed = 0;
    }

    EsResult OnSequence(Bytes headers, EsUnit& unit) {
        BitReader in(headers);
        if (const EsResult result = VerdictOn(in, SkipSequenceHeaders(in, headers)); result != EsOk) return result;
        const size_t size = in.Position() / 8;
        if (m_extraData.empty()) {
            Append(m_extraData, headers.first(size));
            m_layerPending = true;
            unit.key = EsUnitKey::Mpeg4Sequence;
        }
        m_consumed += size;
        return EsOk;
    }

    EsResult OnVideoObject(Bytes headers, EsUnit& unit) {
        BitReader in(headers);
        Mpeg4Layer layer;
        if (const EsResult result = VerdictOn(in, ReadLayerHeaders(in, layer)); result != EsOk) return result;
        m_layerPending = false;
        unit.key = EsUnitKey::Mpeg4Layer;
        // Where every picture repeats the headers, no other frame ever comes to confirm them.
        LockOnceMet({EsUnitKey::Mpeg4Layer});
        if (IsDescribed()) return EsOk;

        Describe(EsMediaKind::Video, EsFormat::Mpeg4Visual);
        SetProfile(layer.objectType, layer.verid.value_or(0));
        SetCodedSize(layer.width, layer.height);
        SetAspect(layer.pixelAspect);
        m_info.bitRate = Kilobits(uint64_t{layer.bitRate} * kBitRateUnit);
        if (layer.fixedRate) SetFrameRate(layer.timeIncrementResolution, layer.fixedTimeIncrement);
        Append(m_extraData, headers);
        DropHeaders();
        return EsOk;
    }

    ByteVector m_headers;
    size_t m_consumed = 0;        // of them
    bool m_layerPending = false;  // the sequence headers are read, and the rest is due with the next frame
    EsResult m_failure = EsOk;    // kept, as the same bytes would fail again with every picture
};

}  // namespace

std::unique_ptr<EsParser> CreateMpeg4VisualParser() {
    return std::make_unique<Mpeg4VisualParser>();
}

}  // namespace KvMetaData

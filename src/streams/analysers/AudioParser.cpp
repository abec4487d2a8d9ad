// Recognises an audio format: the first sound frame describes the stream and the second confirms it.
#include "base/Table.h"
#include "streams/analysers/AudioFrames.h"
#include "streams/analysers/Parser.h"
#include "streams/audio/Ac3Header.h"

namespace KvMetaData {
namespace {

// HasMpegSync indexes this many bytes without a size check of its own.
constexpr size_t kShortestSyncWord = 2;

struct AudioFormat {
    EsAnalyzerKind kind;
    EsUnitKey key;
    bool (*hasSync)(Bytes);
    EsResult (*read)(Bytes, EsAudioFrame&);  // none for LATM, whose frames depend on each other
};

bool HasMpegSync(Bytes frame) {
    return frame[0] == 0xFF && (frame[1] & 0x70) == 0x70;
}

// MPEG audio and ADTS share one sync test, so their readers have to tell them apart. The DTS test
// accepts whatever it gets, and a failed read is not held against a format either, so ParseFrame
// never returns EsNotThisFormat for DTS.
constexpr AudioFormat kFormats[] = {
    {EsAnalyzerKind::MpegAudio, EsUnitKey::MpegAudioFrame, HasMpegSync, ReadMpegAudioFrame},
    {EsAnalyzerKind::AacAdts, EsUnitKey::AdtsFrame, HasMpegSync, ReadAdtsFrame},
    {EsAnalyzerKind::AacLatm, EsUnitKey::LatmFrame, HasLoasSync, nullptr},
    {EsAnalyzerKind::Ac3, EsUnitKey::Ac3Frame, HasAc3Sync, ReadAc3Frame},
    {EsAnalyzerKind::Dts, EsUnitKey::DtsFrame, [](Bytes) { return true; }, ReadDtsFrame},
};

class AudioParser : public EsParser {
public:
    explicit AudioParser(const AudioFormat& format) : EsParser(kShortestSyncWord), m_format(format) {}

    void Reset() override {
        EsParser::Reset();
        // LATM frames may reuse an earlier configuration; one kept across a reset would be applied
        // to frames it does not belong to.
        m_latmConfig.reset();
    }

private:
    EsResult ParseFrame(Bytes bytes, EsUnit& unit) override {
        if (!m_format.hasSync(bytes)) return EsNotThisFormat;
        EsAudioFrame frame;
        const EsResult read = m_format.read ? m_format.read(bytes, frame) : ReadLatmFrame(bytes, frame, m_latmConfig);
        if (read != EsOk) return EsOk;  // a damaged frame does not speak against the format

        // Reached from the second readable frame on. A frame that fails to read sets neither
        // description nor key, so the first readable one describes the stream however late it
        // comes.
        if (IsDescribed()) {
            LockOnceMet({m_format.key});
            return EsOk;
        }
        Describe(EsMediaKind::Audio, frame.format);
        StartCollecting();
        m_info.widthOrSamplingRate = frame.samplingRate;
        m_info.heightOrChannels = frame.channels;
        m_info.bitRate = frame.bitRate;
        // The level field carries the MPEG layer, which stays 0 unless the reader sets it.
        m_info.level = frame.layer;
        unit.key = m_format.key;
        return EsOk;
    }

    // Refers to a row of the static table kFormats, which outlives the parser.
    const AudioFormat& m_format;
    std::optional<LatmConfig> m_latmConfig;
};

}  // namespace

std::unique_ptr<EsParser> CreateAudioParser(EsAnalyzerKind kind) {
    const AudioFormat* format = FindRow(kFormats, &AudioFormat::kind, kind);
    return format ? std::make_unique<AudioParser>(*format) : nullptr;
}

}  // namespace KvMetaData

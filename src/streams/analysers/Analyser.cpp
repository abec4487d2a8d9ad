/*
 * Finds out which format a stream has by running several parsers side by side. Feed passes the
 * data to the frame splitter, gives each frame that comes out to every remaining candidate, and
 * drops candidates until one locks or a single one is left. The information calls then ask the
 * first candidate, so they have nothing to answer from until a frame has arrived.
 */
#include "streams/analysers/Analyser.h"

#include <vector>

#include "base/Table.h"
#include "streams/analysers/FrameSplitter.h"
#include "streams/analysers/Parser.h"

namespace KvMetaData {
namespace {

using Kind = EsAnalyzerKind;

std::vector<Kind> FormatsOf(Kind kind) {
    if (kind == Kind::AnyVideo) return {Kind::Mpeg12Video, Kind::Avc, Kind::Mpeg4Visual, Kind::Hevc};
    if (kind == Kind::AnyAudio) return {Kind::MpegAudio, Kind::AacAdts, Kind::AacLatm};
    return {kind};
}

std::unique_ptr<EsParser> CreateParser(Kind format) {
    switch (format) {
        case Kind::Mpeg12Video: return CreateMpeg12VideoParser();
        case Kind::Mpeg4Visual: return CreateMpeg4VisualParser();
        case Kind::Avc: return CreateAvcParser();
        case Kind::Vc1: return CreateVc1Parser();
        case Kind::Hevc: return CreateHevcParser();
        // The two kinds that stand for several formats do not get here, as FormatsOf has replaced
        // them.
        default: return CreateAudioParser(format);
    }
}

}  // namespace

// Runs every frame through the formats that the stream may still have.
class EsAnalyzer {
public:
    EsAnalyzer(const EsAnalyzerConfig& config, EsFrameSplitter splitter)
        : m_kind(config.kind), m_onEvent(config.onEvent), m_splitter(std::move(splitter)) {}

    EsResult Feed(Bytes data, bool* locked) {
        // The data goes in once; later rounds pass nothing and only ask for further frames from
        // what the splitter holds.
        for (Bytes frame;; data = {}) {
            const EsResult split = EsSplitterNext(m_splitter, data, frame);
            // That the splitter wants more is the normal end of a call, so the caller sees EsOk.
            if (split != EsOk) return split == EsNeedMoreData ? EsOk : split;

            // Holds for the first frame only: candidates are dropped only when another one
            // remains.
            if (m_candidates.empty()) CreateCandidates();
            for (Candidate& candidate : m_candidates) candidate.result = candidate.parser->Consume(frame);

            const auto locks = std::ranges::count_if(m_candidates, &Candidate::HasLocked);
            if (locks > 1) return EsUnsupported;
            if (locks == 1 && locked) {
                // Leaves the locked parser in front, where FirstParser looks for it.
                std::erase_if(m_candidates, [](const Candidate& candidate) { return !candidate.HasLocked(); });
                *locked = true;
                return EsOk;
            }
            if (const EsResult result = DropContradictedCandidates(); result != EsOk) return result;
            if (m_candidates.size() == 1) m_splitter.SetTarget(m_candidates.front().format);
        }
    }

    const EsParser* FirstParser() const { return m_candidates.empty() ? nullptr : m_candidates.front().parser.get(); }

private:
    struct Candidate {
        Kind format;
        std::unique_ptr<EsParser> parser;
        EsResult result = EsOk;  // for the latest frame

        // A parser that locked earlier does not count if it has refused the latest frame.
        bool HasLocked() const { return result == EsOk && parser->IsLocked(); }
    };

    void CreateCandidates() {
        for (const Kind format : FormatsOf(m_kind)) {
            m_candidates.push_back({.format = format, .parser = CreateParser(format)});
            m_candidates.back().parser->SetEventCallback(m_onEvent);
        }
    }

    // A frame speaks against a format only when another one accepts it: all may fail on damaged data.
    EsResult DropContradictedCandidates() {
        // The last candidate stays whatever it says of a frame, and its errors do not end the
        // feeding.
        if (m_candidates.size() == 1) return EsOk;
        for (const Candidate& candidate : m_candidates) {
            if (!IsOneOf(candidate.result, EsOk, EsNotThisFormat, EsNeedMoreData)) return candidate.result;
        }
        if (FindRow(m_candidates, &Candidate::result, EsOk)) {
            // If one format answers EsOk, those with EsNotThisFormat go, while one that answers
            // EsNeedMoreData stays in the running.
            std::erase_if(m_candidates, [](const Candidate& candidate) { return candidate.result == EsNotThisFormat; });
        }
        return EsOk;
    }

    Kind m_kind;
    EsEventCallback m_onEvent;
    EsFrameSplitter m_splitter;
    std::vector<Candidate> m_candidates;
};

EsAnalyzerPtr EsAnalyzerCreate(const EsAnalyzerConfig& config) {
    // With several formats possible, it would not be settled whose frames the callback gets.
    if (config.onFrame && IsOneOf(config.kind, Kind::AnyVideo, Kind::AnyAudio)) return nullptr;
    auto splitter = EsCreateFrameSplitter(config.kind, config.maxBufferedBytes, config.onFrame);
    if (!splitter) return nullptr;
    return EsAnalyzerPtr(std::make_unique<EsAnalyzer>(config, std::move(*splitter)).release());
}

void EsAnalyzerDestroy(EsAnalyzer* analyzer) {
    // Deletes here, where the class is complete; the header only declares it. Null is allowed.
    const std::unique_ptr<EsAnalyzer> owner(analyzer);
}

EsResult EsAnalyzerFeed(EsAnalyzer& analyzer, Bytes data, bool* locked) {
    // Set first, so that every early return leaves it false.
    if (locked) *locked = false;
    return analyzer.Feed(data, locked);
}

EsResult EsAnalyzerGetInfoSize(const EsAnalyzer& analyzer, uint32_t& size) {
    size = 0;
    const EsParser* parser = analyzer.FirstParser();
    return parser ? parser->GetInfoSize(size) : EsBadArgument;
}

EsResult EsAnalyzerGetInfo(const EsAnalyzer& analyzer, EsStreamInfo& info, ByteVector& extraData) {
    const EsParser* parser = analyzer.FirstParser();
    return parser ? parser->GetInfo(info, extraData) : EsBadArgument;
}

}  // namespace KvMetaData

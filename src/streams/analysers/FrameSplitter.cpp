/*
 * Gathers pushed bytes in one buffer and cuts it at boundaries: start codes for video, sync words
 * for AC-3 and DTS, and runs of readable frames for the remaining audio kinds. NextFrame needs one
 * boundary to open a frame and a second to close it, unless it is told to flush. m_start marks the
 * first byte still needed and m_scan the place where the search resumes, so a search that runs out
 * of data continues after the next Push, which drops what lies before m_start. EsSplitterNext
 * drives both steps and changes the kind once the frames run out.
 */
#include "streams/analysers/FrameSplitter.h"

#include <utility>

#include "base/Table.h"
#include "streams/analysers/AudioFrames.h"
#include "streams/video/NalReader.h"
#include "streams/video/StartCode.h"

namespace KvMetaData {
namespace {

using namespace std::string_view_literals;
using Kind = EsAnalyzerKind;

struct BoundaryPattern {
    Kind kind;
    std::string_view syncWord;  // none: a start code
    size_t bytesNeeded;         // from the boundary on, before it counts
    // How far the search moves on from a boundary before it looks for the next one.
    size_t shortestFrame;
    bool longStartCodes;  // whether a zero before a start code is part of it
};

// Kinds without a row are searched by NextAudioBoundary.
constexpr BoundaryPattern kPatterns[] = {
    {Kind::AnyVideo, {}, 4, 4, true},       {Kind::Mpeg12Video, {}, 4, 4, false},
    {Kind::Mpeg4Visual, {}, 4, 4, true},    {Kind::Avc, {}, 4, 4, true},
    {Kind::Vc1, {}, 5, 2, false},           {Kind::Hevc, {}, 4, 4, true},
    {Kind::Ac3, "\x0B\x77"sv, 3, 2, false}, {Kind::Dts, "\x7F\xFE\x80\x01"sv, 4, 4, false},
};

const BoundaryPattern* PatternOf(Kind kind) {
    return FindRow(kPatterns, &BoundaryPattern::kind, kind);
}

std::optional<size_t> FindPattern(const BoundaryPattern& pattern, Bytes bytes, size_t from) {
    if (pattern.syncWord.empty()) return FindStartCode(bytes, from);
    const size_t at = AsText(bytes).find(pattern.syncWord, from);
    return at == std::string_view::npos ? std::nullopt : std::optional(at);
}

// Both sync words are 11 bits long and end in three set bits: 0xFF for MPEG audio and ADTS, 0x56
// for LATM in LOAS framing. This cheap test spares most positions the chain check.
bool MayBeAudioSync(uint8_t first, uint8_t second) {
    return (first == 0xFF || first == 0x56) && (second & 0xE0) == 0xE0;
}

struct Chain {
    EsResult result;
    size_t firstLength = 0;
};

// Whether three frames of one format follow each other.
template <class Reader>
Chain CheckChain(Bytes bytes, Reader read) {
    constexpr int kFramesInAChain = 3;
    Chain chain{.result = EsOk};
    // The first failure ends the chain and becomes its result, so EsNeedMoreData from the third
    // frame leaves the chain undecided, not refuted.
    for (int frames = 0; frames < kFramesInAChain && chain.result == EsOk; ++frames) {
        EsAudioFrame frame;
        chain.result = read(bytes, frame);
        if (frames == 0) chain.firstLength = frame.length;
        bytes = Slice(bytes, frame.length);
    }
    return chain;
}

// The sync words of these formats are weak, so a boundary has to start a chain of exactly one of them.
Chain CheckAudioBoundary(Bytes bytes) {
    // Shared by the three LATM frames, as later ones may reuse the configuration of the first, but
    // new for each boundary tested.
    std::optional<LatmConfig> config;
    const Chain chains[] = {
        CheckChain(bytes, ReadMpegAudioFrame), CheckChain(bytes, ReadAdtsFrame),
        CheckChain(bytes, [&config](Bytes at, EsAudioFrame& frame) { return ReadLatmFrame(at, frame, config); })};
    // One pass wins, even if another format still lacks data. Two or more passes are ambiguous and
    // refuse the boundary. With none, a single format that lacks data is enough to wait.
    const auto passed = std::ranges::count(chains, EsOk, &Chain::result);
    if (passed == 1) return *FindRow(chains, &Chain::result, EsOk);
    const bool undecided = passed == 0 && FindRow(chains, &Chain::result, EsNeedMoreData);
    return {.result = undecided ? EsNeedMoreData : EsNotThisFormat};
}

}  // namespace

EsResult EsFrameSplitter::Push(Bytes bytes) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + ptrdiff_t(m_start));
    // Must use the old m_start: with m_start 100 and m_scan 104, the search goes on at 4 in the
    // shortened buffer.
    m_scan -= m_start;
    m_start = 0;
    // With a maximum of 1000, 900 bytes held and 200 pushed, the 900 are dropped and the 200 kept,
    // with EsOk. A push that is too large by itself leaves the buffer empty.
    if (!Fits(m_buffer.size(), bytes.size(), m_maxBytes)) {
        m_buffer.clear();
        Reset();
        if (bytes.size() > m_maxBytes) return EsNoMemory;
    }
    Append(m_buffer, bytes);
    return EsOk;
}

void EsFrameSplitter::Reset() {
    m_inFrame = false;
    m_scan = m_start;
}

std::optional<size_t> EsFrameSplitter::NextPatternBoundary() {
    const BoundaryPattern& pattern = *PatternOf(m_kind);
    // Also keeps the subtraction below from wrapping.
    if (m_buffer.size() < pattern.bytesNeeded) return std::nullopt;
    const size_t last = m_buffer.size() - pattern.bytesNeeded;
    const auto at = FindPattern(pattern, m_buffer, m_scan);
    if (!at || *at > last) {
        // With 100 bytes held and 4 needed, the search resumes at 97, so a start code split
        // between two pushes is still found. The maximum keeps m_scan from falling back behind a
        // boundary already returned.
        m_scan = std::max(m_scan, last + 1);
        return std::nullopt;
    }
    m_scan = *at + pattern.shortestFrame;
    return at;
}

std::optional<size_t> EsFrameSplitter::NextAudioBoundary() {
    for (; m_scan + 1 < m_buffer.size(); ++m_scan) {
        if (!MayBeAudioSync(m_buffer[m_scan], m_buffer[m_scan + 1])) continue;
        const Chain chain = CheckAudioBoundary(Slice(m_buffer, m_scan));
        // m_scan stays on the candidate, which is tested again once more bytes are there.
        if (chain.result == EsNeedMoreData) break;
        // Returns the candidate and moves the search to where its first frame ends.
        if (chain.result == EsOk) return std::exchange(m_scan, m_scan + chain.firstLength);
    }
    return std::nullopt;
}

std::optional<size_t> EsFrameSplitter::NextBoundary() {
    return PatternOf(m_kind) ? NextPatternBoundary() : NextAudioBoundary();
}

// Between two NAL units, a last zero opens the four-byte start code of the second.
size_t EsFrameSplitter::FrameEnd(size_t nextBoundary) const {
    const BoundaryPattern* pattern = PatternOf(m_kind);
    if (!pattern || !pattern->longStartCodes || nextBoundary - m_start <= kStartCodeSize) return nextBoundary;
    // The byte behind each prefix. Its top bit is clear in a NAL header but set in codes such as
    // MPEG-2's 0xB3; then the zero stays with the frame.
    const uint8_t headers = m_buffer[m_start + kStartCodePrefixSize] | m_buffer[nextBoundary + kStartCodePrefixSize];
    return m_buffer[nextBoundary - 1] == 0 && !(headers & kNalForbiddenBit) ? nextBoundary - 1 : nextBoundary;
}

EsResult EsFrameSplitter::NextFrame(Bytes& frame, bool flush) {
    if (!m_inFrame) {
        const auto first = NextBoundary();
        m_inFrame = first.has_value();
        // Without a boundary, the bytes already searched are given up and the next Push drops
        // them.
        m_start = first.value_or(m_scan);
        if (!m_inFrame) return EsNeedMoreData;
    }
    if (const auto next = NextBoundary()) {
        frame = Slice(m_buffer, m_start, FrameEnd(*next) - m_start);
        m_start = *next;
        return EsOk;
    }
    if (!flush) return EsNeedMoreData;
    frame = Slice(m_buffer, m_start);
    // Has to come before Reset, which sets m_scan to m_start.
    m_start = m_buffer.size();
    Reset();
    return EsOk;
}

std::optional<EsFrameSplitter> EsCreateFrameSplitter(EsAnalyzerKind kind, size_t maxBytes, EsFrameCallback onFrame) {
    // Relies on the order of the enumerators: the splitter's kinds lie between these two.
    if (kind < Kind::AnyVideo || kind > Kind::Dts) return std::nullopt;
    return EsFrameSplitter(kind, maxBytes, std::move(onFrame));
}

EsResult EsSplitterNext(EsFrameSplitter& splitter, Bytes bytes, Bytes& frame) {
    if (!bytes.empty()) {
        if (const EsResult pushed = splitter.Push(bytes); pushed != EsOk) return pushed;
    }
    if (splitter.NextFrame(frame, false) == EsOk) {
        // A callback that returns true is done and is not called again.
        if (splitter.m_onFrame && splitter.m_onFrame(frame)) splitter.m_onFrame = nullptr;
        return EsOk;
    }
    if (splitter.m_kind == splitter.m_target) return EsNeedMoreData;
    splitter.m_kind = splitter.m_target;
    // The bytes from m_start on were searched under the old kind's rules, so the search goes back
    // to them for the new one.
    splitter.Reset();
    return splitter.NextFrame(frame, false);
}

}  // namespace KvMetaData

// What the analyser's format parsers have in common: the units they have met, the record they fill, the lock.
#pragma once

#include <compare>
#include <memory>
#include <set>

#include "base/Numbers.h"
#include "streams/analysers/Analyser.h"

namespace KvMetaData {

enum class EsUnitKey : uint32_t {
    None = 0,
    MpegSequenceHeader = 1,
    MpegSequenceExtension = 2,
    MpegDisplayExtension = 3,
    MpegScalableExtension = 4,
    Mpeg4Sequence = 6,
    Mpeg4Layer = 7,
    AvcSps = 8,
    AvcPps = 9,
    Vc1Sequence = 11,
    Vc1EntryPoint = 12,
    HevcVps = 13,
    HevcSps = 14,
    HevcPps = 15,
    MpegAudioFrame = 17,
    AdtsFrame = 18,
    LatmFrame = 19,
    Ac3Frame = 20,
    DtsFrame = 21,
};

struct EsUnit {
    EsUnitKey key = EsUnitKey::None;
    uint32_t id = 0;  // of a parameter set

    auto operator<=>(const EsUnit&) const = default;
};

/// A parser fills its record from the first sequence-level header that it accepts, and locks on a later frame, once
/// it has met every unit that it needs.
class EsParser {
public:
    virtual ~EsParser() = default;

    void SetEventCallback(EsEventCallback onEvent) { m_onEvent = std::move(onEvent); }

    /// Parses the frame, notes the unit that it is, and keeps it as extra data until the lock.
    EsResult Consume(Bytes frame);
    /// Forgets the lock and what is carried from frame to frame. The record and the units stay.
    virtual void Reset() { m_locked = false; }

    bool IsLocked() const { return m_locked; }
    EsResult GetInfoSize(uint32_t& size) const;
    EsResult GetInfo(EsStreamInfo& info, ByteVector& extraData) const;

protected:
    explicit EsParser(size_t minFrameSize) : m_minFrameSize(minFrameSize) {}

    virtual EsResult ParseFrame(Bytes frame, EsUnit& unit) = 0;

    bool HasUnit(EsUnitKey key) const;
    void LockOnceMet(std::initializer_list<EsUnitKey> keys);
    void Raise(EsEvent event);

    bool IsDescribed() const { return m_info.format != EsFormat::Unknown; }
    void Describe(EsMediaKind kind, EsFormat format);
    /// From the current frame on, frames are extra data.
    void StartCollecting() { m_collecting = true; }

    /// Appends as much as keeps `target` bounded: a stream that never locks must not be held whole.
    static void AppendBounded(ByteVector& target, Bytes bytes);

    EsStreamInfo m_info;
    ByteVector m_extraData;

private:
    size_t m_minFrameSize;
    std::set<EsUnit> m_units;
    EsEventCallback m_onEvent;
    bool m_collecting = false;
    bool m_locked = false;
};

/// The result of a header reader. Checks that fail behind the end of the data tell nothing.
template <class Reader>
EsResult VerdictOn(const Reader& in, bool passedChecks) {
    if (!in.Ok()) return EsNeedMoreData;
    return passedChecks ? EsOk : EsNotThisFormat;
}

/// 0, which means unknown, for a rate that the record cannot hold.
inline int32_t Kilobits(uint64_t bitsPerSecond) {
    return std::in_range<int32_t>(bitsPerSecond / 1000) ? int32_t(bitsPerSecond / 1000) : 0;
}

/// The bit rate of H.264's, HEVC's and VC-1's hypothetical reference decoders.
inline int32_t HrdKilobits(uint32_t valueMinus1, uint32_t scale) {
    return Kilobits((uint64_t{valueMinus1} + 1) << (6 + scale));
}

std::unique_ptr<EsParser> CreateMpeg12VideoParser();
std::unique_ptr<EsParser> CreateMpeg4VisualParser();
std::unique_ptr<EsParser> CreateAvcParser();
std::unique_ptr<EsParser> CreateVc1Parser();
std::unique_ptr<EsParser> CreateHevcParser();
/// Null for a kind that is not one audio format.
std::unique_ptr<EsParser> CreateAudioParser(EsAnalyzerKind kind);

}  // namespace KvMetaData

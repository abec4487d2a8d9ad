#include "streams/mpeg/scan/Discovery.h"

#include "base/Copy.h"
#include "base/Table.h"
#include "streams/mpeg/Parser.h"
#include "streams/mpeg/Programs.h"
#include "streams/mpeg/scan/FrameRateFitter.h"
#include "streams/mpeg/scan/ProgramTables.h"
#include "streams/mpeg/scan/StreamProbes.h"
#include "streams/mpeg/scan/TimingProbes.h"
#include "streams/mpeg/syntax/PvaPacket.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

using enum MpegStreamKind;
using enum MpegProbeKind;

// How far reading goes on behind the last time stamp.
constexpr uint64_t kProgramStreamWindow = 4 * MiB;
constexpr uint64_t kPacketStreamWindow = 1 * MiB;

/// Decides when a stretch is long enough.
class Stretch {
public:
    Stretch(const MpegProbeList& list, const MpegLoopLimits& limits, std::optional<uint64_t> window)
        : m_list(list), m_limits(limits), m_window(window), m_start(Position()), m_lastStamp(m_start) {}

    bool HasBytesLeft() const {
        const bool isInWindow = !m_window || Position() < m_lastStamp + *m_window;
        return isInWindow && (m_limits.bytes == kUnset || Position() - m_start < m_limits.bytes + m_padding);
    }

    /// Takes note of the unit just read; false when it completes the span.
    bool Follow(const MpegUnitInfo& unit) {
        constexpr uint64_t kMinBytes = 256 * KiB;

        const MpegContainerInfo& container = m_list.context.container;
        if (container.kind == MpegContainerKind::Transport && unit.key == kNullPid) m_padding += container.packetSize;
        const MpegStreamTiming timing = MpegGetStreamTiming(m_list, unit.key);
        if (timing.duration == kUnset) return true;

        if (timing.lastPosition != kUnset) m_lastStamp = std::max(m_lastStamp, timing.lastPosition);
        // The span counts from the first clock reference.
        if (!m_clockSeen) m_timeBeforeClock = std::max(m_timeBeforeClock, timing.duration);
        m_clockSeen |= timing.clockSeen;
        const uint64_t spanStart = m_clockSeen ? m_timeBeforeClock : 0;
        const bool hasSpan = timing.duration >= spanStart && timing.duration - spanStart >= m_limits.span;
        return !hasSpan || Position() - m_start < kMinBytes;
    }

private:
    uint64_t Position() const { return MpegInputGetPosition(m_list.context.input); }

    const MpegProbeList& m_list;
    MpegLoopLimits m_limits;
    std::optional<uint64_t> m_window;
    uint64_t m_start;
    uint64_t m_lastStamp;
    uint64_t m_padding = 0;
    uint64_t m_timeBeforeClock = 0;
    bool m_clockSeen = false;
};

template <class Examine>
MpegResult ReadStretch(MpegProbeList& list, const MpegLoopLimits& limits, std::optional<uint64_t> window,
                       Examine examine) {
    MpegUnitInfo unit;
    for (Stretch stretch(list, limits, window); stretch.HasBytesLeft();) {
        const MpegResult read = MpegParserReadNext(list.context, unit);
        if (read == MpegNoMemory) return read;
        if (read != MpegOk || !stretch.Follow(unit)) break;
        if (const MpegResult result = examine(unit)) return result;
    }
    return MpegOk;
}

/// Adds a probe that is to see `unit`, which has just gone by, too.
MpegResult AddProbeAndReread(MpegProbeList& list, MpegProbeKind kind, MpegProbeCallback callback,
                             const MpegUnitInfo& unit, uint16_t programNumber = kProvisionalProgram) {
    if (const MpegResult result = MpegProbeListAdd(list, kind, unit.key, callback, programNumber)) return result;
    // It must not be taken for a repeated packet.
    if (MpegHandlerRecord* record = MpegTableFindRecord(list.context.table, unit.key)) record->lastCounter.reset();
    return MpegInputSeek(list.context.input, unit.position);
}

MpegResult DiscoverInProgramStream(MpegProbeList& list, const MpegUnitInfo& unit) {
    if (unit.key == StreamId::kPack && !MpegProbeListFind(list, ClockTiming, unit.key)) {
        MpegProgram* program = MpegFindProvisionalProgram(list.context);
        if (program && program->clockKey == kNullPid) MpegSetClockKey(list.context, *program, unit.key);
        return AddProbeAndReread(list, ClockTiming, MpegCollectPackClock, unit);
    }
    if (uint8_t(unit.key) < StreamId::kFirstPes || MpegProbeListFind(list, PtsTiming, unit.key)) return MpegOk;
    if (const MpegResult result = MpegScanAddStream(list, kProvisionalProgram, unit.key, unit.streamClass)) {
        return result;
    }
    return AddProbeAndReread(list, PtsTiming, MpegCollectPesTimes, unit);
}

MpegResult DiscoverInPvaStream(MpegProbeList& list, const MpegUnitInfo& unit) {
    if (!IsOneOf(unit.key, kPvaVideo, kPvaAudio) || MpegProbeListFind(list, ClockTiming, unit.key)) return MpegOk;
    const MpegStreamClass streamClass = unit.key == kPvaVideo ? MpegStreamClass{Video, MpegCodec::Mpeg2Video}
                                                              : MpegStreamClass{Audio, MpegCodec::Mpeg1Audio};
    if (const MpegResult result = MpegScanAddStream(list, kProvisionalProgram, unit.key, streamClass)) return result;
    // There is no clock, so the time stamps stand in for one.
    return AddProbeAndReread(list, ClockTiming, MpegCollectPesTimes, unit);
}

std::optional<uint8_t> StreamIdExtensionOf(Bytes pes) {
    PesHeader header;
    if (ParsePesPacket(pes, header) != MpegOk || header.streamId != StreamId::kExtended) return std::nullopt;
    return header.streamIdExtension;
}

/// What a PID may carry whose PES packets start like this.
std::vector<MpegStreamClass> CandidatesFor(Bytes pes) {
    const uint8_t streamId = pes[3];
    const auto extension = StreamIdExtensionOf(pes);
    if (StreamId::IsVideo(streamId)) return {{Video}};
    if (StreamId::IsAudio(streamId)) return {{Audio}};
    if (streamId == StreamId::kPrivate1 || extension == StreamIdExtension::kCoreAudio) {
        return {{Audio, MpegCodec::Ac3}, {Audio, MpegCodec::Hda}};
    }
    if (extension == StreamIdExtension::kLosslessAudio) return {{Audio, MpegCodec::SomtLossless}};
    if (extension == StreamIdExtension::kVc1) return {{Video, MpegCodec::Vc1}};
    return {};
}

/// Installs the table readers and, until the first PMT has come, guesses the streams from their PES headers.
class TransportDiscovery {
public:
    explicit TransportDiscovery(MpegProbeList& list) : m_list(list), m_context(list.context) {
        m_status = MpegParserAddPacketHandler(
            m_context, {[this](Bytes packet, const MpegPayloadUnit&) { return CopyPacketPayload(packet); }}, m_handler);
    }
    TransportDiscovery(const TransportDiscovery&) = delete;
    TransportDiscovery& operator=(const TransportDiscovery&) = delete;
    ~TransportDiscovery() { MpegParserRemoveHandler(m_context, m_handler); }

    MpegResult Examine(const MpegUnitInfo& unit) {
        if (m_status != MpegOk || unit.key == kNullPid) return m_status;
        if (const MpegProbeCallback reader = MissingTableReader(unit.key)) {
            m_hasPatReader = unit.key == kPatPid;
            return AddProbeAndReread(m_list, SectionReader, reader, unit);
        }
        MpegProgram* provisional = MpegFindProvisionalProgram(m_context);
        if (!provisional) return MpegOk;
        if (const MpegResult result = GuessClock(*provisional, unit)) return result;
        return GuessStream(*provisional, unit);
    }

private:
    MpegResult CopyPacketPayload(Bytes packet) {
        CopyBytes(Slice(packet, 0, m_packet.size()), m_packet.data());
        return MpegOk;
    }

    MpegProbeCallback MissingTableReader(StreamKey pid) const {
        if (m_hasPatReader) return nullptr;
        if (pid == kPatPid) return MpegParsePat;
        const bool isNewPmt = IsPmtStartPacket(m_context.container.profile, m_packet) &&
                              !MpegProbeListFind(m_list, SectionReader, pid) && MpegHasRoomForStream(m_context);
        return isNewPmt ? MpegParsePmt : nullptr;
    }

    MpegResult GuessClock(MpegProgram& provisional, const MpegUnitInfo& unit) {
        constexpr StreamKey kFirstReservedPid = 0x02;
        constexpr StreamKey kLastReservedPid = 0x0F;

        const bool isReservedPid = unit.key >= kFirstReservedPid && unit.key <= kLastReservedPid;
        if (provisional.clockKey != kNullPid || !unit.clock || !m_list.singleProgram || isReservedPid) return MpegOk;
        MpegSetClockKey(m_context, provisional, unit.key);
        const MpegResult result =
            MpegProbeListAdd(m_list, ClockTiming, unit.key, MpegCollectTsClock, provisional.number);
        if (result != MpegOk) return result;
        return MpegCollectTsClock(m_packet, {.key = unit.key, .position = unit.position}, *m_list.entries.back());
    }

    MpegResult GuessStream(MpegProgram& provisional, const MpegUnitInfo& unit) {
        const Bytes packet = Slice(m_packet, m_context.container.PrefixSize(), kTsPacketSize);
        TsPacketHeader header;
        if (ParseTsPacketHeader(packet, header) != MpegOk || !header.unitStart) return MpegOk;
        const Bytes pes = header.Payload(packet);
        if (!HasStartCode(pes, 0)) return MpegOk;

        if (IsProbed(unit.key)) {
            if (m_context.container.profile == MpegProfile::Hdmv) RefineCodecs(provisional, unit.key, pes);
            return MpegOk;
        }
        if (!MpegHasRoomForStream(m_context)) return MpegOk;
        for (const MpegStreamClass candidate : CandidatesFor(pes)) {
            if (const MpegResult result = MpegScanAddStream(m_list, provisional.number, unit.key, candidate)) {
                return result;
            }
        }
        return AddProbeAndReread(m_list, PtsTiming, MpegCollectTsPesTimes, unit, provisional.number);
    }

    bool IsProbed(StreamKey pid) const {
        const auto [first, last] = m_list.byKey.equal_range(pid);
        return std::any_of(first, last, [](const auto& keyed) { return keyed.second->kind != ClockTiming; });
    }

    /// On a Blu-ray disc the extension of an audio stream shares the PID of its core.
    static void RefineCodecs(MpegProgram& program, StreamKey pid, Bytes pes) {
        using namespace StreamIdExtension;
        const uint8_t extension = StreamIdExtensionOf(pes).value_or(0);
        if (extension < kFirstEnhancedAudio || extension > kLastEnhancedAudio) return;
        for (MpegStreamInfo& stream : program.streams) {
            if (stream.key != pid) continue;
            if (stream.codec == MpegCodec::Ac3) stream.codec = MpegCodec::SOMT_Digital_Audio_Plus;
            if (stream.codec == MpegCodec::Hda && extension == kFirstEnhancedAudio) stream.codec = MpegCodec::HdaHd;
        }
    }

    MpegProbeList& m_list;
    MpegParserContext& m_context;
    std::array<uint8_t, kPrefixedTsPacketSize> m_packet{};
    MpegHandlerId m_handler = 0;
    MpegResult m_status = MpegOk;
    bool m_hasPatReader = false;
};

void MarkScrambled(MpegParserContext& context, StreamKey pid) {
    MpegProgram* program = MpegFindProgramOfStream(context, pid);
    if (!program) return;
    MpegFindStream(context, program->number, pid)->scrambled = true;
    program->allScrambled = std::ranges::all_of(program->streams, &MpegStreamInfo::scrambled);
}

/// Keeps the first time stamps of the video streams that have no frame rate.
class FrameRateSampler {
public:
    explicit FrameRateSampler(MpegParserContext& context) : m_context(context) {}

    void Sample(const MpegUnitInfo& unit) {
        constexpr size_t kMaxStamps = 20;
        if (!unit.pts || !VideoWithoutRate(unit.key)) return;
        std::vector<int64_t>& stamps = m_stamps[unit.key];
        const uint64_t time = unit.dts.value_or(0) != 0 ? *unit.dts : *unit.pts;
        if (stamps.size() < kMaxStamps) stamps.push_back(int64_t(time / kTicksPerStamp));
    }

    void SetFrameRates() {
        for (auto& [key, stamps] : m_stamps) {
            MpegStreamParameters* video = VideoWithoutRate(key);
            const auto rate = video ? Fit(stamps) : std::nullopt;
            if (!rate) continue;
            video->frameRateNumerator = rate->numerator;
            video->frameRateDenominator = rate->denominator;
        }
    }

private:
    MpegStreamParameters* VideoWithoutRate(StreamKey key) const {
        MpegStreamInfo* stream = MpegFindStreamByKey(m_context, key);
        if (!stream || stream->kind != Video) return nullptr;
        MpegStreamParameters& video = stream->parameters;
        return video.frameRateNumerator == 0 && video.frameRateDenominator == 0 ? &video : nullptr;
    }

    /// Time stamps that come faster than any video runs do not count frames; 25 per second is assumed then.
    static std::optional<MpegFrameRate> Fit(std::vector<int64_t>& stamps) {
        constexpr uint32_t kMaxFps = 120;
        constexpr double kMinInterval = 90000.0 / kMaxFps;

        std::ranges::sort(stamps);
        MpegRateFitter fitter;
        for (const int64_t stamp : stamps) MpegRateFitterAdd(fitter, stamp);
        const auto rate = MpegRateFitterResult(fitter);
        const bool isTooFast =
            rate ? rate->numerator > kMaxFps * rate->denominator : fitter.intervalSum < kMinInterval * fitter.count;
        return isTooFast ? MpegFrameRate{25, 1} : rate;
    }

    MpegParserContext& m_context;
    std::map<StreamKey, std::vector<int64_t>> m_stamps;
};

}  // namespace

MpegResult MpegProgramStreamLoop(MpegProbeList& list, const MpegLoopLimits& limits) {
    return ReadStretch(list, limits, kProgramStreamWindow, [&](const MpegUnitInfo& unit) {
        return limits.discover ? DiscoverInProgramStream(list, unit) : MpegOk;
    });
}

MpegResult MpegTransportStreamLoop(MpegProbeList& list, const MpegLoopLimits& limits) {
    TransportDiscovery discovery(list);
    FrameRateSampler frameRates(list.context);
    const MpegResult result = ReadStretch(list, limits, kPacketStreamWindow, [&](const MpegUnitInfo& unit) {
        if (unit.scrambled) {
            MarkScrambled(list.context, unit.key);
            return MpegOk;
        }
        const MpegResult discovered = limits.discover ? discovery.Examine(unit) : MpegOk;
        frameRates.Sample(unit);
        return discovered;
    });
    frameRates.SetFrameRates();
    return result;
}

MpegResult MpegPvaLoop(MpegProbeList& list, const MpegLoopLimits& limits) {
    const auto window = limits.bytes != kUnset ? std::optional(kPacketStreamWindow) : std::nullopt;
    return ReadStretch(list, limits, window, [&](const MpegUnitInfo& unit) {
        return limits.discover ? DiscoverInPvaStream(list, unit) : MpegOk;
    });
}

MpegResult MpegRunLoop(MpegProbeList& list, const MpegLoopLimits& limits) {
    switch (list.context.container.kind) {
        case MpegContainerKind::Program: return MpegProgramStreamLoop(list, limits);
        case MpegContainerKind::Transport: return MpegTransportStreamLoop(list, limits);
        case MpegContainerKind::Pva: return MpegPvaLoop(list, limits);
        default: return MpegUnknownContainer;
    }
}

}  // namespace KvMetaData::Mpeg

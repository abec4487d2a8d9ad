/*
 * Measures how much media time and how many bytes a stream covers, from its clock references or
 * its PES time stamps. The collecting callbacks extract a time from a packet and hand it to
 * MpegTimingProbeUpdate, which extends the entry's range, duration and byte count and notes jumps.
 * MpegCollectProgramTiming then sums up the probes of a program, and MpegGetStreamTiming tells how
 * far a single stream has got. MpegSeekAndResync clears the measurements, so a stretch has to be
 * collected before the next seek.
 */
#include "streams/mpeg/scan/TimingProbes.h"

#include "streams/mpeg/Programs.h"
#include "streams/mpeg/demux/ContainerProbe.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

// A clock may only move forward, by at most this much; a time stamp may differ by the limit below
// in either direction, since pictures are reordered.
constexpr uint64_t kMaxClockStep = kSecond;
constexpr uint64_t kMaxPtsStep = 7 * kSecond / 10;

/// False at a jump.
bool StepClock(MpegTimingProbe& probe, uint64_t clock) {
    const uint64_t last = probe.range.lastTime;
    const bool isRegular = clock >= last && clock - last <= kMaxClockStep;
    if (isRegular) {
        probe.duration += clock - last;
    } else {
        // The step before stands in for the time across the jump.
        const uint64_t stepBytes = probe.range.lastPosition - probe.previousPosition;
        probe.duration += TicksAtRate(stepBytes, ByteRate(stepBytes, last - probe.previousTime));
    }
    // After a jump the old time and the new one do not share a time line, so the next step is
    // measured from the new clock.
    probe.previousTime = isRegular ? last : clock;
    probe.previousPosition = probe.range.lastPosition;
    probe.range.lastTime = clock;
    return isRegular;
}

/// False at a jump. A small step back is a reordered picture.
bool StepPts(MpegTimingProbe& probe, uint64_t pts) {
    uint64_t& last = probe.range.lastTime;
    const bool isRegular = Distance(pts, last) <= kMaxPtsStep;
    // Stamps at 0, 120, 40, 80 and 160 ms add 120, 0, 0 and 40, which makes 160 ms. A jump adds
    // nothing here, unlike in StepClock.
    if (isRegular && pts > last) probe.duration += pts - last;
    last = isRegular ? std::max(last, pts) : pts;
    return isRegular;
}

Bytes FromSyncByte(Bytes packet, const MpegProbeEntry& entry) {
    return Slice(packet, entry.list->context.container.PrefixSize());
}

/// Calls `use` with the header of the packet, unless that does not parse. The reader has parsed the header of the
/// packet that it is dispatching; only another is parsed here.
template <class Use>
MpegResult WithHeader(Bytes fromSyncByte, const MpegProbeEntry& entry, Use use) {
    if (const TsPacketHeader* parsed = entry.list->context.lastTsHeader.Of(fromSyncByte)) return use(*parsed);
    TsPacketHeader own;
    // A header that does not parse gives MpegOk, so that one bad packet does not end the probe.
    return ParseTsPacketHeader(fromSyncByte, own) == MpegOk ? use(own) : MpegOk;
}

uint64_t LaterOf(uint64_t a, uint64_t b) {
    // kUnset means no value and must not win as a number; the result is kUnset only if both are.
    return a == kUnset ? b : b == kUnset ? a : std::max(a, b);
}

void Combine(MpegTimingAccumulator& sum, const MpegTimingProbe& probe) {
    sum.range = {.firstTime = std::min(sum.range.firstTime, probe.range.firstTime),
                 .firstPosition = std::min(sum.range.firstPosition, probe.range.firstPosition),
                 .lastTime = LaterOf(sum.range.lastTime, probe.range.lastTime),
                 .lastPosition = LaterOf(sum.range.lastPosition, probe.range.lastPosition)};
    // The clocks of a program cover the same stretch side by side, so the largest value is taken
    // and not the sum. Probes of 10 s with 5 MB and 9 s with 6 MB give 10 s and 6 MB.
    sum.duration = std::max(sum.duration, probe.duration);
    if (probe.duration != 0) sum.bytes = std::max(sum.bytes, probe.bytes);
}

void Widen(MpegTimeRange& range, const MpegTimeRange& other) {
    if (other.firstPosition == kUnset) return;
    // Positions decide and the times follow them, because times can jump while positions cannot.
    // Widening 100 to 200 by 150 to 400 keeps the first pair and takes the last pair from `other`.
    if (other.firstPosition <= range.firstPosition) {
        range.firstPosition = other.firstPosition;
        range.firstTime = other.firstTime;
    }
    if (LaterOf(range.lastPosition, other.lastPosition) == other.lastPosition) {
        range.lastPosition = other.lastPosition;
        range.lastTime = other.lastTime;
    }
}

void AddToProgram(MpegProgramInfo& program, const MpegTimingAccumulator& measured, bool hasTiming) {
    // Multiplying by 8 first turns the byte rate into bits per second.
    const uint32_t bitRate = BitRateOrZero(ByteRate(measured.bytes * 8, measured.duration));
    if (program.timingSet) {
        program.hasTiming |= hasTiming;
        Widen(program.range, measured.range);
        if (measured.duration > 1) program.bitRate = std::max(program.bitRate, bitRate);
    } else {
        program.hasTiming = hasTiming;
        program.range = measured.range;
        program.bitRate = bitRate;
        program.timingSet = true;
    }
}

}  // namespace

bool MpegTimingAccumulatorIsSet(const MpegTimingAccumulator& accumulator) {
    // A duration of 1 only marks that something was seen, so it needs a last time to count.
    return accumulator.range.firstPosition != kUnset &&
           (accumulator.duration > 1 || accumulator.range.lastTime != kUnset);
}

void MpegTimingProbeUpdate(MpegProbeEntry& entry, uint64_t position, uint64_t time, bool isClockReference) {
    MpegProbeList& list = *entry.list;
    MpegTimingProbe& probe = entry.timing;
    // The first stamp fills both ends of the range, so the step below adds no time and no bytes.
    if (!probe.started) {
        probe.started = true;
        probe.range = {time, position, time, position};
        probe.previousTime = time;
        probe.previousPosition = position;
    }
    probe.clockSeen |= isClockReference;
    const bool isRegular = isClockReference ? StepClock(probe, time) : StepPts(probe, time);
    // StepClock needs the position of the stamp before, so lastPosition may change only after it
    // has run.
    probe.bytes += position - probe.range.lastPosition;
    probe.range.lastPosition = position;

    MpegProgram* program = MpegFindProgram(list.context, entry.programNumber);
    if (program && list.collectFirstStamps && !isRegular) program->discontinuity = true;
    // Once a jump is noted, the first times are no longer revised, as later stamps may belong to
    // another time line. Duration and bytes have been counted by then.
    if (program && program->discontinuity) return;

    uint64_t& first = probe.range.firstTime;
    // With reordered pictures the earliest stamp need not come first: 120 ms followed by 40 ms
    // moves the start to 40 ms.
    if (!isClockReference && time < first && first - time <= kMaxPtsStep) first = time;
    if (!list.collectFirstStamps) return;
    auto& rows = isClockReference ? list.firstClocks : list.firstPts;
    // An existing row is left as it is, so its position remains that of the first unit seen, even
    // when its time is lowered below.
    MpegFirstStamp& row =
        rows.try_emplace(list.context.container.Canonical(entry.key), MpegFirstStamp{time, position}).first->second;
    if (!isClockReference) row.time = std::min(row.time, time);
}

MpegResult MpegCollectTsClock(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry) {
    return WithHeader(FromSyncByte(packet, entry), entry, [&](const TsPacketHeader& header) {
        if (const auto pcr = header.Pcr()) MpegTimingProbeUpdate(entry, unit.position, *pcr, true);
        return MpegOk;
    });
}

MpegResult MpegCollectTsPesTimes(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry) {
    packet = FromSyncByte(packet, entry);
    return WithHeader(packet, entry, [&](const TsPacketHeader& header) {
        // Only a packet that starts a unit has the PES header, and with it the time stamps, at the
        // front of its payload.
        return header.unitStart ? MpegCollectPesTimes(header.Payload(packet), unit, entry) : MpegOk;
    });
}

MpegResult MpegCollectPesTimes(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry) {
    if (const auto pts = ReadPesTimes(packet).pts) MpegTimingProbeUpdate(entry, unit.position, *pts, false);
    return MpegOk;
}

MpegResult MpegCollectPackClock(Bytes packet, const MpegPayloadUnit& unit, MpegProbeEntry& entry) {
    PackHeader pack;
    if (ParsePackHeader(packet, pack) == MpegOk) MpegTimingProbeUpdate(entry, unit.position, pack.scr.Ticks(), true);
    return MpegOk;
}

void MpegCollectProgramTiming(MpegProbeList& list, uint16_t programNumber, MpegProbeKind kind, MpegProgramInfo* program,
                              MpegTimingAccumulator* accumulator) {
    MpegTimingAccumulator measured;
    bool hasTiming = false;
    for (const auto& entry : list.entries) {
        MpegTimingProbe& probe = entry->timing;
        if (entry->kind != kind || entry->programNumber != programNumber || !probe.started) continue;
        const bool sawOneUnit = probe.range.firstPosition == probe.range.lastPosition && probe.duration == 0;
        // Gives a lone unit a nonzero duration, so that it counts as measured. This changes the
        // probe itself.
        if (sawOneUnit) probe.duration = probe.bytes = 1;
        hasTiming |= probe.clockSeen && probe.duration != 0;
        if (kind == MpegProbeKind::ClockTiming) {
            Combine(measured, probe);
        } else {
            measured = {probe.duration, probe.bytes, probe.range};
        }
    }

    if (program) AddToProgram(*program, measured, hasTiming);
    // A longer stretch replaces the accumulator as a whole, so its duration, bytes and range
    // belong together. If nothing was measured, a duration of 1 with 0 bytes marks it as visited.
    if (accumulator && (accumulator->duration == 0 || accumulator->duration < measured.duration)) {
        *accumulator = measured.duration != 0 ? measured : MpegTimingAccumulator{1, 0, measured.range};
    }
}

MpegStreamTiming MpegGetStreamTiming(const MpegProbeList& list, StreamKey key) {
    constexpr uint64_t kMaxDisagreement = 2 * kSecond;

    // Asked for every unit read, so the first probe of each kind is found in one walk over those of the key.
    const MpegProbeEntry* pts = nullptr;
    const MpegProbeEntry* clock = nullptr;
    for (auto [it, last] = list.byKey.equal_range(list.context.container.Canonical(key)); it != last; ++it) {
        const MpegProbeEntry* entry = it->second;
        if (!pts && entry->kind == MpegProbeKind::PtsTiming) pts = entry;
        if (!clock && entry->kind == MpegProbeKind::ClockTiming) clock = entry;
    }
    // Time stamps of 10 s against a clock of 13 s differ by more than 2 s, so the clock is taken;
    // against 11.5 s the time stamps stand.
    const bool takesClock =
        !pts || (clock && Distance(pts->timing.duration, clock->timing.duration) > kMaxDisagreement);
    const MpegProbeEntry* chosen = takesClock ? clock : pts;
    if (!chosen) return {};
    return {chosen->timing.duration, chosen->timing.range.lastPosition, clock && clock->timing.started};
}

MpegResult MpegSeekAndResync(MpegProbeList& list, uint64_t position) {
    MpegParserContext& context = list.context;
    MpegTableNotifyReset(context.table);
    // clockSeen survives because it tells whether the stream has a clock at all, which hasTiming
    // depends on after the seek. The reset comes first, so the measurements are gone even if the
    // seek fails.
    for (const auto& entry : list.entries) entry->timing = {.clockSeen = entry->timing.clockSeen};
    if (const MpegResult result = MpegInputSeek(context.input, position)) return result;
    return MpegResync(context.input, context.container);
}

}  // namespace KvMetaData::Mpeg

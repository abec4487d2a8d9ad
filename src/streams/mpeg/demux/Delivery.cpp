#include "streams/mpeg/demux/Delivery.h"

#include <utility>

#include "streams/mpeg/demux/HandlerTable.h"

namespace KvMetaData::Mpeg {
namespace {

/// A time this far from its stream's last, or from all that are queued, is taken for damage.
constexpr uint64_t kMaxDeliveredStep = 7 * kSecond / 2;
constexpr uint64_t kMaxQueuedStep = 7 * kSecond;
constexpr size_t kMaxQueuedBytes = 4 * MiB;

MpegTimeBase* TimeBaseOf(const MpegHandlerRecord& record) {
    return record.program.clockKey ? MpegTableFindTimeBase(*record.table, *record.program.clockKey) : nullptr;
}

bool MustWait(const MpegHandlerRecord& record) {
    const MpegTimeBase* timeBase = TimeBaseOf(record);
    return timeBase && timeBase->AwaitsClock();
}

void SetTime(MpegHandlerRecord& record, uint64_t pts, MpegPayloadUnit& unit) {
    MpegTimeBase* timeBase = TimeBaseOf(record);
    const uint64_t time = timeBase ? timeBase->Place(pts) : pts;
    const uint64_t last = std::exchange(record.lastTime, time);
    const uint64_t step = std::min(time - last, last - time);  // either may be negative
    if (last != kUnset && step >= kMaxDeliveredStep && !record.trustTimes) return;
    unit.hasTime = true;
    unit.pts = pts;
    unit.time = time;
}

MpegResult DeliverNow(MpegHandlerRecord& record, Bytes packet, const PesInfo& info, uint64_t position) {
    MpegPayloadUnit unit{.key = record.key,
                         .streamIdOrPid = info.streamId,
                         .unitStart = true,
                         .position = position,
                         .discontinuity = std::exchange(record.unitDiscontinuity, false)};
    if (info.pts) SetTime(record, *info.pts, unit);

    const Bytes payload = Slice(packet, info.payloadOffset);
    const Bytes elementary = Slice(payload, info.subHeaderLength);
    MpegResult result = MpegOk;
    const auto call = [&](MpegHandlerKind kind, Bytes data) {
        if (MpegHasKind(record, kind)) KeepFirstFailure(result, MpegCallHandlers(record.entries, kind, data, unit));
    };
    call(MpegHandlerKind::PesPacket, packet);
    call(MpegHandlerKind::PesPayload, payload);
    if (!elementary.empty()) call(MpegHandlerKind::EsPayload, elementary);
    return result;
}

/// Decoding times run in the order of the data, so they are preferred where they are credible.
std::optional<uint64_t> ReferenceTime(const PesInfo& info) {
    return info.pts && info.dts && Distance(*info.dts, *info.pts) <= kSecond / 2 ? info.dts : info.pts;
}

bool IsFarFromQueuedTimes(const MpegHandlerRecord& record, uint64_t time) {
    uint64_t earliest = kUnset;
    uint64_t latest = 0;
    for (const auto& [key, other] : record.table->records) {
        if (other.program.clockKey != record.program.clockKey || other.queue.times.empty()) continue;
        earliest = std::min(earliest, other.queue.Oldest());
        latest = std::max(latest, other.queue.Newest());
    }
    return earliest != kUnset && Distance(time, earliest) > kMaxQueuedStep && Distance(time, latest) > kMaxQueuedStep;
}

/// False when there is no room.
bool Defer(MpegHandlerRecord& record, Bytes packet, const PesInfo& info, uint64_t position) {
    MpegQueuedUnit unit;
    if (record.table->queuedBytes + packet.size() > kMaxQueuedBytes) return false;
    if (MpegUnitQueueGetFreeUnit(record.queue, unit, packet.size()) != MpegOk) return false;

    Append(unit.data, packet);
    unit.info = info;
    unit.position = position;
    unit.time = ReferenceTime(info);
    if (unit.time && IsFarFromQueuedTimes(record, *unit.time)) unit.time = unit.info.pts = std::nullopt;
    record.table->queuedBytes += packet.size();
    return MpegUnitQueuePush(record.queue, std::move(unit)) == MpegOk;
}

MpegHandlerRecord* FindEarliestDeliverable(MpegHandlerTable& table) {
    MpegHandlerRecord* earliest = nullptr;
    uint64_t position = kUnset;
    for (auto& [key, record] : table.records) {
        const MpegQueuedUnit* head = MpegUnitQueuePeekHead(record.queue);
        if (!head || head->position > position || MustWait(record)) continue;
        earliest = &record;
        position = head->position;
    }
    return earliest;
}

}  // namespace

MpegResult MpegDeliverPes(MpegHandlerRecord& record, Bytes packet, const PesInfo& info, uint64_t position) {
    if (MustWait(record)) {
        if (Defer(record, packet, info, position)) return MpegOk;
        TimeBaseOf(record)->StopWaiting();
        if (const MpegResult result = MpegRunDeferredDeliveries(*record.table)) return result;
    }
    return DeliverNow(record, packet, info, position);
}

MpegResult MpegRunDeferredDeliveries(MpegHandlerTable& table) {
    const MpegCallbackScope scope(table);
    MpegResult result = MpegOk;
    while (MpegHandlerRecord* record = table.queuedBytes != 0 ? FindEarliestDeliverable(table) : nullptr) {
        const MpegQueuedUnit& head = *MpegUnitQueuePeekHead(record->queue);
        table.queuedBytes -= head.data.size();
        KeepFirstFailure(result, DeliverNow(*record, head.data, head.info, head.position));
        MpegUnitQueuePopHead(record->queue);
    }
    return result;
}

}  // namespace KvMetaData::Mpeg

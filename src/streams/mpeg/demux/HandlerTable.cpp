#include "streams/mpeg/demux/HandlerTable.h"

#include "streams/mpeg/demux/Delivery.h"

namespace KvMetaData::Mpeg {
namespace {

/// Nothing when the container has no such data.
std::optional<MpegAssemblyLevel> LevelOf(MpegHandlerKind kind, MpegContainerKind container) {
    const bool wantsPes = kind >= MpegHandlerKind::PesPacket && kind <= MpegHandlerKind::EsPayload;
    if (container == MpegContainerKind::Program) {
        return kind > MpegHandlerKind::PSI_Section ? std::optional(MpegAssemblyLevel::None) : std::nullopt;
    }
    if (kind == MpegHandlerKind::PSI_Section) {
        return container == MpegContainerKind::Transport ? std::optional(MpegAssemblyLevel::Sections) : std::nullopt;
    }
    return wantsPes ? MpegAssemblyLevel::Pes : MpegAssemblyLevel::None;
}

bool MarkRemoved(MpegHandlerEntries& entries, MpegHandlerId id) {
    const auto index = MpegFindHandlerEntry(entries, id);
    if (index) entries[*index]->finished = entries[*index]->removed = true;
    return index.has_value();
}

void DropRemoved(MpegHandlerEntries& entries) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->removed) MpegRemoveHandlerEntry(entries, i);
    }
}

MpegResult AnnounceJump(MpegHandlerTable& table, StreamKey clockKey, const MpegTimeBase& timeBase) {
    const MpegCallbackScope scope(table);
    if (!timeBase.IsJumpPending()) MpegCallLostSync(table.packetHandlers);
    MpegResult result = MpegOk;
    for (auto& [key, record] : table.records) {
        if (record.program.clockKey == clockKey) KeepFirstFailure(result, MpegNotifyLostSync(record));
    }
    return result;
}

}  // namespace

void MpegCallbackScope::DropRemovedEntries() {
    m_table.hasRemovedEntries = false;
    DropRemoved(m_table.packetHandlers);
    for (auto it = m_table.records.begin(); it != m_table.records.end();) {
        MpegHandlerRecord& record = it->second;
        DropRemoved(record.entries);
        record.kinds = MpegKindsOf(record.entries);
        if (!record.entries.empty()) {
            ++it;
            continue;
        }
        for (const MpegQueuedUnit& unit : record.queue.units) m_table.queuedBytes -= unit.data.size();
        it = m_table.records.erase(it);
    }
}

MpegResult MpegTableInit(MpegHandlerTable& table, const MpegContainerInfo& container) {
    if (container.kind == MpegContainerKind::Unknown) return MpegBadArgument;
    table = {.container = container};
    return MpegOk;
}

void MpegTableFree(MpegHandlerTable& table) {
    table = {};
}

MpegResult MpegTableAddStreamHandler(MpegHandlerTable& table, const MpegProgramFields& program, MpegHandlerKind kind,
                                     StreamKey key, MpegStreamHandlerDesc callbacks, MpegHandlerId& id,
                                     bool trustTimes) {
    const auto level = LevelOf(kind, table.container.kind);
    if (!level) return MpegBadArgument;

    const auto [place, isNew] = table.records.try_emplace(table.container.Canonical(key));
    MpegHandlerRecord& record = place->second;
    if (isNew) {
        record.table = &table;
        record.program = program;
        record.key = key;
        record.trustTimes = trustTimes;
    }
    if (record.level == MpegAssemblyLevel::None) record.level = *level;
    if (*level != MpegAssemblyLevel::None && *level != record.level) return MpegConflict;

    MpegAddHandlerEntry(record.entries, kind, std::move(callbacks), table.nextId);
    record.kinds |= MpegKindBit(kind);
    id = table.nextId++;
    return MpegOk;
}

MpegResult MpegTableAddPacketHandler(MpegHandlerTable& table, MpegStreamHandlerDesc callbacks, MpegHandlerId& id) {
    MpegAddHandlerEntry(table.packetHandlers, MpegHandlerKind::Transport_Packet, std::move(callbacks), table.nextId);
    id = table.nextId++;
    return MpegOk;
}

MpegResult MpegTableRemoveHandler(MpegHandlerTable& table, MpegHandlerId id) {
    const MpegCallbackScope scope(table);
    const bool found = MarkRemoved(table.packetHandlers, id) || std::ranges::any_of(table.records, [id](auto& keyed) {
                           return MarkRemoved(keyed.second.entries, id);
                       });
    if (!found) return MpegNotFound;
    table.hasRemovedEntries = true;
    return MpegOk;
}

MpegTimeBase* MpegTableFindTimeBase(MpegHandlerTable& table, StreamKey clockKey) {
    const auto found = table.timeBases.find(clockKey);
    return found == table.timeBases.end() ? nullptr : &found->second;
}

MpegResult MpegTableAdvanceClock(MpegHandlerTable& table, StreamKey clockKey, uint64_t clock, uint64_t position) {
    MpegTimeBase* timeBase = MpegTableFindTimeBase(table, clockKey);
    if (!timeBase) return MpegOk;
    const bool wasAwaited = timeBase->AwaitsClock();
    const MpegResult result = timeBase->IsClockJump(clock) ? AnnounceJump(table, clockKey, *timeBase) : MpegOk;
    timeBase->AdvanceClock(clock, position);
    return wasAwaited ? MpegRunDeferredDeliveries(table) : result;
}

MpegResult MpegTableAdvanceTimeStamp(MpegHandlerTable& table, StreamKey clockKey, uint64_t pts) {
    MpegTimeBase* timeBase = MpegTableFindTimeBase(table, clockKey);
    if (!timeBase) return MpegOk;
    const MpegResult result = timeBase->IsTimeStampJump(pts) ? AnnounceJump(table, clockKey, *timeBase) : MpegOk;
    timeBase->AdvanceTimeStamp(pts);
    return result;
}

MpegResult MpegTableNotifyLostSync(MpegHandlerTable& table) {
    const MpegCallbackScope scope(table);
    MpegCallLostSync(table.packetHandlers);
    MpegResult result = MpegOk;
    for (auto& [key, record] : table.records) KeepFirstFailure(result, MpegNotifyLostSync(record));
    return result;
}

MpegResult MpegTableNotifyEnd(MpegHandlerTable& table) {
    const MpegCallbackScope scope(table);
    for (auto& [key, timeBase] : table.timeBases) {
        if (timeBase.AwaitsClock()) timeBase.StopWaiting();
    }
    MpegResult result = MpegRunDeferredDeliveries(table);
    MpegCallEnd(table.packetHandlers);
    for (const auto& handler : table.packetHandlers) handler->finished = true;
    for (auto& [key, record] : table.records) KeepFirstFailure(result, MpegNotifyEnd(record));
    return result;
}

void MpegTableNotifyReset(MpegHandlerTable& table) {
    const MpegCallbackScope scope(table);
    MpegCallReset(table.packetHandlers);
    table.discontinuity = true;
    for (auto& [key, record] : table.records) MpegResetHandlerEntries(record);
    table.queuedBytes = 0;
}

}  // namespace KvMetaData::Mpeg

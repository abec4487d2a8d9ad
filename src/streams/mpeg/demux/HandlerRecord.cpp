#include "streams/mpeg/demux/HandlerRecord.h"

#include <utility>

#include "streams/mpeg/demux/Delivery.h"
#include "streams/mpeg/syntax/Sections.h"

namespace KvMetaData::Mpeg {
namespace {

MpegResult FlushSections(MpegHandlerRecord& record) {
    constexpr size_t kLengthEnd = 3;
    constexpr uint8_t kStuffing = 0xFF;

    MpegResult result = MpegOk;
    Bytes rest = record.assembly;
    while (!rest.empty() && result == MpegOk) {
        if (rest[0] == kStuffing) rest = {};
        const size_t size = kLengthEnd + LoadLength12(rest, 1);
        if (rest.size() < size) break;
        const Bytes section = rest.first(size);
        rest = rest.subspan(size);

        const bool hasCrc = section[1] & 0x80;
        if (hasCrc && MpegCrc32(section) != 0) continue;
        const MpegPayloadUnit unit{.key = record.key,
                                   .streamIdOrPid = record.key,
                                   .unitStart = true,
                                   .position = record.assemblyPosition,
                                   .discontinuity = std::exchange(record.unitDiscontinuity, false)};
        result = MpegCallHandlers(record.entries, MpegHandlerKind::PSI_Section, section, unit);
    }
    record.assembly.erase(record.assembly.begin(), record.assembly.end() - std::ssize(rest));
    return result;
}

MpegResult DeliverAssembledPes(MpegHandlerRecord& record) {
    PesInfo info;
    if (ParseAssembledPesInfo(record.assembly, info) != MpegOk) return MpegOk;
    if (record.program.clockWrapped) {
        if (info.pts) info.pts = Unwrap(*info.pts, record.program.referenceTime);
        if (info.dts) info.dts = Unwrap(*info.dts, record.program.referenceTime);
    }
    return MpegDeliverPes(record, Slice(record.assembly, 0, info.totalLength), info, record.assemblyPosition);
}

MpegResult FlushPes(MpegHandlerRecord& record, bool force) {
    if (!force && !MpegMayCompleteUnit(record)) return MpegOk;
    const bool isOversized = record.assembly.size() >= kMaxAssemblySize;
    const MpegResult result = DeliverAssembledPes(record);
    if (isOversized) {
        const uint8_t streamId = record.assembly[3];
        record.assembly = {0, 0, 1, streamId, 0, 0, 0x80, 0, 0};  // a header without length or time, for the rest
    } else {
        record.assembly.clear();
    }
    return result;
}

}  // namespace

std::string_view MpegHandlerTypeName(MpegHandlerKind kind) {
    constexpr std::string_view kNames[] = {
        "Transport_Packet", "Transport_Packet_Payload", "PSI_Section", "PesPacket", "PesPayload", "EsPayload"};
    return size_t(kind) < std::size(kNames) ? kNames[size_t(kind)] : "Unknown";
}

uint32_t MpegKindsOf(const MpegHandlerEntries& entries) {
    uint32_t kinds = 0;
    for (const auto& entry : entries) kinds |= MpegKindBit(entry->kind);
    return kinds;
}

std::optional<size_t> MpegFindHandlerEntry(const MpegHandlerEntries& entries, MpegHandlerId id) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->id == id && !entries[i]->removed) return i;
    }
    return std::nullopt;
}

size_t MpegAddHandlerEntry(MpegHandlerEntries& entries, MpegHandlerKind kind, MpegStreamHandlerDesc callbacks,
                           MpegHandlerId id) {
    if (const auto index = MpegFindHandlerEntry(entries, id)) return *index;
    entries.push_back(std::make_unique<MpegHandlerEntry>(MpegHandlerEntry{kind, std::move(callbacks), id}));
    return entries.size() - 1;
}

void MpegRemoveHandlerEntry(MpegHandlerEntries& entries, size_t index) {
    if (index < entries.size()) entries.erase(entries.begin() + ptrdiff_t(index));
}

MpegResult MpegCallHandler(MpegHandlerEntry& entry, Bytes data, const MpegPayloadUnit& unit) {
    if (entry.finished || !entry.callbacks.payload) return MpegOk;
    const MpegResult result = entry.callbacks.payload(data, unit);
    if (result != MpegOk) entry.finished = true;
    return result == MpegNoMemory ? MpegNoMemory : MpegOk;
}

MpegResult MpegCallHandlers(MpegHandlerEntries& entries, MpegHandlerKind kind, Bytes data,
                            const MpegPayloadUnit& unit) {
    MpegResult result = MpegOk;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->kind == kind) KeepFirstFailure(result, MpegCallHandler(*entries[i], data, unit));
    }
    return result;
}

void MpegCallLostSync(MpegHandlerEntries& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        MpegHandlerEntry& entry = *entries[i];
        if (!entry.finished && entry.callbacks.lostSync && entry.callbacks.lostSync() != MpegOk) entry.finished = true;
    }
}

void MpegCallEnd(MpegHandlerEntries& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        MpegHandlerEntry& entry = *entries[i];
        if (entry.finished || !entry.callbacks.end) continue;
        entry.callbacks.end();
        entry.finished = true;
    }
}

void MpegCallReset(MpegHandlerEntries& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        MpegHandlerEntry& entry = *entries[i];
        if (entry.removed) continue;
        entry.finished = false;
        if (entry.callbacks.reset) entry.callbacks.reset();
    }
}

MpegResult MpegFlushAssembly(MpegHandlerRecord& record, bool force) {
    if (record.assembly.empty()) return MpegOk;
    MpegResult result = MpegOk;
    if (record.level == MpegAssemblyLevel::Sections) result = FlushSections(record);
    if (record.level == MpegAssemblyLevel::Pes) result = FlushPes(record, force);
    if (force) record.assembly.clear();
    return result;
}

void MpegResetAssembly(MpegHandlerRecord& record) {
    record.assembly.clear();
    record.assemblyPosition = kUnset;
    record.packetDiscontinuity = true;
    record.unitDiscontinuity = true;
}

void MpegResetHandlerEntries(MpegHandlerRecord& record) {
    MpegResetAssembly(record);
    record.lastCounter.reset();
    record.lastTime = kUnset;
    MpegCallReset(record.entries);
    MpegUnitQueueRecycleAll(record.queue);
}

MpegResult MpegNotifyLostSync(MpegHandlerRecord& record) {
    if (const MpegResult result = MpegFlushAssembly(record, true)) return result;
    record.lastCounter.reset();
    MpegCallLostSync(record.entries);
    record.lastTime = kUnset;
    return MpegOk;
}

MpegResult MpegNotifyEnd(MpegHandlerRecord& record) {
    const MpegResult result = MpegFlushAssembly(record, true);
    MpegCallEnd(record.entries);
    return result;
}

}  // namespace KvMetaData::Mpeg

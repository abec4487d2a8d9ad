#include "streams/mpeg/demux/Dispatch.h"

#include <utility>

#include "streams/mpeg/demux/Delivery.h"
#include "streams/mpeg/syntax/PvaPacket.h"
#include "streams/mpeg/syntax/TsPacket.h"

namespace KvMetaData::Mpeg {
namespace {

MpegResult CallPacketHandlers(MpegHandlerTable& table, Bytes packet, uint64_t position) {
    const bool discontinuity = std::exchange(table.discontinuity, false);
    if (table.packetHandlers.empty()) return MpegOk;
    const MpegPayloadUnit unit{.unitStart = true, .position = position, .discontinuity = discontinuity};
    return MpegCallHandlers(table.packetHandlers, MpegHandlerKind::Transport_Packet, packet, unit);
}

/// Serves the entries that want packets as they come.
MpegResult DeliverPacket(MpegHandlerRecord& record, Bytes packet, Bytes payload, bool unitStart, uint64_t position) {
    constexpr uint32_t kPacketKinds =
        MpegKindBit(MpegHandlerKind::Transport_Packet) | MpegKindBit(MpegHandlerKind::Transport_Packet_Payload);
    const bool discontinuity = std::exchange(record.packetDiscontinuity, false);
    if (!(record.kinds & kPacketKinds)) return MpegOk;
    MpegPayloadUnit unit{.key = record.key,
                         .streamIdOrPid = record.key,
                         .unitStart = true,
                         .position = position,
                         .discontinuity = discontinuity};
    MpegResult result = MpegCallHandlers(record.entries, MpegHandlerKind::Transport_Packet, packet, unit);
    if (payload.empty()) return result;
    unit.unitStart = unitStart;
    KeepFirstFailure(result,
                     MpegCallHandlers(record.entries, MpegHandlerKind::Transport_Packet_Payload, payload, unit));
    return result;
}

/// Completes the unit in progress and begins the next.
MpegResult StartUnit(MpegHandlerRecord& record, Bytes firstBytes, uint64_t position) {
    const MpegResult result = MpegFlushAssembly(record, true);
    record.assemblyPosition = position;
    MpegAddToAssembly(record, firstBytes);
    return result;
}

/// Bytes of a unit whose start was not seen are of no use.
void ContinueUnit(MpegHandlerRecord& record, Bytes bytes) {
    if (!record.assembly.empty()) MpegAddToAssembly(record, bytes);
}

MpegResult AssembleTsPayload(MpegHandlerRecord& record, Bytes payload, bool unitStart, uint64_t position) {
    MpegResult result = MpegOk;
    if (!unitStart) {
        ContinueUnit(record, payload);
    } else if (record.level == MpegAssemblyLevel::Sections) {
        const size_t pointerField = payload[0];
        ContinueUnit(record, Slice(payload, 1, pointerField));
        result = StartUnit(record, Slice(payload, 1 + pointerField), position);
    } else {
        result = StartUnit(record, payload, position);
    }
    if (MpegMayCompleteUnit(record)) KeepFirstFailure(result, MpegFlushAssembly(record, false));
    return result;
}

/// False for a repeated packet. The counter only advances in packets with payload.
bool FollowContinuity(MpegHandlerRecord& record, const TsPacketHeader& header) {
    const std::optional<uint8_t> last = std::exchange(record.lastCounter, header.continuityCounter);
    if (!last) return true;
    const bool hasPayload = header.payloadOffset != 0;
    if (header.continuityCounter == *last) return !hasPayload;
    if (!hasPayload || header.continuityCounter != (*last + 1) % 16) MpegResetAssembly(record);
    return true;
}

MpegResult MpegTsToRecord(MpegHandlerRecord& record, Bytes packet, Bytes fromSyncByte, uint64_t position,
                          const TsPacketHeader& header) {
    if (!FollowContinuity(record, header)) return MpegOk;

    const Bytes payload = header.Payload(fromSyncByte);
    MpegResult result = DeliverPacket(record, packet, payload, header.unitStart, position);
    if (header.scramblingControl == 0 && record.level != MpegAssemblyLevel::None && !payload.empty()) {
        KeepFirstFailure(result, AssembleTsPayload(record, payload, header.unitStart, position));
    }
    return result;
}

/// PVA video has no PES headers, so one is made for each time stamp.
std::array<uint8_t, 14> MakeVideoPesHeader(uint64_t pts) {
    constexpr uint64_t kPrefixAndMarkers = 0x21'0001'0001;
    std::array<uint8_t, 14> header{0, 0, 1, StreamId::kFirstVideo, 0, 0, 0x80, 0x80, 5};
    StoreBe(MutableBytes(header).last(5),
            kPrefixAndMarkers | (pts >> 30) << 33 | (pts >> 15 & 0x7FFF) << 17 | (pts & 0x7FFF) << 1);
    return header;
}

MpegResult AssemblePvaVideo(MpegHandlerRecord& record, const PvaPacket& packet, uint64_t position) {
    const auto pts = packet.VideoPts();
    const MpegResult result = pts ? StartUnit(record, MakeVideoPesHeader(*pts), position) : MpegOk;
    ContinueUnit(record, Slice(packet.Payload(), pts ? PvaPacket::kVideoPtsSize : 0));
    return result;
}

MpegResult AssemblePvaAudio(MpegHandlerRecord& record, const PvaPacket& packet, uint64_t position) {
    constexpr uint8_t kPtsBit32 = 0x08;

    PesHeader header;
    const bool mayStart = record.assembly.empty() || (packet.Flags() & PvaPacket::kPtsFlag);
    if (!mayStart || ParsePesPacket(packet.Payload(), header) == MpegInvalid) {
        ContinueUnit(record, packet.Payload());
        return MpegOk;
    }
    const MpegResult result = StartUnit(record, packet.Payload(), position);
    if (header.pts) record.assembly[header.ptsOffset] &= ~kPtsBit32;  // the video's time stamps have 32 bits
    return result;
}

MpegResult PvaToRecord(MpegHandlerRecord& record, const PvaPacket& packet, uint64_t position) {
    const bool unitStart = packet.Flags() & PvaPacket::kPtsFlag;
    MpegResult result = DeliverPacket(record, packet.bytes, packet.Payload(), unitStart, position);
    if (record.level != MpegAssemblyLevel::Pes) return result;
    KeepFirstFailure(result, packet.Key() == kPvaVideo ? AssemblePvaVideo(record, packet, position)
                                                       : AssemblePvaAudio(record, packet, position));
    if (MpegMayCompleteUnit(record)) KeepFirstFailure(result, MpegFlushAssembly(record, false));
    return result;
}

}  // namespace

MpegResult MpegDispatchPs(MpegHandlerTable& table, Bytes packet, uint64_t position) {
    if (packet.size() < kStartCodeSize) return MpegTooShort;
    const MpegCallbackScope scope(table);
    MpegResult result = CallPacketHandlers(table, packet, position);

    PesInfo info;
    if (packet[3] < StreamId::kFirstPes || ParsePesInfo(packet, true, table.container.profile, info) != MpegOk) {
        return result;
    }
    if (MpegHandlerRecord* record = MpegTableFindRecord(table, info.Key())) {
        KeepFirstFailure(result, MpegDeliverPes(*record, packet, info, position));
    }
    return result;
}

MpegResult MpegDispatchTs(MpegHandlerTable& table, Bytes packet, uint64_t position, const ParsedTsHeader* parsed) {
    const Bytes fromSyncByte = Slice(packet, table.container.PrefixSize(), kTsPacketSize);
    if (fromSyncByte.size() < kTsPacketSize) return MpegTooShort;
    const MpegCallbackScope scope(table);
    MpegResult result = CallPacketHandlers(table, packet, position);

    const StreamKey pid = LoadPid(fromSyncByte, 1);
    if (MpegHandlerRecord* record = pid == kNullPid ? nullptr : MpegTableFindRecord(table, pid)) {
        if (const TsPacketHeader* header = parsed ? parsed->Of(fromSyncByte) : nullptr) {
            KeepFirstFailure(result, MpegTsToRecord(*record, packet, fromSyncByte, position, *header));
        } else if (TsPacketHeader own; ParseTsPacketHeader(fromSyncByte, own) == MpegOk) {
            KeepFirstFailure(result, MpegTsToRecord(*record, packet, fromSyncByte, position, own));
        }
    }
    return result;
}

MpegResult MpegDispatchPva(MpegHandlerTable& table, Bytes packet, uint64_t position) {
    if (packet.size() < kPvaHeaderSize) return MpegTooShort;
    const MpegCallbackScope scope(table);
    MpegResult result = CallPacketHandlers(table, packet, position);

    const PvaPacket pva{packet};
    if (MpegHandlerRecord* record = MpegTableFindRecord(table, pva.Key())) {
        KeepFirstFailure(result, PvaToRecord(*record, pva, position));
    }
    return result;
}

MpegResult MpegDispatch(MpegHandlerTable& table, Bytes packet, uint64_t position, const ParsedTsHeader* parsed) {
    switch (table.container.kind) {
        case MpegContainerKind::Program: return MpegDispatchPs(table, packet, position);
        case MpegContainerKind::Transport: return MpegDispatchTs(table, packet, position, parsed);
        case MpegContainerKind::Pva: return MpegDispatchPva(table, packet, position);
        default: return MpegUnknownContainer;
    }
}

}  // namespace KvMetaData::Mpeg

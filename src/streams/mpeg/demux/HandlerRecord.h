// The handlers of one stream, and the buffer in which its sections or PES packets are put together.
#pragma once

#include <memory>

#include "streams/mpeg/demux/UnitQueue.h"

namespace KvMetaData::Mpeg {

struct MpegHandlerTable;

struct MpegHandlerEntry {
    MpegHandlerKind kind{};
    MpegStreamHandlerDesc callbacks;
    MpegHandlerId id = 0;
    bool finished = false;  // gets no calls until the next reset
    bool removed = false;   // while callbacks were running; it goes once they have returned
};

/// Callbacks may add entries, so these lists are walked by index and their entries never move.
using MpegHandlerEntries = std::vector<std::unique_ptr<MpegHandlerEntry>>;

/// A PES packet of no stated length ends only where the next begins. Beyond this size it is delivered in pieces.
inline constexpr size_t kMaxAssemblySize = 4 * MiB;

/// What the packets of a stream are assembled to.
enum class MpegAssemblyLevel { None, Sections, Pes };

/// What delivery needs to know of a stream's program.
struct MpegProgramFields {
    uint16_t number = 0;
    std::optional<StreamKey> clockKey;
    uint64_t referenceTime = kUnset;
    bool clockWrapped = false;
};

struct MpegHandlerRecord {
    MpegHandlerTable* table = nullptr;
    MpegProgramFields program;
    StreamKey key = 0;
    bool trustTimes = false;
    MpegHandlerEntries entries;
    uint32_t kinds = 0;  // a bit for each kind among the entries, so that a packet need not look for absent ones

    MpegAssemblyLevel level = MpegAssemblyLevel::None;
    ByteVector assembly;
    uint64_t assemblyPosition = kUnset;
    std::optional<uint8_t> lastCounter;

    bool packetDiscontinuity = true;
    bool unitDiscontinuity = true;
    uint64_t lastTime = kUnset;
    MpegUnitQueue queue;
};

std::string_view MpegHandlerTypeName(MpegHandlerKind kind);

constexpr uint32_t MpegKindBit(MpegHandlerKind kind) {
    return uint32_t(1) << uint32_t(kind);
}

inline bool MpegHasKind(const MpegHandlerRecord& record, MpegHandlerKind kind) {
    return record.kinds & MpegKindBit(kind);
}

/// The bits of the kinds that `entries` hold.
uint32_t MpegKindsOf(const MpegHandlerEntries& entries);

std::optional<size_t> MpegFindHandlerEntry(const MpegHandlerEntries& entries, MpegHandlerId id);
/// The index of the entry with this id, which is added unless it is there.
size_t MpegAddHandlerEntry(MpegHandlerEntries& entries, MpegHandlerKind kind, MpegStreamHandlerDesc callbacks,
                           MpegHandlerId id);
void MpegRemoveHandlerEntry(MpegHandlerEntries& entries, size_t index);

/// A failure finishes the entry. Only MpegNoMemory is passed on.
MpegResult MpegCallHandler(MpegHandlerEntry& entry, Bytes data, const MpegPayloadUnit& unit);
/// Calls every entry of `kind`.
MpegResult MpegCallHandlers(MpegHandlerEntries& entries, MpegHandlerKind kind, Bytes data, const MpegPayloadUnit& unit);
void MpegCallLostSync(MpegHandlerEntries& entries);
void MpegCallEnd(MpegHandlerEntries& entries);
void MpegCallReset(MpegHandlerEntries& entries);

inline void MpegAddToAssembly(MpegHandlerRecord& record, Bytes bytes) {
    Append(record.assembly, bytes);
}

/// Whether a flush without force may deliver: a section can end in any packet, but a PES packet only at its stated
/// length or where it grows too large to be kept whole. Most packets are in the middle of a PES packet.
inline bool MpegMayCompleteUnit(const MpegHandlerRecord& record) {
    if (record.level != MpegAssemblyLevel::Pes) return true;
    const size_t length = GetPesPacketLength(record.assembly);
    const bool isComplete = length > kUnitHeadSize && record.assembly.size() >= length;
    return isComplete || record.assembly.size() >= kMaxAssemblySize;
}

/// Delivers what is complete. With `force` an incomplete PES packet counts as complete, and nothing is kept.
MpegResult MpegFlushAssembly(MpegHandlerRecord& record, bool force);
/// Drops the unit in progress; the next delivery is marked as following a gap.
void MpegResetAssembly(MpegHandlerRecord& record);

void MpegResetHandlerEntries(MpegHandlerRecord& record);
MpegResult MpegNotifyLostSync(MpegHandlerRecord& record);
MpegResult MpegNotifyEnd(MpegHandlerRecord& record);

}  // namespace KvMetaData::Mpeg

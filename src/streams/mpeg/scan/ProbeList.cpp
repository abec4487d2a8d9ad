/*
 * Keeps the scan's temporary handlers registered with the parser, each tied to an entry that its
 * callback receives. The vector owns the entries and a multimap finds them by canonical key, so
 * both must change together. Every removal here ends in MpegProbeListRemoveAt, which also
 * unregisters the handler, so adding and removing must go through these functions. The parser
 * context has to outlive the list, whose destructor still calls into it.
 */
#include "streams/mpeg/scan/ProbeList.h"

#include "base/Table.h"
#include "streams/mpeg/Parser.h"
#include "streams/mpeg/Programs.h"

namespace KvMetaData::Mpeg {
namespace {

MpegHandlerKind HandlerKindFor(MpegProbeKind kind, MpegContainerKind container) {
    switch (kind) {
        case MpegProbeKind::SectionReader: return MpegHandlerKind::PSI_Section;
        case MpegProbeKind::ElementaryStream: return MpegHandlerKind::EsPayload;
        case MpegProbeKind::Lpcm: return MpegHandlerKind::PesPacket;
        default:
            return container == MpegContainerKind::Transport ? MpegHandlerKind::Transport_Packet
                                                             : MpegHandlerKind::PesPacket;
    }
}

MpegResult Register(MpegProbeEntry& entry, MpegProbeCallback callback) {
    MpegParserContext& context = entry.list->context;
    MpegStreamHandlerDesc handler;
    if (callback) {
        // The lambda holds a reference to the entry. It stays good while the vector grows or
        // shrinks, because each entry has its own heap allocation.
        handler.payload = [callback, &entry](Bytes data, const MpegPayloadUnit& unit) {
            return callback(data, unit, entry);
        };
    }
    // In a program stream, a key whose low byte lies below the first PES id gets a packet handler,
    // which is registered without kind or key.
    if (context.container.kind == MpegContainerKind::Program && uint8_t(entry.key) < StreamId::kFirstPes) {
        return MpegParserAddPacketHandler(context, std::move(handler), entry.handlerId);
    }
    return MpegParserAddStreamHandler(context, HandlerKindFor(entry.kind, context.container.kind), entry.key,
                                      std::move(handler), entry.handlerId);
}

bool IsKept(const MpegProbeEntry& entry, MpegPruneMode mode) {
    switch (mode) {
        case MpegPruneMode::KeepPtsTiming: return entry.kind == MpegProbeKind::PtsTiming;
        case MpegPruneMode::KeepClockTiming: return entry.kind == MpegProbeKind::ClockTiming;
        case MpegPruneMode::KeepTiming: return entry.IsTiming();
        case MpegPruneMode::RemoveDuplicates:
            // Find returns the first match, so of several entries with one kind and key only the
            // first passes.
            return entry.IsTiming() || MpegProbeListFind(*entry.list, entry.kind, entry.key) == &entry;
        default: return false;
    }
}

}  // namespace

MpegProbeList::~MpegProbeList() {
    MpegProbeListFree(*this);
}

MpegResult MpegProbeListAdd(MpegProbeList& list, MpegProbeKind kind, StreamKey key, MpegProbeCallback callback,
                            uint16_t programNumber, MpegCodec codec) {
    MpegProbeEntry& entry = *list.entries.emplace_back(std::make_unique<MpegProbeEntry>(
        MpegProbeEntry{.list = &list, .programNumber = programNumber, .key = key, .kind = kind, .codec = codec}));
    list.byKey.emplace(list.context.container.Canonical(key), &entry);
    const MpegResult result = Register(entry, callback);
    // The new entry is the last one, so this takes it out of both containers again. `entry`
    // dangles afterwards, and only the result may be used.
    if (result != MpegOk) MpegProbeListRemoveAt(list, list.entries.size() - 1);
    return result;
}

void MpegProbeListRemoveAt(MpegProbeList& list, size_t index) {
    if (index >= list.entries.size()) return;
    const MpegProbeEntry& entry = *list.entries[index];
    // Must come before the erase below, because the handler refers to the entry.
    if (entry.handlerId != 0) MpegParserRemoveHandler(list.context, entry.handlerId);

    const auto [first, last] = list.byKey.equal_range(list.context.container.Canonical(entry.key));
    // Several entries can share a key, so the pointer decides which one goes.
    const auto indexed = std::find_if(first, last, [&](const auto& keyed) { return keyed.second == &entry; });
    if (indexed != last) list.byKey.erase(indexed);
    list.entries.erase(list.entries.begin() + ptrdiff_t(index));
}

void MpegProbeListRemoveByProgram(MpegProbeList& list, uint16_t programNumber) {
    MpegProbeListRemoveIf(list, [=](const MpegProbeEntry& entry) { return entry.programNumber == programNumber; });
}

void MpegProbeListFree(MpegProbeList& list) {
    MpegProbeListPrune(list, MpegPruneMode::RemoveAll);
    list.firstPts.clear();
    list.firstClocks.clear();
    list.programNumbers.clear();
}

void MpegProbeListPrune(MpegProbeList& list, MpegPruneMode mode) {
    MpegProbeListRemoveIf(list, [=](const MpegProbeEntry& entry) { return !IsKept(entry, mode); });
}

void MpegProbeListAssignProgram(MpegProbeList& list, uint16_t programNumber) {
    for (const auto& entry : list.entries) {
        if (entry->programNumber == kProvisionalProgram) entry->programNumber = programNumber;
    }
}

MpegProbeEntry* MpegProbeListFind(const MpegProbeList& list, MpegProbeKind kind, StreamKey key, MpegCodec codec) {
    for (auto [it, last] = list.byKey.equal_range(list.context.container.Canonical(key)); it != last; ++it) {
        if (it->second->kind == kind && AreMpegCodecsCompatible(it->second->codec, codec)) return it->second;
    }
    return nullptr;
}

void MpegProbeListAddProgramNumber(MpegProbeList& list, uint16_t programNumber, uint8_t sectionNumber) {
    auto& numbers = list.programNumbers;
    // With sections arriving as 1, 0, 1, the first is passed over, section 0 begins the list and
    // the repeated section 1 is appended. Numbers already there are not added twice.
    if (numbers.empty() ? sectionNumber == 0 : !Contains(numbers, programNumber)) numbers.push_back(programNumber);
}

}  // namespace KvMetaData::Mpeg

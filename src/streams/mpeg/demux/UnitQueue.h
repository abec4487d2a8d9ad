// A bounded first-in-first-out store for PES packets that cannot be delivered yet.
#pragma once

#include <deque>
#include <set>

#include "streams/mpeg/syntax/PesPacket.h"

namespace KvMetaData::Mpeg {

struct MpegQueuedUnit {
    ByteVector data;
    std::optional<uint64_t> time;
    PesInfo info;
    uint64_t position = 0;
};

struct MpegUnitQueue {
    static constexpr size_t kMaxCount = 65536;
    static constexpr uint64_t kMaxSpan = 5 * kSecond;

    std::deque<MpegQueuedUnit> units;
    std::multiset<uint64_t> times;  // of the units that have one
    std::vector<ByteVector> freeBuffers;

    uint64_t Oldest() const { return times.empty() ? kUnset : *times.begin(); }
    uint64_t Newest() const { return times.empty() ? kUnset : *times.rbegin(); }
    uint64_t Span() const { return times.empty() ? kUnset : Newest() - Oldest(); }
};

/// By count or by time.
bool MpegUnitQueueIsFull(const MpegUnitQueue& queue);

/// An empty unit with room for `size` bytes; MpegNotFound when the queue is full.
MpegResult MpegUnitQueueGetFreeUnit(MpegUnitQueue& queue, MpegQueuedUnit& unit, size_t size);
/// MpegConflict when the queue holds its maximum count.
MpegResult MpegUnitQueuePush(MpegUnitQueue& queue, MpegQueuedUnit unit);
void MpegUnitQueuePopHead(MpegUnitQueue& queue);
void MpegUnitQueueRecycleAll(MpegUnitQueue& queue);

/// Null when there is no such unit.
const MpegQueuedUnit* MpegUnitQueueGetAt(const MpegUnitQueue& queue, size_t index);
const MpegQueuedUnit* MpegUnitQueuePeekHead(const MpegUnitQueue& queue);

/// The head, once any unit is due at `time`: its own time has come, less than a second ago or, unless `fresh`, within a
/// second of the newest.
const MpegQueuedUnit* MpegUnitQueueFindDue(const MpegUnitQueue& queue, uint64_t time, bool fresh);

struct MpegQueueSpan {
    uint64_t span = kUnset;  // unset too when the units lie half a second apart or more
    uint64_t oldest = kUnset;
};

MpegQueueSpan MpegUnitQueueGetSpan(const MpegUnitQueue& queue);

}  // namespace KvMetaData::Mpeg

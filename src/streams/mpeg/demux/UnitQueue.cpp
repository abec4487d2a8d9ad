#include "streams/mpeg/demux/UnitQueue.h"

namespace KvMetaData::Mpeg {

bool MpegUnitQueueIsFull(const MpegUnitQueue& queue) {
    return queue.units.size() >= MpegUnitQueue::kMaxCount ||
           (queue.Span() != kUnset && queue.Span() >= MpegUnitQueue::kMaxSpan);
}

MpegResult MpegUnitQueueGetFreeUnit(MpegUnitQueue& queue, MpegQueuedUnit& unit, size_t size) {
    if (MpegUnitQueueIsFull(queue)) return MpegNotFound;
    unit = {};
    if (!queue.freeBuffers.empty()) {
        unit.data = std::move(queue.freeBuffers.back());
        queue.freeBuffers.pop_back();
        unit.data.clear();
    }
    unit.data.reserve(size);
    return MpegOk;
}

MpegResult MpegUnitQueuePush(MpegUnitQueue& queue, MpegQueuedUnit unit) {
    if (queue.units.size() >= MpegUnitQueue::kMaxCount) return MpegConflict;
    if (unit.time) queue.times.insert(*unit.time);
    queue.units.push_back(std::move(unit));
    return MpegOk;
}

void MpegUnitQueuePopHead(MpegUnitQueue& queue) {
    if (queue.units.empty()) return;
    MpegQueuedUnit& head = queue.units.front();
    queue.freeBuffers.push_back(std::move(head.data));
    if (head.time) queue.times.erase(queue.times.find(*head.time));
    queue.units.pop_front();
}

void MpegUnitQueueRecycleAll(MpegUnitQueue& queue) {
    while (!queue.units.empty()) MpegUnitQueuePopHead(queue);
}

const MpegQueuedUnit* MpegUnitQueueGetAt(const MpegUnitQueue& queue, size_t index) {
    return index < queue.units.size() ? &queue.units[index] : nullptr;
}

const MpegQueuedUnit* MpegUnitQueuePeekHead(const MpegUnitQueue& queue) {
    return MpegUnitQueueGetAt(queue, 0);
}

const MpegQueuedUnit* MpegUnitQueueFindDue(const MpegUnitQueue& queue, uint64_t time, bool fresh) {
    const auto later = queue.times.upper_bound(time);
    if (later == queue.times.begin()) return nullptr;
    const uint64_t latest = *std::prev(later);
    const bool isDue = time - latest < kSecond || (!fresh && queue.Newest() - latest < kSecond);
    return isDue ? MpegUnitQueuePeekHead(queue) : nullptr;
}

MpegQueueSpan MpegUnitQueueGetSpan(const MpegUnitQueue& queue) {
    if (queue.times.empty()) return {};
    const bool isDense = queue.Span() / queue.units.size() < kSecond / 2;
    return {.span = isDense ? queue.Span() : kUnset, .oldest = queue.Oldest()};
}

}  // namespace KvMetaData::Mpeg

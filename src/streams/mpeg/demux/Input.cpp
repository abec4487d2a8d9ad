#include "streams/mpeg/demux/Input.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr size_t kWindowSize = 2 * MiB;
constexpr size_t kRefillSize = 64 * KiB;

MpegResult SeekSource(MpegInput& input, uint64_t offset) {
    input.error = input.io->Seek(offset);
    input.sourcePosition = input.error == MpegOk ? offset : kUnset;
    return input.error;
}

void DropBytesBeforePosition(MpegInput& input) {
    const size_t held = input.Held();
    std::memmove(input.window.get(), input.window.get() + input.fill - held, held);
    input.windowStart = input.position;
    input.fill = held;
}

/// Appends up to `wanted` bytes to the window; false when it got none.
bool Refill(MpegInput& input, size_t wanted) {
    const uint64_t end = input.windowStart + input.fill;
    if (input.error != MpegOk || end >= input.size) return false;
    size_t count = std::min<uint64_t>(wanted, input.size - end);
    if (count > input.capacity - input.fill) DropBytesBeforePosition(input);
    count = std::min(count, input.capacity - input.fill);
    if (count == 0 || (input.sourcePosition != end && SeekSource(input, end) != MpegOk)) return false;

    input.error = input.io->Read({input.window.get() + input.fill, count});
    if (input.error != MpegOk) {
        input.sourcePosition = kUnset;
        return false;
    }
    input.fill += count;
    input.sourcePosition += count;
    return true;
}

bool Holds(uint64_t start, size_t fill, uint64_t offset) {
    return fill != 0 && offset >= start && offset - start <= fill;
}

void SwapWithKept(MpegInput& input) {
    std::swap(input.window, input.kept);
    std::swap(input.fill, input.keptFill);
    std::swap(input.windowStart, input.keptStart);
}

/// Sets the window aside for a seek away from it, unless one already is.
void KeepWindow(MpegInput& input) {
    if (input.kept || input.fill == 0) return;
    input.kept = std::exchange(input.window, std::make_unique_for_overwrite<uint8_t[]>(input.capacity));
    input.keptFill = input.fill;
    input.keptStart = input.windowStart;
}

}  // namespace

MpegResult MpegInputOpen(MpegInput& input, MpegIoCallbacks& io, bool buffered) {
    input = {.io = &io, .buffered = buffered, .size = io.GetSize()};
    input.capacity = std::min<uint64_t>(kWindowSize, input.size);
    input.window = std::make_unique_for_overwrite<uint8_t[]>(input.capacity);
    return MpegInputSeek(input, 0);
}

void MpegInputClose(MpegInput& input) {
    input = {};
}

MpegResult MpegInputSeek(MpegInput& input, uint64_t offset) {
    input.position = offset;
    input.error = MpegOk;
    if (input.buffered && Holds(input.windowStart, input.fill, offset)) return MpegOk;
    if (input.buffered && input.kept && Holds(input.keptStart, input.keptFill, offset)) {
        SwapWithKept(input);
        return MpegOk;
    }

    if (input.buffered) KeepWindow(input);
    input.windowStart = offset;
    input.fill = 0;
    if (SeekSource(input, offset) == MpegOk && input.buffered) Refill(input, kRefillSize);
    return input.error;
}

void MpegInputFill(MpegInput& input, size_t count) {
    while (input.Held() < count) {
        if (!Refill(input, input.buffered ? kRefillSize : count - input.Held())) return;
    }
}

}  // namespace KvMetaData::Mpeg

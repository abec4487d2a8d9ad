// The parser's window onto its source: units are read and probed in place, and a seek within it costs nothing.
#pragma once

#include <memory>

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

/// The window holds `fill` bytes from `windowStart`, and the position lies among them or right behind.
struct MpegInput {
    MpegIoCallbacks* io = nullptr;
    bool buffered = true;
    uint64_t size = 0;
    uint64_t position = 0;
    MpegResult error = MpegOk;  // stays until the next seek

    std::unique_ptr<uint8_t[]> window;
    size_t capacity = 0;
    size_t fill = 0;
    uint64_t windowStart = 0;
    uint64_t sourcePosition = kUnset;

    // The first window that a seek leaves, which is usually the start that reading comes back to once the end has
    // been looked at; a seek into it takes it back instead of reading it again.
    std::unique_ptr<uint8_t[]> kept;
    size_t keptFill = 0;
    uint64_t keptStart = 0;

    size_t Held() const { return size_t(windowStart + fill - position); }
};

MpegResult MpegInputOpen(MpegInput& input, MpegIoCallbacks& io, bool buffered);
void MpegInputClose(MpegInput& input);
MpegResult MpegInputSeek(MpegInput& input, uint64_t offset);

/// Reads on until `count` bytes are held after the position, the source ends or it fails.
void MpegInputFill(MpegInput& input, size_t count);

/// The next `count` bytes, or as many as there are. Like all views of the window, valid until it is next filled.
inline Bytes MpegInputPeek(MpegInput& input, size_t count) {
    if (input.Held() < count) MpegInputFill(input, count);
    return {input.window.get() + (input.position - input.windowStart), std::min(count, input.Held())};
}

/// The next `count` bytes; or none, and the error is set.
inline Bytes MpegInputRead(MpegInput& input, size_t count) {
    const Bytes bytes = MpegInputPeek(input, count);
    if (bytes.size() < count) {
        KeepFirstFailure(input.error, MpegReadFailed);
        return {};
    }
    input.position += count;
    return bytes;
}

inline uint8_t MpegInputReadByte(MpegInput& input) {
    return LoadBe<uint8_t>(MpegInputRead(input, 1));
}

inline uint16_t MpegInputReadU16(MpegInput& input) {
    return LoadBe<uint16_t>(MpegInputRead(input, 2));
}

inline uint32_t MpegInputReadU32(MpegInput& input) {
    return LoadBe<uint32_t>(MpegInputRead(input, 4));
}

inline MpegResult MpegInputGetError(const MpegInput& input) {
    return input.error;
}

inline uint64_t MpegInputGetSize(const MpegInput& input) {
    return input.size;
}

inline uint64_t MpegInputGetPosition(const MpegInput& input) {
    return input.position;
}

}  // namespace KvMetaData::Mpeg

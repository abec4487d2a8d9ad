// The two ways in which a raw video stream is searched for its first header, a window of 1024 bytes at a time.
#pragma once

#include <functional>
#include <optional>

#include "lib/Stream.h"
#include "streams/video/StartCode.h"

namespace KvMetaData {

inline constexpr size_t kHeaderWindowSize = 1024;

struct WindowVerdict {
    std::optional<bool> found;          // set: the search ends with this
    std::optional<size_t> headerStart;  // of a header that the window does not hold whole

    static WindowVerdict Done(bool found) { return {.found = found}; }
    static WindowVerdict Incomplete(const UnitExtent& header) { return {.headerStart = header.start}; }
};

/// From the start of the stream, in windows that overlap. Only `thorough` goes beyond the first.
bool SearchNalWindows(IStream* stream, bool thorough, const std::function<WindowVerdict(Bytes)>& examine);

/// From where the stream stands, until `limit` bytes are examined. When `parse` fails, the next window begins at the
/// offset that it gives, or behind this one for 0.
bool SearchSequenceWindows(CStream& stream, uint64_t limit, const std::function<bool(Bytes, size_t&)>& parse);

}  // namespace KvMetaData

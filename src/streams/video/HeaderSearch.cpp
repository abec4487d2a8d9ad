/*
 * Scans a raw stream for its first header by handing windows of 1024 bytes to a callback. The
 * callback's answer decides whether the search ends or where the next window starts. StreamWindow
 * supplies the bytes from larger blocks on long searches.
 */
#include "streams/video/HeaderSearch.h"

#include "streams/StreamWindow.h"

namespace KvMetaData {
namespace {

// Windows overlap so that a short pattern cut by one window's end is whole in the next: the second
// starts at 1016, not 1024.
constexpr size_t kWindowOverlap = 8;
constexpr uint64_t kLastThoroughWindow = UINT32_MAX - kHeaderWindowSize;
constexpr uint64_t kLongSearchBlockSize = 64 * KiB;

}  // namespace

bool SearchNalWindows(IStream* stream, bool thorough, const std::function<WindowVerdict(Bytes)>& examine) {
    if (!stream) return false;
    CStream input(stream);
    StreamWindow source(input, thorough ? kLongSearchBlockSize : kHeaderWindowSize);
    for (uint64_t position = 0; position <= (thorough ? kLastThoroughWindow : 0);) {
        const Bytes window = source.At(position, kHeaderWindowSize);
        if (window.empty()) return false;
        const WindowVerdict verdict = examine(window);
        if (verdict.found) return *verdict.found;
        // Half a window is room enough for any sound header.
        if (verdict.headerStart && *verdict.headerStart <= kHeaderWindowSize / 2) return false;
        // A header cut off at offset 700 gets a full window of its own, starting there.
        position += verdict.headerStart.value_or(kHeaderWindowSize - kWindowOverlap);
    }
    return false;
}

bool SearchSequenceWindows(CStream& stream, uint64_t limit, const std::function<bool(Bytes, size_t&)>& parse) {
    uint64_t position = 0;
    if (!stream.GetPosition(&position)) return false;
    StreamWindow source(stream, std::min(limit, kLongSearchBlockSize));
    // Counts 1024 per window even when the position moves less, so small offsets from `parse`
    // cannot prolong the search.
    for (uint64_t examined = 0; examined < limit; examined += kHeaderWindowSize) {
        const Bytes window = source.At(position, kHeaderWindowSize);
        size_t headerOffset = 0;
        if (parse(window, headerOffset)) return true;
        if (window.size() < kHeaderWindowSize) return false;
        position += headerOffset > 0 ? headerOffset : kHeaderWindowSize;
    }
    return false;
}

}  // namespace KvMetaData

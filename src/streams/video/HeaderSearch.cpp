#include "streams/video/HeaderSearch.h"

namespace KvMetaData {
namespace {

constexpr size_t kWindowOverlap = 8;
constexpr uint64_t kLastThoroughWindow = UINT32_MAX - kHeaderWindowSize;

}  // namespace

bool SearchNalWindows(IStream* stream, bool thorough, const std::function<WindowVerdict(Bytes)>& examine) {
    if (!stream) return false;
    std::array<uint8_t, kHeaderWindowSize> window;
    for (uint64_t position = 0; position <= (thorough ? kLastThoroughWindow : 0);) {
        ULONG size = 0;
        if (FAILED(stream->Seek(int64_t(position), STREAM_SEEK_SET, nullptr))) return false;
        if (FAILED(stream->Read(window.data(), window.size(), &size)) || size == 0) return false;
        const WindowVerdict verdict = examine(Slice(window, 0, size));
        if (verdict.found) return *verdict.found;
        // Half a window is room enough for any sound header.
        if (verdict.headerStart && *verdict.headerStart <= kHeaderWindowSize / 2) return false;
        position += verdict.headerStart.value_or(kHeaderWindowSize - kWindowOverlap);
    }
    return false;
}

}  // namespace KvMetaData

/*
 * Derives times by walking tags without calling handlers. For the duration it jumps close to the
 * end of the file, searches for a tag boundary and reads on from there to the last tag. A boundary
 * is accepted by comparing size fields with the tags around it, which relies on the correction
 * measured from the first tags. The estimate and the scan put the context's position back, whereas
 * a successful resync is meant to move it.
 */
#include "containers/flv/FlvTiming.h"

#include "containers/flv/FlvTag.h"

namespace KvMetaData {
namespace {

constexpr uint64_t kScanWindow = 64 * KiB;
constexpr uint64_t kResyncRange = 128 * KiB;
constexpr std::chrono::seconds kRescanInterval{2};

// Restores the position on every way out of a scope, so the functions below can walk the file and
// return early.
class KeptPosition {
public:
    explicit KeptPosition(FlvContext& context) : m_context(context), m_position(context.position) {}
    KeptPosition(const KeptPosition&) = delete;
    ~KeptPosition() { m_context.position = m_position; }

private:
    FlvContext& m_context;
    uint64_t m_position;
};

/// Whether a size field and a plausible tag, or the end of the file, follow the tag at `start`.
bool IsConfirmedByNext(FlvContext& context, uint64_t start, const FlvTagHeader& header) {
    const uint64_t end = start + header.TagSize();
    if (end > context.file.KnownSize()) return false;
    if (context.file.ReadU32At(end).value_or(0) + context.tagSizeCorrection != header.TagSize()) return false;
    const auto next = context.file.ReadTagHeaderAt(end + kFlvSizeFieldLength);
    // No further header means that the file ends here, which also confirms the tag.
    return !next || next->HasKnownType();
}

/// Ok when a tag begins at `start`, another status when the search cannot go on, and nothing when it can.
std::optional<FlvStatus> TestCandidate(FlvContext& context, uint64_t start) {
    if (start < kFlvSizeFieldLength) return std::nullopt;
    const uint64_t sizeField = start - kFlvSizeFieldLength;
    const uint32_t storedSize = context.file.ReadU32At(sizeField).value_or(0);
    // The previous tag must fit between the first size field and this one. With the data at 9 and
    // a first tag of 111 bytes, the field stands at 124, and 111 + 4 + 9 just fits.
    if (uint64_t(storedSize) + kFlvSizeFieldLength + context.dataOffset > sizeField) return std::nullopt;

    const auto header = context.file.ReadTagHeaderAt(start);
    if (!header) return FlvStatus::EndOfData;
    if (header->streamId != 0) return std::nullopt;

    // A stored 0 says nothing about the previous tag, as before the first tag, so only the
    // following one can confirm the candidate.
    if (storedSize != 0) {
        const uint32_t size = storedSize + context.tagSizeCorrection;
        // The size is compared first because the subtraction would wrap for a tag longer than all
        // that precedes it.
        const auto previous = size <= sizeField ? context.file.ReadTagHeaderAt(sizeField - size) : std::nullopt;
        if (!previous) return FlvStatus::NoTagBoundary;
        if (!previous->HasKnownType() || previous->TagSize() != size || previous->streamId != 0) return std::nullopt;
    }
    if (!IsConfirmedByNext(context, start, *header)) return std::nullopt;
    return FlvStatus::Ok;
}

uint64_t EndTime(const FlvContext& context, const FlvTagInfo& tag) {
    if (tag.kind == FlvTagKind::Video) return tag.time + context.video.frameDuration;
    if (tag.kind == FlvTagKind::Audio) return tag.time + context.audio.frameDuration;
    return tag.time;
}

}  // namespace

void FlvMeasurePrevTagSize(FlvContext& context) {
    uint64_t position = context.position + kFlvSizeFieldLength;
    for (FlvProbeBudget budget; budget.IsLeft();) {
        const auto header = context.file.ReadTagHeaderAt(position);
        if (!header) return;
        budget.Spend(context.file, position, header->type == FlvTagType::Script);
        position += header->TagSize();
        const uint32_t storedSize = context.file.ReadU32At(position).value_or(0);
        if (storedSize != 0 && header->IsMedia()) {
            // A writer that stores 100 for a tag of 111 bytes yields 11, and one that stores the
            // full size yields 0. The sum is taken in 32 bits, so a stored size above the real one
            // works by wrapping around.
            context.tagSizeCorrection = header->TagSize() - storedSize;
            return;
        }
        position += kFlvSizeFieldLength;
    }
}

uint64_t FlvEstimateFrameDuration(FlvContext& context, FlvTagKind kind, uint64_t firstTime) {
    const KeptPosition kept(context);
    uint64_t count = 0;
    uint64_t lastTime = 0;
    FlvTagInfo tag;
    for (int i = 0; i < kFlvProbeTagCount && FlvReadTag(context, &tag, false) == FlvStatus::Ok; ++i) {
        if (tag.kind != kind || !tag.IsFrame() || tag.time < firstTime) continue;
        // Several tags may share one time stamp and count once. Times of 0, 40, 40 and 80 ms give
        // three frames, two steps and 40 ms.
        if (count > 0 && tag.time == lastTime) continue;
        ++count;
        lastTime = tag.time;
    }
    return count > 1 ? (lastTime - firstTime) / (count - 1) : 0;
}

FlvStatus FlvResync(FlvContext& context, bool backward) {
    const uint64_t origin = context.position;
    const uint64_t size = backward ? std::min(kResyncRange, origin + 1) : kResyncRange;
    // The backward range includes the byte at the origin: from 99 it covers bytes 0 to 99.
    const uint64_t first = backward ? origin + 1 - size : origin;
    const Bytes range = context.file.Hold(first, size);
    if (backward && range.size() < size) return FlvStatus::EndOfData;

    for (size_t step = 0; step < range.size(); ++step) {
        const size_t index = backward ? range.size() - 1 - step : step;
        // This cheap test of one byte spares most positions the full check. Script tags are not
        // accepted as a starting point.
        if (!FlvTagHeader{.type = FlvTagType(range[index])}.IsMedia()) continue;
        const auto verdict = TestCandidate(context, first + index);
        // FlvReadTag expects the size field, not the tag. Without success the position stays as it
        // was.
        if (verdict == FlvStatus::Ok) context.position = first + index - kFlvSizeFieldLength;
        if (verdict) return *verdict;
    }
    return range.size() < size ? FlvStatus::EndOfData : FlvStatus::NoTagBoundary;
}

FlvStatus FlvScanDuration(FlvContext& context) {
    // The time is noted even when the scan fails or has nothing to do, so FlvGetDuration keeps to
    // its interval in those cases too.
    context.timeOfLastScan = std::chrono::steady_clock::now();
    context.file.RefreshSize();
    const uint64_t size = context.file.KnownSize();
    if (size == context.sizeAtLastScan) return FlvStatus::Ok;

    const KeptPosition kept(context);
    // Comparing by addition avoids a wrap when the file is shorter than the window.
    context.position = size < context.dataOffset + kScanWindow ? context.dataOffset : size - kScanWindow;
    // Both searches start at the same place, as a failed one does not move. The backward one helps
    // when a single large tag fills the whole forward range.
    if (FlvResync(context, false) != FlvStatus::Ok && FlvResync(context, true) != FlvStatus::Ok) {
        return FlvStatus::NoTagBoundary;
    }
    for (FlvTagInfo tag; FlvReadTag(context, &tag, false) == FlvStatus::Ok;) {
        context.duration = std::max(context.duration, EndTime(context, tag));
    }
    // The size is asked for again because reading tags can renew it when the file grows. After a
    // failed search it is not stored, so the next scan tries again.
    context.sizeAtLastScan = context.file.KnownSize();
    return FlvStatus::Ok;
}

uint64_t FlvGetDuration(FlvContext& context) {
    if (std::chrono::steady_clock::now() >= context.timeOfLastScan + kRescanInterval) FlvScanDuration(context);
    return context.duration;
}

}  // namespace KvMetaData

/*
 * Turns a time or a wish for a sync point into a page offset, and moves the context there. Seeking
 * by time brackets the target between two timed pages, narrows the bracket with a few interpolated
 * guesses, and ends with a page by page walk or a search backwards. Seeking by sync point runs a
 * judge over the pages in either direction until it reports a match or gives up. All probes move
 * the context's position and drop its unfinished packets, so callers note the start first and
 * `MoveTo` sets the final place.
 */
#include "streams/ogg/Seek.h"

#include "base/Numbers.h"
#include "base/Table.h"

namespace KvMetaData {
namespace {

constexpr int kMaxUntimedPages = 512;
constexpr uint64_t kMaxTailWindows = 512;
constexpr int kMaxInterpolations = 3;
// One second: from there on, reading page by page takes over from guessing.
constexpr uint64_t kCloseEnough = kOggTicksPerSecond;
constexpr uint64_t kMaxStreamDistance = 10 * kOggTicksPerSecond;

struct TimedPage {
    uint64_t offset;
    uint64_t time;
};

uint64_t Distance(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

uint64_t WindowBefore(uint64_t position) {
    return position - std::min(position, kOggWindowSize);
}

std::optional<uint64_t> TimeOf(const OggDemuxContext& context, const OggPageInfo& page) {
    const OggStreamInfo* stream = context.FindTimedStream(page.serial);
    if (!stream || page.granule == kOggNoGranule) return std::nullopt;
    return OggGranuleToTime(*stream, page.granule);
}

// Leaves the position behind the page it returns, so that repeated calls walk through the timed
// pages. Pages of unknown streams, and pages without a granule position, are passed over up to the
// limit.
std::optional<TimedPage> ReadTimedPage(OggDemuxContext& context) {
    OggPageInfo page;
    for (int i = 0; i < kMaxUntimedPages && OggReadPageInfo(context, page) != kOggFailed; ++i) {
        if (const auto time = TimeOf(context, page)) return TimedPage{page.offset, *time};
    }
    return std::nullopt;
}

std::optional<TimedPage> ReadTimedPageAt(OggDemuxContext& context, uint64_t position) {
    context.position = position;
    return ReadTimedPage(context);
}

enum class Verdict { Pass, Match, GiveUp };

// The offset of the last match before `end`. Pages can only be read forward, so it steps back window by window.
template <class Judge>
std::optional<uint64_t> SearchBack(OggDemuxContext& context, uint64_t end, uint64_t windows, Judge judge) {
    std::optional<uint64_t> match;
    // With a window of W and an end of 2.5 W, the rounds cover 1.5 to 2.5 W, 0.5 to 1.5 W and 0 to
    // 0.5 W. A page belongs to the round in which it begins, even if it reaches past the end.
    for (; !match && end > 0 && windows > 0; --windows, end = WindowBefore(end)) {
        context.position = WindowBefore(end);
        for (OggPageInfo page; OggReadPageInfo(context, page) != kOggFailed && page.offset < end;) {
            const Verdict verdict = judge(page);
            // Drops a match found earlier in the same window too.
            if (verdict == Verdict::GiveUp) return std::nullopt;
            // No early exit: a later page in the window is nearer to `end` and replaces this one.
            if (verdict == Verdict::Match) match = page.offset;
        }
    }
    return match;
}

template <class Judge>
std::optional<uint64_t> SearchForward(OggDemuxContext& context, Judge judge) {
    for (OggPageInfo page; OggReadPageInfo(context, page) != kOggFailed;) {
        const Verdict verdict = judge(page);
        if (verdict == Verdict::GiveUp) break;
        if (verdict == Verdict::Match) return page.offset;
    }
    return std::nullopt;
}

// With UINT64_MAX for the time, every timed page matches, so the result is the last timed page
// before `end`.
std::optional<uint64_t> LastPageUpTo(OggDemuxContext& context, uint64_t time, uint64_t end, uint64_t windows) {
    return SearchBack(context, end, windows, [&](const OggPageInfo& page) {
        const auto pageTime = TimeOf(context, page);
        return pageTime && *pageTime <= time ? Verdict::Match : Verdict::Pass;
    });
}

// For pages timed 2 s and 4 s and a target of 3 s, the result is the page of 2 s; the one of 4 s
// only ends the walk. If the first page is already too late, it is the position where the walk
// began.
uint64_t WalkForwardTo(OggDemuxContext& context, uint64_t time) {
    uint64_t best = context.position;
    while (const auto page = ReadTimedPage(context)) {
        if (page->time <= time) best = page->offset;
        if (page->time >= time) break;
    }
    return best;
}

uint64_t Interpolate(TimedPage low, TimedPage high, uint64_t time, uint64_t limit) {
    using Wide = __int128_t;
    // Offsets 1000 and 9000 at times 0 and 80 give 1000 + 8000 * 20 / 80 = 3000 for time 20. The
    // type is signed and wide because the product may exceed 64 bits, and because the step is
    // negative for a time below `low`. The caller makes sure that the two times differ.
    const Wide step = (Wide(high.offset) - low.offset) * (Wide(time) - low.time) / (high.time - low.time);
    return uint64_t(std::clamp<Wide>(low.offset + step, 0, limit));
}

// For a time between those of the two pages.
uint64_t Bisect(OggDemuxContext& context, TimedPage low, TimedPage high, uint64_t time) {
    TimedPage last = low;
    for (int i = 0; i < kMaxInterpolations && low.time < high.time; ++i) {
        const uint64_t guess = Interpolate(low, high, time, WindowBefore(context.endPosition));
        // With no timed page behind the guess, the guess itself stands in, at the time of the
        // file's end.
        last = ReadTimedPageAt(context, guess).value_or(TimedPage{guess, uint64_t(context.duration)});
        if (last.time == time) return context.position;
        // A probe that lands on the time of a bound would not narrow the bracket any more.
        if (IsOneOf(last.time, low.time, high.time) || Distance(last.time, time) < kCloseEnough) break;

        // A probe outside the bracket becomes one bound and the nearer old bound the other. With
        // bounds of 10 and 20 and a probe of 5, the new ones are 5 and 10, and the next guess for
        // 12 extrapolates beyond them.
        if (last.time < low.time) {
            high = std::exchange(low, last);
        } else if (last.time > high.time) {
            low = std::exchange(high, last);
        } else {
            (last.time <= time ? low : high) = last;
        }
    }
    // The walk relies on the position being right behind the last probe.
    if (last.time < time) return WalkForwardTo(context, time);
    return LastPageUpTo(context, time, last.offset, UINT64_MAX).value_or(0);
}

uint64_t PositionOfTime(OggDemuxContext& context, uint64_t time) {
    if (time == 0) return 0;
    // The page at the current position serves as one end of the bracket; the first or the last
    // timed page of the file becomes the other.
    auto current = ReadTimedPage(context);
    if (!current) current = ReadTimedPageAt(context, 0);
    if (!current) return 0;
    if (current->time == time) return current->offset;

    if (current->time > time) {
        const auto first = ReadTimedPageAt(context, 0);
        if (!first) return 0;
        return time <= first->time ? first->offset : Bisect(context, *first, *current, time);
    }
    const auto lastOffset = LastPageUpTo(context, UINT64_MAX, context.endPosition, kMaxTailWindows);
    const auto last = lastOffset ? ReadTimedPageAt(context, *lastOffset) : std::nullopt;
    if (!last) return context.endPosition;
    return last->time <= time ? last->offset : Bisect(context, *current, *last, time);
}

Verdict JudgeSyncPoint(const OggDemuxContext& context, const OggPageInfo& page, uint32_t serial) {
    if (page.serial != serial) return Verdict::Pass;
    const OggStreamInfo* stream = context.FindTimedStream(serial);
    // A Theora page matches when its granule position is that of a key frame: with a shift of 6,
    // 640 matches and 643, three frames later, does not. Other streams are judged by their OGM
    // packet flags.
    const bool isSyncPoint = stream && stream->Kind() == OggStreamKind::Theora
                                 ? page.granule != kOggNoGranule && stream->FramesSinceKeyFrame(page.granule) == 0
                                 : OggPageHasSyncPoint(page) == OggPageContent::SyncPoint;
    return isSyncPoint ? Verdict::Match : Verdict::Pass;
}

// True when a sync packet has begun on a page already read and still lacks its end. It must be
// asked before any search, because `OggReadPageInfo` clears these buffers.
bool IsInsideSyncPacket(const OggDemuxContext& context, uint32_t serial) {
    const OggPacketBuffer* buffer = FindRow(context.unfinished, &OggPacketBuffer::serial, serial);
    return buffer && buffer->data.front() & kOgmSyncPointFlag;
}

// An unfinished packet does not go on at the new position.
bool MoveTo(OggDemuxContext& context, std::optional<uint64_t> target, uint64_t otherwise) {
    context.position = target.value_or(otherwise);
    context.unfinished.clear();
    return target.has_value();
}

}  // namespace

int OggReadPageInfo(OggDemuxContext& context, OggPageInfo& page) {
    context.unfinished.clear();
    const int pieces = OggReadPage(context, page);
    if (pieces != kOggFailed) OggReadPageBody(context, page);
    return pieces;
}

uint64_t OggGranuleToTime(const OggStreamInfo& stream, int64_t granule) {
    auto units = uint64_t(granule);
    if (stream.Kind() == OggStreamKind::Theora) {
        const uint64_t keyFrame = units >> stream.granuleShift;
        // With a shift of 6, granule 643 is key frame 10 plus 3 frames, so 12 frames precede it:
        // 4800000 ticks at 25 frames per second. The maximum keeps a key frame number of 0 from
        // wrapping around.
        units = std::max<uint64_t>(keyFrame, 1) - 1 + uint64_t(stream.FramesSinceKeyFrame(granule));
    }
    return MulDiv(units, uint64_t(stream.timeNumerator), uint64_t(stream.timeDenominator));
}

// At 25 frames per second, 4800000 ticks make 12 frames, and a shift of 6 turns them into 768. The
// low bits stay 0, as no frames have passed since the key frame.
uint64_t OggTimeToGranule(const OggStreamInfo* stream, uint64_t time) {
    if (!stream) return 0;
    return MulDiv(time, uint64_t(stream->timeDenominator), uint64_t(stream->timeNumerator)) << stream->granuleShift;
}

OggPageContent OggPageHasSyncPoint(const OggPageInfo& page) {
    OggPageContent content = OggPageContent::Data;
    const std::vector<Bytes> pieces = page.Pieces();
    // The first piece of a continued page is the rest of an earlier packet, so its first byte is
    // no type byte.
    for (size_t i = page.continued ? 1 : 0; i < pieces.size(); ++i) {
        const uint8_t first = LoadBe<uint8_t>(pieces[i]);
        // One sync point decides for the whole page, even after a header packet.
        if (first & kOgmSyncPointFlag) return OggPageContent::SyncPoint;
        if (IsOneOf(first, kOggHeaderPacketType, kOggCommentPacketType)) content = OggPageContent::Headers;
    }
    return content;
}

void OggSeekToTime(OggDemuxContext& context, uint64_t time) {
    if (context.input.Size()) MoveTo(context, PositionOfTime(context, time), 0);
}

bool OggSeekForwardToSyncPoint(OggDemuxContext& context, uint32_t serial) {
    if (!context.input.Size()) return false;
    if (IsInsideSyncPacket(context, serial)) return true;
    const auto found =
        SearchForward(context, [&](const OggPageInfo& page) { return JudgeSyncPoint(context, page, serial); });
    return MoveTo(context, found, context.position);
}

bool OggSeekBackToSyncPoint(OggDemuxContext& context, uint32_t serial) {
    if (!context.input.Size()) return false;
    const uint64_t start = context.position;
    const auto judge = [&](const OggPageInfo& page) { return JudgeSyncPoint(context, page, serial); };
    return MoveTo(context, SearchBack(context, start, UINT64_MAX, judge), start);
}

bool OggSeekToSyncPoint(OggDemuxContext& context, uint32_t serial, bool forward) {
    if (!context.input.Size()) return false;
    if (forward && IsInsideSyncPacket(context, serial)) return true;

    std::optional<uint64_t> ownTime;
    const auto judge = [&](const OggPageInfo& page) {
        const auto time = TimeOf(context, page);
        if (time && page.serial == serial) {
            // Going back, each window is still read forward, so the earliest time seen is kept;
            // going forward, the latest one.
            if (forward || !ownTime || *time < *ownTime) ownTime = time;
        } else if (time && ownTime && Distance(*time, *ownTime) > kMaxStreamDistance) {
            // With this stream at 42 s, a page of another stream at 53 s ends the search. Until
            // this stream has shown a time, there is nothing to compare with.
            return Verdict::GiveUp;
        }
        return JudgeSyncPoint(context, page, serial);
    };
    const uint64_t start = context.position;
    const auto found = forward ? SearchForward(context, judge) : SearchBack(context, start, UINT64_MAX, judge);
    return MoveTo(context, found, start);
}

}  // namespace KvMetaData

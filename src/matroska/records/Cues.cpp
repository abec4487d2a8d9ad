/*
 * Condenses each cue point to its time and first cluster position, then puts the list into the
 * order that MkvCues promises.
 */
#include "matroska/records/Cues.h"

#include <algorithm>

namespace KvMetaData::Matroska {
namespace {

bool ReadCuePoints(MkvCues& cues, EbmlReader& reader) {
    MkvCuePoint point;
    ChildWalk walk(cues, reader);
    for (EbmlElementHead child; walk.Next(child);) {
        // `point` is reused for every child, so a cue point without a time or positions would
        // otherwise inherit those of the one before.
        point.time.value = 0;
        point.positions.clear();
        if (!ReadChild(child, reader, cues.crc32, point)) return false;
        if (child.id != MkvCuePoint::kId) continue;

        MkvCue cue{.time = point.time.value, .clusterPosition = std::nullopt};
        if (!point.positions.empty()) cue.clusterPosition = point.positions.front().clusterPosition.value;
        cues.points.push_back(cue);
    }
    return true;
}

}  // namespace

bool MkvCues::Parse(EbmlReader& reader) {
    const bool parsed = ReadCuePoints(*this, reader);
    // Runs even after a failed read, so the points read until then are in order as well. The sort
    // must be stable and come before unique, which compares neighbours only: times 5, 3, 5 become
    // 3, 5, and the 5 that stays is the one read first.
    if (!std::ranges::is_sorted(points, {}, &MkvCue::time)) std::ranges::stable_sort(points, {}, &MkvCue::time);
    const auto sameTime = [](const MkvCue& a, const MkvCue& b) { return a.time == b.time; };
    points.erase(std::unique(points.begin(), points.end(), sameTime), points.end());
    return parsed;
}

}  // namespace KvMetaData::Matroska

/*
 * Describes a video track from several sources, the most telling first. The parameter sets in the
 * sample entry are read before the track's own width, height and sample tables, and the later
 * steps use Has to fill only what is still missing, so the order of the calls decides which source
 * wins. The frame rate falls back from the parameter sets to the samples inside the edit window,
 * and from there to the plain mean over the track's duration.
 */
#include "mp4tags/VideoTrack.h"

#include <cmath>
#include <numbers>

#include "base/Numbers.h"
#include "streams/video/H264Stream.h"
#include "streams/video/VideoProperties.h"

namespace KvMetaData {
namespace {

using Mp4::BoxId;
using Mp4::TrackGetBox;

void SetH264Properties(const Properties& stream, const Mp4::AvcConfig& config) {
    // Two bytes of length and one of NAL header stand before the first set's payload, which is
    // what the parser takes.
    constexpr size_t kLengthAndNalHeader = 3;
    const Bytes set = Slice(config.SequenceSets(), kLengthAndNalHeader);
    H264SpsInfo sps;
    if (set.empty() || !ParseH264Sps(set, sps)) return;

    SetPictureProperties(stream, sps.CroppedWidth(), sps.CroppedHeight(), {sps.sarWidth, sps.sarHeight});
    stream.Set(Property::BitDepth, sps.bitDepthLumaMinus8 + 8);
    // Without a fixed rate the tick says nothing about frames, and the sample tables have to
    // supply the rate.
    if (!sps.HasFixedFrameRate()) return;
    // Outside the rates of film and television, the tick is too often no field's duration.
    const double rate = sps.timeScale / (2.0 * sps.numUnitsInTick);
    // A frame lasts two ticks: a time scale of 60000 with 1001 units in a tick gives 60000 / 2002,
    // about 29.97. A rate outside the limits is left for the caller to find, though the fraction
    // is still passed on.
    if (rate > 23.9 && rate < 60.1) stream.Set(Property::FrameRate, rate);
    SetFrameRateFraction(stream, sps.timeScale, 2 * sps.numUnitsInTick);
}

void SetHevcProperties(const Properties& stream, const Mp4::HevcConfig& config) {
    for (const Mp4::HevcConfig::Array& array : config.arrays) {
        if (array.nalUnitType != kHevcNalSps) continue;
        for (const Mp4::HevcConfig::Unit& unit : array.units) {
            HevcSps sps;
            // A set that does not parse is passed over; the first that does settles everything,
            // and later ones are not read.
            if (!ParseHevcSpsUnit(unit.bytes, sps)) continue;
            uint32_t width = 0, height = 0;
            HevcPsGetCroppedSize(sps, width, height);
            SetHevcFormatProperties(stream, sps);
            SetPictureProperties(stream, width, height, {sps.vui.sarWidth, sps.vui.sarHeight});
            return;
        }
    }
}

void SetRotation(const Properties& stream, const Mp4::Matrix& matrix) {
    const double clockwise = -GetMatrixRotationDegrees(matrix);
    // The property runs clockwise from 0 to 360, so 90 degrees counter-clockwise is stored as 270.
    // Angles within 0.01 are rounding noise and store nothing.
    if (std::abs(clockwise) > 0.01) stream.Set(Property::Rotation, clockwise < 0 ? clockwise + 360 : clockwise);
}

void CompletePicture(const Properties& stream, const Mp4::TrackInfo& track, const Mp4::VisualFields& entry) {
    uint64_t width = track.width, height = track.height;
    if (!stream.Has(Property::Resolution) && width > 0 && height > 0) stream.SetResolution(width, height);

    // Unequal resolutions are the old way to say that the pixels are not square.
    if (const uint64_t coarser = std::min(entry.horizontalResolution, entry.verticalResolution); coarser != 0) {
        // The coarser axis has the larger pixels and keeps its count while the other shrinks. For
        // 720 x 240 at 72 by 36, the width becomes 36 * 720 / 72 = 360 and the height stays 240, a
        // ratio of 1.5. The minimum is not zero, so neither divisor is.
        width = coarser * width / entry.horizontalResolution;
        height = coarser * height / entry.verticalResolution;
    }
    if (!stream.Has(Property::AspectRatio) && height != 0)
        stream.Set(Property::AspectRatio, double(width) / double(height));
}

double MeanFrameRate(const Mp4::TrackInfo& track, uint32_t movieTimeScale) {
    if (track.timeScale == 0) return 0;
    // The delay counts in movie units and the duration in track units, so each is divided by its
    // own scale. 300 samples in 12 seconds, 2 of them delay, give 30.
    const double delay = movieTimeScale == 0 ? 0 : double(track.initialDelay) / movieTimeScale;
    const double seconds = double(track.duration) / track.timeScale - delay;
    return seconds > 0 ? track.sampleCount / seconds : 0;
}

// The samples whose presentation time lies in a window.
class SampleCensus {
public:
    // The extremes start crossed over, so a census without samples fails the test in Rate and
    // yields 0.
    SampleCensus(int64_t start, int64_t end) : m_start(start), m_end(end), m_smallest(end), m_largest(start) {}

    void Add(Mp4::TimeRun run) {
        // The window includes its start and excludes its end.
        if (run.first >= m_end || run.Last() < m_start) return;
        if (run.first < m_start) {
            // Counts the samples before the window, rounded up. With a start of 100 and samples at
            // 0, 30, 60 and so on, 99 / 30 + 1 = 4 are dropped and the run begins at 120. That may
            // step right over a short window, hence the second test against the end.
            const auto before = uint32_t((m_start - run.first - 1) / run.delta + 1);
            run = {run.first + int64_t(before) * run.delta, run.delta, run.count - before};
            if (run.first >= m_end) return;
        }
        // With an end of 200, the run from 120 keeps 79 / 30 + 1 = 3 samples: 120, 150 and 180.
        if (run.Last() >= m_end) run.count = uint32_t((m_end - run.first - 1) / run.delta + 1);
        m_count += run.count;
        m_smallest = std::min(m_smallest, run.first);
        m_largest = std::max(m_largest, run.Last());
    }

    double Rate(uint32_t timeScale) const {
        // Three samples span two intervals, so one is taken off: 120 to 180 at a scale of 600
        // gives 2 / 0.1 = 20.
        return m_smallest < m_largest ? double(m_count - 1) / (double(m_largest - m_smallest) / timeScale) : 0;
    }

private:
    int64_t m_start, m_end;
    int64_t m_smallest, m_largest;
    uint64_t m_count = 0;
};

}  // namespace

bool SetMp4VideoTrackProperties(const Properties& stream, const Mp4::TrackInfo& track, uint32_t movieTimeScale) {
    const Mp4::SampleEntry* entry = track.track ? TrackGetSampleEntry(*track.track) : nullptr;
    if (!entry) return false;

    if (entry->avcC) SetH264Properties(stream, *entry->avcC);
    if (entry->hvcC) SetHevcProperties(stream, *entry->hvcC);
    if (track.track->tkhd) SetRotation(stream, track.track->tkhd->matrix);
    CompletePicture(stream, track, entry->visual);
    if (!stream.Has(Property::FrameRate)) {
        double rate = ComputeTrackFrameRate(track, movieTimeScale);
        if (rate <= 0) rate = MeanFrameRate(track, movieTimeScale);
        if (rate > 0) stream.Set(Property::FrameRate, rate);
    }
    return true;
}

double ComputeTrackFrameRate(const Mp4::TrackInfo& track, uint32_t movieTimeScale) {
    // Start and length are each held to a quarter of the range, so their sum cannot overflow.
    constexpr int64_t kFarthest = INT64_MAX / 4;
    if (movieTimeScale == 0 || track.timeScale == 0 || !track.track || !track.track->tkhd) return 0;
    const Mp4::SampleTimeTable* times = TrackGetBox<BoxId::Stts>(*track.track);
    if (!times) return 0;

    const Mp4::EditList* edits = TrackGetBox<BoxId::Elst>(*track.track);
    const Mp4::Edit* edit = edits ? edits->FirstNonEmpty() : nullptr;
    // Without an edit that shows something, the track header's duration stands in, which also
    // counts in movie units.
    const Mp4::Edit window = edit ? *edit : Mp4::Edit{.segmentDuration = track.track->tkhd->duration};
    const int64_t start = std::clamp(window.mediaTime, -kFarthest, kFarthest);
    // The samples are timed in track units, so 5000 at a movie scale of 1000 becomes 450000 at
    // 90000.
    const uint64_t length = ScaleRoundingDown(window.segmentDuration, track.timeScale, movieTimeScale);

    SampleCensus census(start, start + int64_t(std::min<uint64_t>(length, kFarthest)));
    ForEachTimeRun(*times, TrackGetBox<BoxId::Ctts>(*track.track), [&](const Mp4::TimeRun& run) { census.Add(run); });
    return census.Rate(track.timeScale);
}

double GetMatrixRotationDegrees(const Mp4::Matrix& matrix) {
    const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    // Dividing by the lengths removes any scaling before the angle is taken. With a = 0, b = 1, c
    // = -1 and d = 0 the result is -90. A matrix that flattens an axis has no angle and gives 0.
    const double xScale = std::hypot(a, c), yScale = std::hypot(b, d);
    if (xScale == 0 || yScale == 0) return 0;
    return -std::atan2(b / yScale, a / xScale) * 180 / std::numbers::pi;
}

uint64_t ScaleRoundingDown(uint64_t value, uint64_t multiplier, uint64_t divisor) {
    return divisor == 0 ? 0 : Saturate<uint64_t>(double(value) * double(multiplier) / double(divisor));
}

}  // namespace KvMetaData

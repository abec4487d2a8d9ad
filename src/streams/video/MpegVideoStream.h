// The sequence header of a raw MPEG-1 or MPEG-2 video stream, and its duration from the time codes at both ends.
#pragma once

#include <optional>

#include "lib/Stream.h"
#include "streams/video/MpegVideoSequence.h"

namespace KvMetaData {

/// Looks at the 4096 bytes where the stream stands, or at all the rest when `thorough`.
bool ReadMpegVideoSequenceInfo(CStream& stream, MpegVideoSequenceInfo& info, bool thorough);

struct MpegVideoGopTimes {
    std::optional<uint64_t> time;  // of the last group of pictures seen
    uint64_t pictures = 0;         // behind its header, without the B pictures at the end
};

class MpegVideoDurationEstimator {
public:
    MpegVideoDurationEstimator(CStream& stream, double frameRate)
        : m_stream(stream), m_frameDuration(frameRate > 0 ? kMpegVideoTicksPerSecond / frameRate : 0) {}

    /// In seconds; 0 when there is no group of pictures near one of the ends.
    double EstimateMpegVideoDuration();
    uint64_t GetStreamSize();

    MpegVideoGopTimes ScanMpegVideoGopTimes(Bytes data, bool stopAtFirst) const;

private:
    std::optional<uint64_t> StartTime();
    std::optional<uint64_t> EndTime();
    uint64_t TimeOf(uint64_t pictures) const { return uint64_t(double(pictures) * m_frameDuration); }

    CStream& m_stream;
    double m_frameDuration;
    uint64_t m_streamSize = 0;
};

}  // namespace KvMetaData

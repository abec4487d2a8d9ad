// A program's time line: it starts at 0 with the first clock value and runs on without a gap when the clock jumps.
#pragma once

#include "streams/mpeg/Types.h"

namespace KvMetaData::Mpeg {

class MpegTimeBase {
public:
    /// Begins the line anew; until this is first called, time stamps pass unchanged. Without a clock the line
    /// follows the time stamps. `sectorBitRate` is that of a program stream, else 0.
    void Reset(bool hasClock, uint32_t sectorBitRate);

    /// Time stamps cannot be placed before the clock that is known to come has come.
    bool AwaitsClock() const { return m_hasClock && m_origin == kUnset; }
    void StopWaiting() { m_hasClock = false; }

    bool IsClockJump(uint64_t clock) const;
    bool IsTimeStampJump(uint64_t pts) const;
    /// The last value was a jump too.
    bool IsJumpPending() const { return m_jumpPending; }

    void AdvanceClock(uint64_t clock, uint64_t position);
    void AdvanceTimeStamp(uint64_t pts);

    /// What the clock reads at a later position, at the byte rate between its last two values.
    uint64_t Extrapolate(uint64_t position) const;

    /// The time of a time stamp; negative, as a signed number, before the start of the line.
    uint64_t Place(uint64_t pts);

private:
    void MoveTo(uint64_t value, bool isJump);
    uint64_t SectorTicks() const;

    bool m_needsInit = true;
    bool m_hasClock = false;
    bool m_jumpPending = false;
    uint32_t m_sectorBitRate = 0;
    uint64_t m_origin = kUnset;  // the first value since the last jump
    uint64_t m_offset = 0;       // the time of the origin
    uint64_t m_last = kUnset;
    uint64_t m_lastPosition = kUnset;
    uint64_t m_byteRate = 0;
};

}  // namespace KvMetaData::Mpeg

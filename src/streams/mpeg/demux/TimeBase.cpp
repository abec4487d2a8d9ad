#include "streams/mpeg/demux/TimeBase.h"

#include "streams/mpeg/syntax/PackHeader.h"

namespace KvMetaData::Mpeg {
namespace {

constexpr uint64_t kMaxClockStep = kSecond;
constexpr uint64_t kMaxTimeStampStep = 10 * kSecond;

}  // namespace

void MpegTimeBase::Reset(bool hasClock, uint32_t sectorBitRate) {
    *this = {};
    m_needsInit = false;
    m_hasClock = hasClock;
    m_sectorBitRate = sectorBitRate;
}

bool MpegTimeBase::IsClockJump(uint64_t clock) const {
    return m_last != kUnset && (clock < m_last || clock - m_last > kMaxClockStep);
}

bool MpegTimeBase::IsTimeStampJump(uint64_t pts) const {
    return !m_hasClock && m_last != kUnset && Distance(pts, m_last) > kMaxTimeStampStep;
}

void MpegTimeBase::AdvanceClock(uint64_t clock, uint64_t position) {
    const bool isJump = IsClockJump(clock);
    // On a disc each cell may restart the clock at 0, one sector after its last value.
    if (isJump && clock == 0 && Extrapolate(position) - m_last <= kMaxClockStep) m_offset += SectorTicks();

    const bool hasStep = m_lastPosition <= position && m_last < clock;
    m_byteRate = hasStep ? ByteRate(position - m_lastPosition, clock - m_last) : 0;
    m_lastPosition = position;
    m_hasClock = true;
    MoveTo(clock, isJump);
}

void MpegTimeBase::AdvanceTimeStamp(uint64_t pts) {
    if (!m_hasClock) MoveTo(pts, IsTimeStampJump(pts));
}

uint64_t MpegTimeBase::Extrapolate(uint64_t position) const {
    return m_lastPosition < position ? m_last + TicksAtRate(position - m_lastPosition, m_byteRate) : m_last;
}

uint64_t MpegTimeBase::Place(uint64_t pts) {
    if (m_needsInit) return pts;
    if (m_origin == kUnset) m_origin = pts;
    return pts - m_origin + m_offset;
}

void MpegTimeBase::MoveTo(uint64_t value, bool isJump) {
    if (isJump) m_offset += m_last - m_origin;
    if (isJump || m_origin == kUnset) m_origin = value;
    m_last = value;
    m_jumpPending = isJump;
}

uint64_t MpegTimeBase::SectorTicks() const {
    constexpr uint64_t kSectorSize = 2048;
    const uint64_t sectorsPerSecond = m_sectorBitRate / kBitsPerMuxRateUnit * (kBitsPerMuxRateUnit / 8) / kSectorSize;
    return sectorsPerSecond == 0 ? 0 : kSecond / sectorsPerSecond;
}

}  // namespace KvMetaData::Mpeg

// How far a walk over audio frames may go before the rest of the stream is estimated.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace KvMetaData {

/// Unlimited by default.
struct ScanBudget {
    using Clock = std::chrono::steady_clock;

    uint64_t frames = UINT64_MAX;
    uint64_t bytes = UINT64_MAX;
    std::optional<std::chrono::milliseconds> time;
    std::function<Clock::time_point()> now = Clock::now;
};

/// Watches one walk, from its own construction on.
class ScanMeter {
public:
    /// However slow the medium, this many frames are counted.
    static constexpr uint64_t kFewestFrames = 3;

    explicit ScanMeter(const ScanBudget& budget) : m_budget(budget), m_start(budget.now()) {}

    bool IsSpent(uint64_t frames, uint64_t bytes) const {
        return frames >= m_budget.frames || bytes >= m_budget.bytes ||
               (m_budget.time && frames >= kFewestFrames && m_budget.now() - m_start >= *m_budget.time);
    }

private:
    const ScanBudget& m_budget;
    ScanBudget::Clock::time_point m_start;
};

}  // namespace KvMetaData

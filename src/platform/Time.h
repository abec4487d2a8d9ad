// Time stamps from and to calendar time. Nothing here knows time zones.
#pragma once

#include <optional>
#include <string>

#include "KvMetaData/Types.h"

namespace KvMetaData {

inline constexpr int64_t kTicksPerSecond = 10'000'000;

struct CalendarTime {
    int year = 1601;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const CalendarTime&) const = default;
};

/// Nothing for a date or time that does not exist, or a year outside 1601 to 30827.
std::optional<FILETIME> SystemTimeToFileTime(const CalendarTime& time);
/// Nothing from 2^63 ticks on.
std::optional<CalendarTime> FileTimeToSystemTime(FILETIME time);
/// Moments before 1601 give 0.
FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds = 0);
FILETIME CurrentFileTime();

/// "2020-01-02 03:04:05"
std::u16string DateTimeText(const CalendarTime& time);

}  // namespace KvMetaData

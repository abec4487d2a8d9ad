#include "platform/Time.h"

#include <algorithm>
#include <chrono>

#include "base/Numbers.h"

namespace KvMetaData {
namespace {

namespace chrono = std::chrono;
using Ticks = chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;

constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
constexpr chrono::sys_days kFirstDay = chrono::year(kFirstYear) / 1 / 1;
constexpr int64_t kSecondsBeforeUnixEpoch = 11'644'473'600;

bool Within(int value, int first, int last) {
    return value >= first && value <= last;
}

}  // namespace

std::optional<FILETIME> SystemTimeToFileTime(const CalendarTime& time) {
    if (!Within(time.year, kFirstYear, kLastYear) || !Within(time.month, 1, 12) || !Within(time.day, 1, 31) ||
        !Within(time.hour, 0, 23) || !Within(time.minute, 0, 59) || !Within(time.second, 0, 59) ||
        !Within(time.millisecond, 0, 999)) {
        return std::nullopt;
    }
    const chrono::year_month_day date = chrono::year(time.year) / time.month / time.day;
    if (!date.ok()) return std::nullopt;
    const Ticks ticks = chrono::sys_days(date) - kFirstDay + chrono::hours(time.hour) + chrono::minutes(time.minute) +
                        chrono::seconds(time.second) + chrono::milliseconds(time.millisecond);
    return FILETIME::FromTicks(uint64_t(ticks.count()));
}

std::optional<CalendarTime> FileTimeToSystemTime(FILETIME time) {
    if (time.Ticks() > INT64_MAX) return std::nullopt;
    const Ticks ticks(time.Ticks());
    const auto days = chrono::floor<chrono::days>(ticks);
    const chrono::year_month_day date(kFirstDay + days);
    const chrono::hh_mm_ss clock(chrono::floor<chrono::milliseconds>(ticks - days));
    return CalendarTime{
        .year = int(date.year()),
        .month = int(unsigned(date.month())),
        .day = int(unsigned(date.day())),
        .hour = int(clock.hours().count()),
        .minute = int(clock.minutes().count()),
        .second = int(clock.seconds().count()),
        .millisecond = int(clock.subseconds().count()),
    };
}

FILETIME UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
    seconds = std::clamp(seconds, -kSecondsBeforeUnixEpoch, INT64_MAX / kTicksPerSecond);
    return FILETIME::FromTicks(uint64_t(seconds + kSecondsBeforeUnixEpoch) * kTicksPerSecond + nanoseconds / 100);
}

FILETIME CurrentFileTime() {
    const auto sinceEpoch = chrono::floor<Ticks>(chrono::system_clock::now().time_since_epoch());
    return FILETIME::FromTicks(uint64_t(sinceEpoch.count() + kSecondsBeforeUnixEpoch * kTicksPerSecond));
}

std::u16string DateTimeText(const CalendarTime& time) {
    return IntegerText(time.year, 4) + u'-' + IntegerText(time.month, 2) + u'-' + IntegerText(time.day, 2) + u' ' +
           IntegerText(time.hour, 2) + u':' + IntegerText(time.minute, 2) + u':' + IntegerText(time.second, 2);
}

}  // namespace KvMetaData

/*
 * Turns a time of week into the date, hour, minute and seconds of a RINEX epoch. The week comes
 * from the log clock when the log is dated; otherwise days are counted from a fixed first date,
 * with the shift kept between calls.
 */
#include "rinex/epoch_calendar.h"

#include <cmath>

namespace zev::rinex {

namespace {

constexpr double kHalfWeek = gps::kSecondsPerWeek / 2.0;
constexpr std::int64_t kMinutesPerDay = 1440;
// The date the first epoch gets when the log has no dates.
constexpr gps::Date kFallbackDate{2000, 1, 1};

// Rounds toward minus infinity: floorDiv(-1, 1440) is -1 where plain division gives 0, so a
// negative minute count falls on the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::optional<gps::Date> EpochCalendar::referenceDate() const {
    const auto reference = m_clock.reference();
    if (!reference) {
        return std::nullopt;
    }
    const auto day =
        static_cast<std::int64_t>(std::floor(reference->timeOfWeek / gps::kSecondsPerDay));
    return gps::dateOfGpsDay(reference->week, day);
}

EpochTime EpochCalendar::epochAt(double t) {
    std::int64_t minutes = static_cast<std::int64_t>(std::floor(t / 60.0));
    double seconds = t - 60.0 * static_cast<double>(minutes);
    // Example: t = 86399.95 gives 1439 minutes and 59.95 s. That is rounded up to minute 1440 with
    // 0 s, which is day 1 at 00:00.
    if (seconds >= 59.9) {
        ++minutes;
        seconds = 0.0;
    }
    const std::int64_t dayOfWeek = floorDiv(minutes, kMinutesPerDay);
    const std::int64_t minuteOfDay = minutes - dayOfWeek * kMinutesPerDay;

    EpochTime epoch;
    epoch.hour = static_cast<int>(minuteOfDay / 60);
    epoch.minute = static_cast<int>(minuteOfDay % 60);
    epoch.seconds = seconds;
    if (const auto week = m_clock.epochWeek(t)) {
        epoch.date = gps::dateOfGpsDay(*week, dayOfWeek);
    } else {
        // The first undated epoch fixes the shift so that its own day becomes 2000-01-01. After
        // that, a step back of more than half a week means the time of week wrapped into the next
        // week (shift plus 7), and a step forward of more than half a week means the previous
        // week.
        if (!m_fallbackDayShift) {
            m_fallbackDayShift =
                gps::daysFromCivil(kFallbackDate.year, kFallbackDate.month, kFallbackDate.day) -
                dayOfWeek;
        } else if (t - m_fallbackLastTime < -kHalfWeek) {
            *m_fallbackDayShift += 7;
        } else if (t - m_fallbackLastTime > kHalfWeek) {
            *m_fallbackDayShift -= 7;
        }
        m_fallbackLastTime = t;
        epoch.date = gps::civilFromDays(*m_fallbackDayShift + dayOfWeek);
    }
    return epoch;
}

}  // namespace zev::rinex

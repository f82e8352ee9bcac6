// Calendar dates of the log's epochs by the week rules of rawlog/log_clock.h. A log with neither
// position nor ephemeris blocks has no dates: its first epoch is dated 2000-01-01 and later
// epochs count their days from it, following the time of week across the week boundary.
#pragma once

#include <cstdint>
#include <optional>

#include "format/gps.h"
#include "rawlog/log_clock.h"

namespace zev::rinex {

// An epoch as the RINEX records write it: calendar date, hour, minute, seconds of the minute.
struct EpochTime {
    gps::Date date{2000, 1, 1};
    int hour = 0;
    int minute = 0;
    double seconds = 0.0;
};

class EpochCalendar {
  public:
    // `start`: the log's reference (rawlog::findReference), if it has one.
    explicit EpochCalendar(std::optional<rawlog::LogReference> start) : m_clock(start) {}

    void setPosition(rawlog::WeekTime position) { m_clock.setPosition(position); }

    // The epoch at time of week `t` (plausible). The seconds are those of the minute; from 59.9 s
    // on the epoch is written as the next whole minute, so the written time is within 0.1 s of t.
    EpochTime epochAt(double t);

    // The full week of a toe broadcast with `week10`, when the log is dated.
    std::optional<int> toeWeek(int week10, double toe) const {
        return m_clock.toeWeek(week10, toe);
    }
    // Where the dates come from; none when the log has none.
    std::optional<rawlog::DateSource> dateSource() const { return m_clock.source(); }
    // The date of the reference time, when one is known.
    std::optional<gps::Date> referenceDate() const;

  private:
    rawlog::LogClock m_clock;
    std::optional<std::int64_t> m_fallbackDayShift;
    double m_fallbackLastTime = 0.0;  // [s], time of week of the previous epoch
};

}  // namespace zev::rinex

// Calendar dates of the log's epochs. Measurement and ephemeris blocks carry only a time of week;
// the week comes from the position blocks: the most recent one, or before the first one the
// first one in the log. An epoch's week is the reference week moved by one when its time of week
// lies more than half a week from the reference time, so dates stay right across midnight and
// across the week boundary whatever the order of position and measurement blocks.
#pragma once

#include <cstdint>
#include <optional>

#include "format/gps.h"

namespace zev::rinex {

// An epoch as the RINEX records write it: calendar date, hour, minute, seconds of the minute.
struct EpochTime {
    gps::Date date{2000, 1, 1};
    int hour = 0;
    int minute = 0;
    double seconds = 0.0;
};

struct WeekTime {
    int week = 0;
    double timeOfWeek = 0.0;  // [s]
};

// Whether a time of week is usable for dating (finite and not absurdly far outside a week).
bool plausibleTimeOfWeek(double timeOfWeek);

class EpochCalendar {
  public:
    // `firstPosition`: the week and time of the first position block in the log, if any.
    explicit EpochCalendar(std::optional<WeekTime> firstPosition);

    void setPosition(WeekTime position) { m_reference = position; }

    // The epoch at time of week `t` (plausible). The seconds are those of the minute; from 59.9 s
    // on the epoch is written as the next whole minute, so the written time is within 0.1 s of t.
    EpochTime epochAt(double t);

    // The full week to resolve a 10-bit broadcast week against, when a position block is known.
    std::optional<int> referenceWeek() const;
    // The date of the reference position block, when one is known.
    std::optional<gps::Date> positionDate() const;

  private:
    std::optional<WeekTime> m_reference;
    // Without any position block in the log the first epoch is dated 2000-01-01 and later epochs
    // count their days from it, following the time of week across the week boundary.
    std::optional<std::int64_t> m_fallbackDayShift;
    double m_fallbackLastTime = 0.0;  // [s], time of week of the previous epoch
};

}  // namespace zev::rinex

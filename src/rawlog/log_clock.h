// The week rules that date a receiver log. Measurement and ephemeris blocks carry only a time of
// week; the full week comes from the log's reference time:
//  - the position blocks: the most recent one, or before the first one the first one in the log;
//  - without position blocks (a raw-only recording), the first ephemeris block's 10-bit week of
//    transmission, resolved against a minimum week (gnss/week.h), at the time of
//    the measurement block logged next to it; from there each dated epoch becomes the reference.
// An epoch's time of week takes the full week that puts it nearest the reference: the reference
// week moved by one when the time lies more than half a week from the reference time, so dates
// stay right across midnight and the week's end whatever the order of the blocks.
// An ephemeris's toe takes its week of transmission (the 10-bit week, resolved nearest the
// reference week), but a set broadcast within hours of its toe can straddle the week's end: a toe
// in the first day of the week logged in the last day of the week of transmission belongs to the
// next week (the set of Sunday 00:00 goes out on Saturday from 22:00 with the old week), and a toe
// in the last day logged in the first day to the week before.
#pragma once

#include <cstdint>
#include <optional>

#include "rawlog/blocks.h"

namespace zev::rawlog {

enum class DateSource { Positions, Ephemerides };

struct LogReference {
    WeekTime time;
    DateSource source = DateSource::Positions;
};

// The reference the log starts from; none when it holds neither a usable position block nor an
// ephemeris block (checksums as the scan requires). A position block's week is taken as stored;
// `minimumWeek` resolves the 10-bit week of the first ephemeris.
std::optional<LogReference> findReference(Bytes log, std::uint16_t minimumWeek);

class LogClock {
  public:
    explicit LogClock(std::optional<LogReference> start) : m_reference(start) {}

    bool dated() const { return m_reference.has_value(); }
    std::optional<DateSource> source() const;
    std::optional<WeekTime> reference() const;

    // A position block's time: the reference from here on.
    void setPosition(WeekTime position);

    // The full week that puts `timeOfWeek` nearest the reference; none without one.
    std::optional<int> weekOf(double timeOfWeek) const;

    // The full week of a toe broadcast with the 10-bit week `week10` and logged at the reference
    // time; none without a reference.
    std::optional<int> toeWeek(int week10, double toe) const;

    // An epoch's full week (weekOf); without position blocks the epoch becomes the reference.
    std::optional<int> epochWeek(double timeOfWeek);

  private:
    std::optional<LogReference> m_reference;
};

}  // namespace zev::rawlog

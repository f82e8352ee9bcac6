/*
 * Dates a receiver log. findReference scans every block whose check word holds and returns the
 * time of the first position block that decodes. Failing that, it takes the first decodable
 * ephemeris: its 10-bit week is resolved against the minimum week, and its time is the first epoch
 * logged after it, else the last one before it, else its toe. LogClock holds that reference and
 * derives full weeks from it. epochWeek moves the reference forward only when it came from
 * ephemerides, so epochs must be passed in log order.
 */
#include "rawlog/log_clock.h"

#include "format/gps.h"
#include "gnss/week.h"

namespace zev::rawlog {

namespace {

// Threshold for nearestWeek; a time further than this from the reference belongs to the
// neighbouring week.
constexpr double kHalfWeek = gps::kSecondsPerWeek / 2.0;

struct FirstEphemeris {
    int week10 = 0;
    double toe = 0.0;
    std::optional<double> measurementBefore;  // the last epoch logged before it
    std::optional<double> measurementAfter;   // the first epoch logged after it
};

// `week` moved by one when `timeOfWeek` lies more than half a week from `reference`.
int nearestWeek(int week, double timeOfWeek, double reference) {
    // Example: reference 604000 s, timeOfWeek 100 s gives offset -603900, below -302400, so the
    // week goes up by one.
    const double offset = timeOfWeek - reference;
    if (offset < -kHalfWeek) {
        return week + 1;
    }
    return offset > kHalfWeek ? week - 1 : week;
}

}  // namespace

std::optional<LogReference> findReference(Bytes log, std::uint16_t minimumWeek) {
    BlockScanner scanner(log);
    std::optional<double> lastMeasurement;
    std::optional<FirstEphemeris> ephemeris;
    while (const auto frame = scanner.next()) {
        // Every id is checked here, unlike accepted(), which lets ids without a checksum
        // requirement through.
        if (!frame->checksumOk()) {
            continue;
        }
        switch (static_cast<log::BlockId>(frame->id)) {
            case log::BlockId::Position:
                if (const auto time = positionTime(frame->block)) {
                    return LogReference{*time, DateSource::Positions};
                }
                break;
            case log::BlockId::Ephemeris:
                // Only the first ephemeris that decodes is kept; later ones are ignored.
                if (const auto block = decodeEphemeris(frame->block); block && !ephemeris) {
                    ephemeris = FirstEphemeris{.week10 = block->ephemeris.week10,
                                               .toe = block->ephemeris.toe,
                                               .measurementBefore = lastMeasurement,
                                               .measurementAfter = std::nullopt};
                }
                break;
            case log::BlockId::Measurements:
                if (const auto epoch = decodeMeasurements(frame->block)) {
                    // Set once, by the first decodable epoch behind the kept ephemeris.
                    if (ephemeris && !ephemeris->measurementAfter) {
                        ephemeris->measurementAfter = epoch->receiveTime;
                    }
                    lastMeasurement = epoch->receiveTime;
                }
                break;
            default:
                break;
        }
    }
    if (!ephemeris) {
        return std::nullopt;
    }
    // None when the 10-bit week cannot be resolved, even though an ephemeris was found.
    const auto week = gnss::ResolveWeekFrom(minimumWeek, static_cast<unsigned>(ephemeris->week10));
    if (!week) {
        return std::nullopt;
    }
    const double time =
        ephemeris->measurementAfter.value_or(ephemeris->measurementBefore.value_or(ephemeris->toe));
    return LogReference{{*week, time}, DateSource::Ephemerides};
}

std::optional<DateSource> LogClock::source() const {
    if (!m_reference) {
        return std::nullopt;
    }
    return m_reference->source;
}

std::optional<WeekTime> LogClock::reference() const {
    if (!m_reference) {
        return std::nullopt;
    }
    return m_reference->time;
}

void LogClock::setPosition(WeekTime position) {
    m_reference = LogReference{position, DateSource::Positions};
}

std::optional<int> LogClock::weekOf(double timeOfWeek) const {
    if (!m_reference) {
        return std::nullopt;
    }
    return nearestWeek(m_reference->time.week, timeOfWeek, m_reference->time.timeOfWeek);
}

std::optional<int> LogClock::toeWeek(int week10, double toe) const {
    if (!m_reference) {
        return std::nullopt;
    }
    const WeekTime& logged = m_reference->time;
    const int transmission = gps::nearestFullWeek(week10, logged.week);
    // The logging time counted from the start of the week of transmission.
    const double loggedInWeek =
        (logged.week - transmission) * double{gps::kSecondsPerWeek} + logged.timeOfWeek;
    // Example: toe 3600 s logged 600000 s into the week of transmission belongs to the following
    // week.
    if (toe < gps::kSecondsPerDay && loggedInWeek > gps::kSecondsPerWeek - gps::kSecondsPerDay) {
        return transmission + 1;
    }
    if (toe > gps::kSecondsPerWeek - gps::kSecondsPerDay && loggedInWeek < gps::kSecondsPerDay) {
        return transmission - 1;
    }
    return transmission;
}

std::optional<int> LogClock::epochWeek(double timeOfWeek) {
    const auto week = weekOf(timeOfWeek);
    // A reference taken from a position block stays put here; only setPosition replaces it.
    if (week && m_reference->source == DateSource::Ephemerides) {
        m_reference->time = {*week, timeOfWeek};
    }
    return week;
}

}  // namespace zev::rawlog

/*
 * Decodes a receiver log into Observations in a single pass over its framed blocks. A LogClock,
 * built from a reference the whole log is searched for, dates measurement epochs, and each
 * accepted position fix updates it. A CarrierTracker turns each satellite's raw carrier into a
 * continuous phase across epochs. Events are held undated until the next measurement epoch gives
 * them its time; any left at the end take the last epoch's time. The result is withheld when no
 * accepted block is one for which needsChecksum holds.
 */
#include "qc/log_input.h"

#include <cmath>

#include "format/gps.h"
#include "format/log_format.h"
#include "gnss/week.h"
#include "rawlog/blocks.h"
#include "rawlog/framer.h"
#include "rawlog/log_clock.h"

namespace zev::qc {

namespace {

// Puts week and time of week on one continuous axis, e.g. week 2 at 10 s gives two weeks' worth of
// seconds plus 10.
double gpsSeconds(int week, double timeOfWeek) {
    return week * static_cast<double>(gps::kSecondsPerWeek) + timeOfWeek;
}

}  // namespace

std::optional<Observations> readLog(std::span<const std::uint8_t> log, int currentGpsWeek) {
    Observations session;
    // The reference is searched for in the whole log before scanning, so epochs before the first
    // position block can still be dated; dated() is read here, before any setPosition call.
    rawlog::LogClock clock(rawlog::findReference(log, gnss::DerivedMinimumWeek(currentGpsWeek)));
    session.dated = clock.dated();
    rawlog::CarrierTracker carrier;
    rawlog::BlockScanner scanner(log);
    // Events are written just before the blocks of the epoch they belong to.
    std::size_t undatedEvents = 0;
    bool recognised = false;  // a block only a receiver log holds
    while (const auto frame = scanner.next()) {
        const auto id = static_cast<log::BlockId>(frame->id);
        // Receivers write the identification's check word as zero or as the byte sum.
        const bool taken = id == log::BlockId::Identification
                               ? rawlog::passesConverterChecks(frame->block)
                               : rawlog::accepted(*frame);
        // A failed block is skipped and the scan goes on, so one damaged block loses only itself.
        if (!taken) {
            continue;
        }
        // Only blocks that passed their check count, so random bytes that happen to frame as
        // blocks do not make a log.
        recognised = recognised || rawlog::needsChecksum(frame->id);
        switch (id) {
            case log::BlockId::Identification:
                // The first identification with a positive interval wins; later ones never
                // overwrite it.
                if (const auto identification = rawlog::decodeIdentification(frame->block);
                    identification && identification->intervalSeconds > 0 &&
                    !session.loggedInterval) {
                    session.loggedInterval = identification->intervalSeconds;
                }
                break;
            case log::BlockId::Position: {
                const auto fix = rawlog::positionFix(frame->block);
                const auto decoded = rawlog::decodePosition(frame->block);
                // Both decoders must succeed; a block only one of them reads neither adds a fix
                // nor moves the clock.
                if (!fix || !decoded) {
                    break;
                }
                // Updated before later measurement blocks are decoded, so epochs after this fix
                // take their week from it.
                clock.setPosition(fix->time);
                session.fixes.push_back({.time = gpsSeconds(fix->time.week, fix->time.timeOfWeek),
                                         .position = {fix->x, fix->y, fix->z},
                                         .solutionMode = decoded->solutionMode});
                break;
            }
            case log::BlockId::Ephemeris:
                if (const auto block = rawlog::decodeEphemeris(frame->block)) {
                    session.ephemerides.push_back({block->prn, block->ephemeris});
                }
                break;
            case log::BlockId::Measurements:
                if (const auto decoded = rawlog::decodeMeasurements(frame->block)) {
                    // Week 0 when the clock has no week, so times count from week 0 as `dated`
                    // false says.
                    const int week = clock.epochWeek(decoded->receiveTime).value_or(0);
                    Epoch epoch{.time = gpsSeconds(week, decoded->receiveTime), .satellites = {}};
                    for (const rawlog::SatelliteMeasurement& s : decoded->satellites) {
                        // The tracker keeps state per PRN between calls, so satellites must reach
                        // it in log order for the wrap undoing to hold.
                        epoch.satellites.push_back({.prn = s.prn,
                                                    .pseudorange = s.pseudorange,
                                                    .carrier = carrier.phase(s.prn, s.rawCarrier)});
                    }
                    // Every event pushed since the previous epoch belongs to this one.
                    for (; undatedEvents < session.events.size(); ++undatedEvents) {
                        session.events[undatedEvents].time = epoch.time;
                    }
                    session.epochs.push_back(std::move(epoch));
                }
                break;
            case log::BlockId::Event:
                if (const auto event = rawlog::decodeEvent(frame->block)) {
                    // NaN only until the next epoch, or the end of the scan, sets the time.
                    session.events.push_back({.time = NAN,
                                              .code = event->code,
                                              .featureNumber = event->featureNumber,
                                              .name = event->name});
                }
                break;
            default:
                break;
        }
    }
    if (!recognised) {
        return std::nullopt;
    }
    // Events behind the last epoch take its time.
    for (; undatedEvents < session.events.size(); ++undatedEvents) {
        // With no epochs at all the events get time 0.
        session.events[undatedEvents].time =
            session.epochs.empty() ? 0.0 : session.epochs.back().time;
    }
    return session;
}

}  // namespace zev::qc

#include "qc/log_input.h"

#include <cmath>

#include "format/gps.h"
#include "format/log_format.h"
#include "gnss/week.h"
#include "rawlog/blocks.h"
#include "rawlog/log_clock.h"

namespace zev::qc {

namespace {

double gpsSeconds(int week, double timeOfWeek) {
    return week * static_cast<double>(gps::kSecondsPerWeek) + timeOfWeek;
}

}  // namespace

Observations readLog(std::span<const std::uint8_t> log, int currentGpsWeek) {
    Observations session;
    rawlog::LogClock clock(rawlog::findReference(log, gnss::DerivedMinimumWeek(currentGpsWeek)));
    session.dated = clock.dated();
    rawlog::CarrierTracker carrier;
    rawlog::BlockScanner scanner(log);
    std::optional<double> lastEpoch;
    while (const auto frame = scanner.next()) {
        if (!rawlog::accepted(*frame)) {
            continue;
        }
        switch (static_cast<log::BlockId>(frame->id)) {
            case log::BlockId::Identification:
                if (const auto id = rawlog::decodeIdentification(frame->block);
                    id && id->intervalSeconds > 0 && !session.loggedInterval) {
                    session.loggedInterval = id->intervalSeconds;
                }
                break;
            case log::BlockId::Position: {
                const auto fix = rawlog::positionFix(frame->block);
                const auto decoded = rawlog::decodePosition(frame->block);
                if (!fix || !decoded) {
                    break;
                }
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
                    const int week = clock.epochWeek(decoded->receiveTime).value_or(0);
                    Epoch epoch{.time = gpsSeconds(week, decoded->receiveTime), .satellites = {}};
                    for (const rawlog::SatelliteMeasurement& s : decoded->satellites) {
                        epoch.satellites.push_back({.prn = s.prn,
                                                    .pseudorange = s.pseudorange,
                                                    .carrier = carrier.phase(s.prn, s.rawCarrier)});
                    }
                    lastEpoch = epoch.time;
                    session.epochs.push_back(std::move(epoch));
                }
                break;
            case log::BlockId::Event:
                if (const auto event = rawlog::decodeEvent(frame->block)) {
                    session.events.push_back({.time = lastEpoch.value_or(NAN),
                                              .code = event->code,
                                              .featureNumber = event->featureNumber,
                                              .name = event->name});
                }
                break;
            default:
                break;
        }
    }
    // Events ahead of the first epoch take its time.
    for (EventRecord& event : session.events) {
        if (std::isnan(event.time)) {
            event.time = session.epochs.empty() ? 0.0 : session.epochs.front().time;
        }
    }
    return session;
}

}  // namespace zev::qc

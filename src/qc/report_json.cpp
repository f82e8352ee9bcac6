/*
 * Builds the report as an nlohmann::json tree for other programs to read. Each section has its own
 * helper: session, each satellite, and positions. jsonReport calls them and adds the per-epoch
 * columns, slips, clock jumps, ephemerides, thresholds, notes and verdict. Every instant goes
 * through timeJson, so it appears both as GPS seconds and as the text from gpsTimeText. An empty
 * std::optional always becomes JSON null, never a made-up value.
 */
#include "qc/report_json.h"

#include "format/gps.h"
#include "qc/report_text.h"

namespace zev::qc {

namespace {

using nlohmann::json;

// Radians in one degree; dividing a radian value by it gives degrees, e.g. pi/2 divided by kDegree
// is 90.
constexpr double kDegree = gps::kPi / 180.0;

// Null when the optional is empty, otherwise the held value converted by json's own constructor; T
// must be convertible to json.
template <typename T>
json optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// Both forms of one instant: the raw GPS seconds for arithmetic and the text for readers.
json timeJson(double t) {
    return {{"gps", t}, {"text", gpsTimeText(t)}};
}

json sessionJson(const SessionFigures& s) {
    json gaps = json::array();
    for (const Gap& gap : s.gaps) {
        gaps.push_back({{"start", timeJson(gap.start)}, {"length", gap.length}});
    }
    json events = json::array();
    for (const EventRecord& e : s.events) {
        events.push_back({{"time", timeJson(e.time)},
                          {"code", e.code},
                          {"feature", e.featureNumber},
                          {"name", e.name}});
    }
    // Start and end are null when the session has no epochs.
    return {{"start", s.start ? timeJson(*s.start) : json(nullptr)},
            {"end", s.end ? timeJson(*s.end) : json(nullptr)},
            {"duration", s.duration},
            {"interval", s.interval},
            {"epochsExpected", s.expectedEpochs},
            {"epochsPresent", s.presentEpochs},
            {"gaps", gaps},
            {"events", events},
            {"features",
             {{"points", s.features.points},
              {"lines", s.features.lines},
              {"areas", s.features.areas},
              {"sites", s.features.sites},
              {"vertices", s.features.vertices}}},
            {"dated", s.dated}};
}

// Arcs stay an array of objects, while the track and code-minus-carrier series become columns that
// are index-aligned within each group.
json satelliteJson(const SatelliteFigures& sat) {
    json arcs = json::array();
    for (const Arc& arc : sat.arcs) {
        arcs.push_back({{"start", timeJson(arc.start)},
                        {"end", timeJson(arc.end)},
                        {"epochs", arc.epochs},
                        {"cmcRms", optional(arc.cmcRms)}});
    }
    // Series as columns: one array per quantity, the same length.
    json gps = json::array(), elevation = json::array(), azimuth = json::array();
    // Entry i of gps, elevation and azimuth all come from the same track point, so the three
    // arrays always have equal length.
    for (const TrackPoint& p : sat.track) {
        gps.push_back(p.time);
        elevation.push_back(p.elevation);
        azimuth.push_back(p.azimuth);
    }
    json cmcTime = json::array(), cmcValue = json::array();
    for (const SeriesPoint& p : sat.cmc) {
        cmcTime.push_back(p.time);
        cmcValue.push_back(p.value);
    }
    return {{"prn", sat.prn},
            {"epochs", sat.epochs},
            {"arcs", arcs},
            {"maxElevation", optional(sat.maxElevation)},
            {"track", {{"gps", gps}, {"elevation", elevation}, {"azimuth", azimuth}}},
            {"codeMinusCarrier", {{"gps", cmcTime}, {"metres", cmcValue}}}};
}

json positionsJson(const PositionFigures& p) {
    json modes = json::object();
    // JSON object keys must be strings, so mode 4 becomes the key "4"; nlohmann::json orders keys
    // as strings, so "10" sorts before "2".
    for (const auto& [mode, count] : p.fixesByMode) {
        modes[std::to_string(mode)] = count;
    }
    json out{{"fixesByMode", modes}, {"usableFixes", p.usableFixes}, {"static", p.isStatic}};
    // Indices 0, 1 and 2 of stdDevEnu are written as east, north and up.
    out["stdDev"] = p.stdDevEnu ? json{{"east", (*p.stdDevEnu)[0]},
                                       {"north", (*p.stdDevEnu)[1]},
                                       {"up", (*p.stdDevEnu)[2]}}
                                : json(nullptr);
    // The mean is written only when both the ECEF mean and its geodetic form exist; otherwise the
    // whole object is null. The geodetic angles are converted to degrees.
    out["mean"] = p.mean && p.meanGeodetic
                      ? json{{"ecef", *p.mean},
                             {"latitude", p.meanGeodetic->latitude / kDegree},
                             {"longitude", p.meanGeodetic->longitude / kDegree},
                             {"height", p.meanGeodetic->height}}
                      : json(nullptr);
    return out;
}

}  // namespace

json jsonReport(const Report& report) {
    json satellites = json::array();
    for (const SatelliteFigures& sat : report.satellites) {
        satellites.push_back(satelliteJson(sat));
    }
    // One column per quantity, each with one entry per epoch.
    json epochs{{"gps", json::array()},  {"tracked", json::array()}, {"aboveMask", json::array()},
                {"gdop", json::array()}, {"pdop", json::array()},    {"hdop", json::array()},
                {"vdop", json::array()}};
    for (const EpochFigures& e : report.epochs) {
        epochs["gps"].push_back(e.time);
        epochs["tracked"].push_back(e.tracked);
        // A missing aboveMask or DOP is pushed as null instead of being skipped, so index i still
        // means the same epoch in every column.
        epochs["aboveMask"].push_back(optional(e.aboveMask));
        epochs["gdop"].push_back(e.dop ? json(e.dop->gdop) : json(nullptr));
        epochs["pdop"].push_back(e.dop ? json(e.dop->pdop) : json(nullptr));
        epochs["hdop"].push_back(e.dop ? json(e.dop->hdop) : json(nullptr));
        epochs["vdop"].push_back(e.dop ? json(e.dop->vdop) : json(nullptr));
    }
    json slips = json::array();
    for (const Slip& slip : report.slips) {
        slips.push_back({{"time", timeJson(slip.time)},
                         {"prn", slip.prn},
                         {"cycles", slip.cycles},
                         {"test", slip.test}});
    }
    json jumps = json::array();
    for (const ClockJump& jump : report.clockJumps) {
        jumps.push_back({{"time", timeJson(jump.time)},
                         {"milliseconds", jump.milliseconds},
                         {"satellites", jump.satellites}});
    }
    json ephemerides = json::array();
    for (const EphemerisFigures& e : report.ephemerides) {
        ephemerides.push_back({{"prn", e.prn},
                               {"sets", e.sets},
                               {"unhealthySets", e.unhealthySets},
                               {"maxAge", optional(e.maxAge)},
                               {"meanAge", optional(e.meanAge)}});
    }
    // maskDeg is written under the key "mask"; the other thresholds keep their field names.
    const Thresholds& th = report.thresholds;
    return {{"session", sessionJson(report.session)},
            {"satellites", satellites},
            {"epochs", epochs},
            {"slips", slips},
            {"clockJumps", jumps},
            {"ephemerides", ephemerides},
            {"withoutEphemeris", report.withoutEphemeris},
            {"positions", positionsJson(report.positions)},
            {"elevations", report.elevations},
            {"receiverPosition", optional(report.receiverPosition)},
            {"thresholds",
             {{"minDuration", th.minDuration},
              {"maxGap", th.maxGap},
              {"maxPdop", th.maxPdop},
              {"minSatellites", th.minSatellites},
              {"mask", th.maskDeg}}},
            {"notes", report.notes},
            {"verdict", {{"good", report.verdict.good}, {"reasons", report.verdict.reasons}}}};
}

}  // namespace zev::qc

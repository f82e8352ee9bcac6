#include "qc/report_json.h"

#include "format/gps.h"
#include "qc/report_text.h"

namespace zev::qc {

namespace {

using nlohmann::json;

constexpr double kDegree = gps::kPi / 180.0;

template <typename T>
json optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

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

json satelliteJson(const SatelliteFigures& sat) {
    json arcs = json::array();
    for (const Arc& arc : sat.arcs) {
        arcs.push_back({{"start", timeJson(arc.start)},
                        {"end", timeJson(arc.end)},
                        {"epochs", arc.epochs},
                        {"cmcRms", optional(arc.cmcRms)}});
    }
    json track = json::array();
    for (const TrackPoint& p : sat.track) {
        track.push_back({p.time, p.elevation, p.azimuth});
    }
    json cmc = json::array();
    for (const SeriesPoint& p : sat.cmc) {
        cmc.push_back({p.time, p.value});
    }
    return {{"prn", sat.prn},
            {"epochs", sat.epochs},
            {"arcs", arcs},
            {"maxElevation", optional(sat.maxElevation)},
            {"track", {{"columns", {"gps", "elevation", "azimuth"}}, {"rows", track}}},
            {"codeMinusCarrier", {{"columns", {"gps", "metres"}}, {"rows", cmc}}}};
}

json dopJson(const std::optional<gnss::Dop>& dop) {
    if (!dop) {
        return nullptr;
    }
    return {{"gdop", dop->gdop}, {"pdop", dop->pdop}, {"hdop", dop->hdop}, {"vdop", dop->vdop}};
}

json positionsJson(const PositionFigures& p) {
    json modes = json::object();
    for (const auto& [mode, count] : p.fixesByMode) {
        modes[std::to_string(mode)] = count;
    }
    json out{{"fixesByMode", modes}, {"usableFixes", p.usableFixes}, {"static", p.isStatic}};
    out["stdDev"] = p.stdDevEnu ? json{{"east", (*p.stdDevEnu)[0]},
                                       {"north", (*p.stdDevEnu)[1]},
                                       {"up", (*p.stdDevEnu)[2]}}
                                : json(nullptr);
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
    json epochs = json::array();
    for (const EpochFigures& e : report.epochs) {
        epochs.push_back({{"gps", e.time},
                          {"tracked", e.tracked},
                          {"aboveMask", optional(e.aboveMask)},
                          {"dop", dopJson(e.dop)}});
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

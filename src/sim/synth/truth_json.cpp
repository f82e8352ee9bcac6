/*
 * Streams the truth of a synthesized log as one JSON object, written in three stages. The
 * constructor writes the options and the model description, then opens the epochs array. epoch
 * appends one object per epoch as the log is made, and finish closes the array and adds the
 * ephemerides, the injected faults and the counts. The opening and closing parts are built as
 * nlohmann::json values and dumped. Epochs are formatted by hand with fmt, so each sits on its own
 * line with fixed precision. The output is complete JSON only once finish has run after the
 * constructor.
 */
#include "sim/synth/truth_json.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace zev::sim {
namespace {

using nlohmann::json;

// Flattens the options into one object; events and attributes become arrays in scenario order,
// empty when the scenario has none.
json optionsJson(const LogOptions& o) {
    const Identification& id = o.identification;
    json events = json::array();
    for (const LogEvent& e : o.scenario.events) {
        events.push_back({{"at", e.at},
                          {"code", e.code},
                          {"feature", e.feature},
                          {"antennaHeightMm", e.antennaHeight},
                          {"name", e.name}});
    }
    json attributes = json::array();
    for (const LogAttribute& a : o.scenario.attributes) {
        attributes.push_back(
            {{"at", a.at}, {"code", a.code}, {"name", a.name}, {"value", a.value}});
    }
    // startSecond is split by integer division; for example 45296 gives 45296 / 3600 = 12, 45296 /
    // 60 % 60 = 754 % 60 = 34 and 45296 % 60 = 56, so "12:34:56". Any check word other than Zero
    // is written as "sum".
    return {
        {"duration", o.duration},
        {"interval", o.interval},
        {"startDate",
         fmt::format("{:04}-{:02}-{:02}", o.startDate.year, o.startDate.month, o.startDate.day)},
        {"startTime", fmt::format("{:02}:{:02}:{:02}", o.startSecond / 3600,
                                  o.startSecond / 60 % 60, o.startSecond % 60)},
        {"timeSystem", "GPS"},
        {"motion", motionName(o.motion)},
        {"speed", o.speed},
        {"latitude", o.latitude},
        {"longitude", o.longitude},
        {"height", o.height},
        {"seed", o.seed},
        {"satellites", o.satelliteCount},
        {"maxSatellites", o.maxSatellites},
        {"elevationMask", o.elevationMask},
        {"pseudorangeNoise", o.pseudorangeNoise},
        {"rawOnly", o.rawOnly},
        {"identificationCheck", o.identificationCheck == log::CheckWord::Zero ? "zero" : "sum"},
        {"serialNumber", id.serialNumber},
        {"antennaType", id.antennaType},
        {"antennaHeightMm", id.antennaHeight},
        {"fileId", id.fileId},
        {"project", id.project},
        {"operator", id.operatorName},
        {"events", events},
        {"attributes", attributes},
        {"faults",
         {{"noiseProbability", o.faults.noiseProbability},
          {"corruptFraction", o.faults.corruptFraction},
          {"truncateLast", o.faults.truncateLast}}},
    };
}

// Pairs the truth's PRN and full week with the ephemeris fields by name, week10 included, so they
// can be compared with what a decoder recovers.
json ephemerisJson(const EphemerisTruth& t) {
    const nav::Ephemeris& e = t.ephemeris;
    return {{"prn", t.prn},       {"week", t.week},     {"week10", e.week10},
            {"iode", e.iode},     {"iodc", e.iodc},     {"uraIndex", e.uraIndex},
            {"health", e.health}, {"toe", e.toe},       {"toc", e.toc},
            {"af0", e.af0},       {"af1", e.af1},       {"af2", e.af2},
            {"tgd", e.tgd},       {"sqrtA", e.sqrtA},   {"e", e.e},
            {"i0", e.i0},         {"omega0", e.omega0}, {"omega", e.omega},
            {"m0", e.m0},         {"deltaN", e.deltaN}, {"omegaDot", e.omegaDot},
            {"idot", e.idot},     {"cuc", e.cuc},       {"cus", e.cus},
            {"crc", e.crc},       {"crs", e.crs},       {"cic", e.cic},
            {"cis", e.cis}};
}

}  // namespace

// m_withFix follows rawOnly: a raw-only log has no position blocks, so its epochs carry no fix
// object.
TruthJsonWriter::TruthJsonWriter(std::ostream& out, const LogOptions& options)
    : m_out(out), m_withFix(!options.rawOnly) {
    // Fixed text describing how the measurements were simulated; it does not depend on the
    // options.
    const json model = {
        {"troposphere", false},
        {"ionosphere", false},
        {"pseudorange",
         "geometric range (light time, Earth rotation) + c (receiver clock - "
         "satellite clock incl. relativistic term - TGD) + noise, from the satellite's "
         "continuous orbit and clock, which the broadcast ephemerides describe quantised"},
        {"carrier", "noise-free pseudorange / L1 wavelength + integer ambiguity per pass"},
        {"multipath",
         "code: per pass a first-order Gauss-Markov process (correlation time 100 s), one sigma "
         "the faults' multipath at 10 deg elevation times exp(-(elevation - 10 deg) / 15 deg); "
         "carrier: 1 % of it, at most a quarter cycle"},
        {"clockJump",
         "the receiver clock, kept ahead of GPS time, steps by whole milliseconds: the time tag, "
         "every pseudorange (by ms 1e-3 c) and every carrier (by ms 1575420 cycles) with it"},
    };
    // The epochs array is left open here; epoch appends to it and finish closes it, so nothing
    // else may be written to out in between.
    m_out << "{\n\"options\": " << optionsJson(options).dump() << ",\n\"model\": " << model.dump()
          << ",\n\"epochs\": [";
}

void TruthJsonWriter::epoch(const EpochTruth& t) {
    // One pass builds both the PRN list and the satellite objects. An empty PRN string marks the
    // first satellite, so both lists get the same separator.
    std::string prns, satellites;
    for (const SatelliteTruth& s : t.satellites) {
        const char* separator = prns.empty() ? "" : ",";
        prns += fmt::format("{}{}", separator, s.prn);
        // Doubled braces are literal braces to fmt; angles get nine decimals.
        satellites += fmt::format(R"({}{{"prn":{},"elevation":{:.9f},"azimuth":{:.9f}}})",
                                  separator, s.prn, s.elevation, s.azimuth);
    }
    // A missing DOP is written as null rather than left out, so every epoch has the key.
    const std::string dop =
        t.dop ? fmt::format(R"({{"gdop":{:.6f},"pdop":{:.6f},"hdop":{:.6f},"vdop":{:.6f}}})",
                            t.dop->gdop, t.dop->pdop, t.dop->hdop, t.dop->vdop)
              : "null";
    // The receiver's own solution as its block 21 holds it, to the micrometre.
    const std::string fix =
        m_withFix ? fmt::format(",\"fix\":{{\"x\":{:.6f},\"y\":{:.6f},\"z\":{:.6f},\"mode\":{}}}",
                                t.fix.position[0], t.fix.position[1], t.fix.position[2],
                                t.fix.solutionMode)
                  : std::string();
    // The comma goes before every epoch but the first, so epochs can stream without knowing which
    // is last. Receive time gets 12 decimals, clock bias 12 digits in exponent form, and position
    // four decimals.
    m_out << fmt::format(
        "{}\n{{\"week\":{},\"tow\":{:.3f},\"receiveTime\":{:.12f},\"clockBias\":{:.12e},"
        "\"x\":{:.4f},\"y\":{:.4f},\"z\":{:.4f},\"prns\":[{}],\"satellites\":[{}],"
        "\"dop\":{}{}}}",
        m_firstEpoch ? "" : ",", t.week, t.timeOfWeek, t.receiveTime, t.clockBias, t.position[0],
        t.position[1], t.position[2], prns, satellites, dop, fix);
    m_firstEpoch = false;
}

// Call once, after the last epoch: it closes the array the constructor opened and adds the
// remaining sections.
void TruthJsonWriter::finish(const LogSummary& summary) {
    json ephemerides = json::array();
    for (const EphemerisTruth& e : summary.ephemerides) {
        ephemerides.push_back(ephemerisJson(e));
    }
    json corrupted = json::array();
    for (const CorruptedBlock& c : summary.faults.corrupted) {
        corrupted.push_back({{"offset", c.offset}, {"id", c.id}});
    }
    const SessionFaults& session = summary.sessionFaults;
    json gaps = json::array();
    for (const DataGap& g : session.gaps) {
        gaps.push_back({{"start", g.start}, {"length", g.length}});
    }
    json slips = json::array();
    for (const CycleSlip& s : session.slips) {
        slips.push_back({{"at", s.at}, {"prn", s.prn}, {"cycles", s.cycles}});
    }
    json clockJumps = json::array();
    for (const ClockJump& j : session.clockJumps) {
        clockJumps.push_back({{"at", j.at}, {"milliseconds", j.milliseconds}});
    }
    // Merges the byte-level damage from summary.faults with the session faults (gaps, slips, clock
    // jumps, unhealthy, multipath) into one object.
    const json faults = {{"noiseBytes", summary.faults.noiseBytes},
                         {"noiseRuns", summary.faults.noiseRuns},
                         {"corruptedBlocks", corrupted},
                         {"truncatedOffset", summary.faults.truncatedOffset},
                         {"truncatedBytes", summary.faults.truncatedBytes},
                         {"gaps", gaps},
                         {"slips", slips},
                         {"clockJumps", clockJumps},
                         {"unhealthy", session.unhealthy},
                         {"multipath", session.multipath}};
    // The final newline after the closing brace ends the document.
    m_out << "\n],\n\"ephemerides\": " << ephemerides.dump() << ",\n\"faults\": " << faults.dump()
          << ",\n\"summary\": "
          << json{{"epochs", summary.epochs}, {"blocks", summary.blocks}, {"bytes", summary.bytes}}
                 .dump()
          << "\n}\n";
}

}  // namespace zev::sim

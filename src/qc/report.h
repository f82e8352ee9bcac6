// The quality report of one session: what a surveyor needs to decide, before leaving the site,
// whether the occupation is good enough to process. Computed from Observations (observations.h)
// by analyse(); how each figure is made is told in docs/qc.md.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gnss/orbit.h"
#include "qc/observations.h"

namespace zev::qc {

// What the verdict asks of a session; the defaults suit a static occupation for post-processing.
struct Thresholds {
    double minDuration = 600.0;  // [s]
    double maxGap = 60.0;        // [s], the longest gap allowed
    double maxPdop = 6.0;
    int minSatellites = 4;  // above the mask
    double maskDeg = 10.0;  // elevation mask [deg] for the satellites counted and the DOP
    // Share of the epochs that may miss the PDOP or satellite figures before the verdict says so.
    double tolerance = 0.05;
};

struct Gap {
    double start = 0.0;   // the first epoch missing [GPS s]
    double length = 0.0;  // [s]
};

struct FeatureCounts {
    int points = 0, lines = 0, areas = 0, sites = 0, vertices = 0;
};

struct SessionFigures {
    std::optional<double> start, end;  // first and last epoch [GPS s]
    double duration = 0.0;             // [s]
    double interval = 0.0;             // [s], the most common spacing of epochs
    std::int64_t expectedEpochs = 0;   // at the interval from start to end
    std::int64_t presentEpochs = 0;
    std::vector<Gap> gaps;
    std::vector<EventRecord> events;
    FeatureCounts features;
    bool dated = true;
};

struct TrackPoint {
    double time = 0.0;
    double elevation = 0.0;  // [deg]
    double azimuth = 0.0;    // [deg], from north through east
};

struct SeriesPoint {
    double time = 0.0;
    double value = 0.0;
};

struct Arc {
    double start = 0.0, end = 0.0;  // first and last epoch holding the satellite [GPS s]
    int epochs = 0;
    std::optional<double> cmcRms;  // [m], code minus carrier around the arc's mean
};

struct SatelliteFigures {
    int prn = 0;
    int epochs = 0;
    std::vector<Arc> arcs;
    std::vector<TrackPoint> track;       // every epoch with an ephemeris for the satellite
    std::vector<SeriesPoint> cmc;        // [m], each arc's mean removed
    std::optional<double> maxElevation;  // [deg]
};

struct EpochFigures {
    double time = 0.0;
    int tracked = 0;
    std::optional<int> aboveMask;  // none without elevations
    std::optional<gnss::Dop> dop;  // of the satellites above the mask
};

struct Slip {
    double time = 0.0;
    int prn = 0;
    double cycles = 0.0;  // the carrier's jump [cycles]
    std::string test;     // "carrier" (against its prediction) or "code-carrier"
};

struct ClockJump {
    double time = 0.0;
    int milliseconds = 0;  // the receiver clock's step, seen on every satellite
    int satellites = 0;
};

struct EphemerisFigures {
    int prn = 0;
    int sets = 0;                   // distinct sets (IODE and toe)
    int unhealthySets = 0;          // health not 0
    std::optional<double> maxAge;   // [s], |epoch - toe| of the set used, the largest
    std::optional<double> meanAge;  // [s]
};

struct PositionFigures {
    std::map<int, int> fixesByMode;  // solution mode to number of fixes
    int usableFixes = 0;             // modes 2, 4 and 7
    std::optional<gnss::Vec3> mean;  // ECEF [m] of the usable fixes
    std::optional<gnss::Geodetic> meanGeodetic;
    std::optional<gnss::Vec3> stdDevEnu;  // [m] east, north, up around the mean
    bool isStatic = false;                // horizontal scatter under 10 m (one sigma)
    std::vector<gnss::Vec3> offsetsEnu;   // [m] of each usable fix from the mean
};

struct Verdict {
    bool good = false;
    std::vector<std::string> reasons;  // what is missing; empty when good
};

struct Report {
    SessionFigures session;
    std::vector<SatelliteFigures> satellites;  // by PRN
    std::vector<EpochFigures> epochs;
    std::vector<Slip> slips;
    std::vector<ClockJump> clockJumps;
    std::vector<EphemerisFigures> ephemerides;  // by PRN
    std::vector<int> withoutEphemeris;          // PRNs tracked without any set
    PositionFigures positions;
    std::optional<gnss::Vec3> receiverPosition;  // where the elevations are seen from
    bool elevations = false;                     // false: no ephemerides or no position
    Thresholds thresholds;
    std::vector<std::string> notes;  // what could not be computed, and why
    Verdict verdict;
};

Report analyse(const Observations& observations, const Thresholds& thresholds);

}  // namespace zev::qc

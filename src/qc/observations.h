// What the quality check reads from a session, whatever file it came from: the epochs of L1 code
// and carrier, the broadcast ephemerides, the receiver's own fixes and the feature events. A
// receiver log (log_input.h) and a RINEX 2.11 conversion of it (rinex_input.h) give the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/nav_words.h"
#include "gnss/geodesy.h"

namespace zev::qc {

// Times are GPS seconds since 1980-01-06 00:00 by the receiver's clock: one axis across the
// week's end.
struct Measurement {
    int prn = 0;               // 1..32
    double pseudorange = 0.0;  // C1 [m]
    double carrier = 0.0;      // L1 [cycles], its counter wraps already undone
};

struct Epoch {
    double time = 0.0;
    std::vector<Measurement> satellites;
};

struct EphemerisSet {
    int prn = 0;
    nav::Ephemeris ephemeris;
};

struct Fix {
    double time = 0.0;
    gnss::Vec3 position{};  // ECEF [m]
    int solutionMode = 0;   // bits 0..4 of the position block
};

struct EventRecord {
    double time = 0.0;  // of the epoch it is written ahead of; the last epoch's behind every one
    int code = 0;
    int featureNumber = 0;
    std::string name;
};

struct Observations {
    std::vector<Epoch> epochs;  // in the order logged
    std::vector<EphemerisSet> ephemerides;
    std::vector<Fix> fixes;
    std::vector<EventRecord> events;
    std::optional<double> loggedInterval;           // [s], as the receiver was set to record
    std::optional<gnss::Vec3> approximatePosition;  // a file header's, without fixes
    bool dated = true;                              // false: no week known, times count from week 0
};

}  // namespace zev::qc

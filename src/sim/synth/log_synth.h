// Synthesizes a receiver log (".ZEV") from a seeded constellation and receiver: identification,
// ephemerides, positions, channel status and raw measurements per epoch, feature events, and
// optional faults. Blocks are streamed as they are made; the truth is handed to an observer.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "format/nav_words.h"
#include "sim/synth/blocks.h"
#include "sim/synth/geometry.h"
#include "sim/synth/scenario.h"

namespace zev::sim {

enum class Motion { Static, Walk, Drive };

// "static", "walk" or "drive"; throws std::invalid_argument otherwise.
Motion motionFromName(std::string_view name);
std::string_view motionName(Motion motion);

// Times are seconds after the first epoch; each takes effect at the first epoch at or after it.

// The receiver logs nothing (no position, channel status or measurements) for the epochs in
// [start, start + length); it keeps tracking, so carriers run on across the gap.
struct DataGap {
    double start = 0;
    double length = 0;
};

// The carrier of one satellite jumps by whole cycles and stays so for the rest of its pass.
struct CycleSlip {
    double at = 0;
    int prn = 0;
    int cycles = 0;
};

// The receiver steps its clock by whole milliseconds: time tag, pseudoranges and carriers of
// every satellite move together.
struct ClockJump {
    double at = 0;
    int milliseconds = 0;
};

// What a real session has and a clean synthesized one lacks.
struct SessionFaults {
    std::vector<DataGap> gaps;
    std::vector<CycleSlip> slips;
    std::vector<ClockJump> clockJumps;
    std::vector<int> unhealthy;  // PRNs whose ephemerides say so
    double multipath = 0;        // [m], one sigma of the code multipath at 10 deg elevation
};

// Damage to the file itself.
struct FaultOptions {
    double noiseProbability = 0;  // chance of a run of 1..32 noise bytes before each block
    double corruptFraction = 0;   // chance that a block's check word is spoiled
    bool truncateLast = false;    // cut the last block in half
};

struct LogOptions {
    double duration = 1800;            // [s]
    int interval = 1;                  // [s], 1..255
    gps::Date startDate{2026, 3, 14};  // GPS calendar date
    int startSecond = 10 * 3600;       // [s] of the GPS day
    Motion motion = Motion::Static;
    double speed = 0;             // [m/s]; 0 takes 1.4 for a walk, 12 for a drive
    double latitude = -22.8170;   // [deg]
    double longitude = -47.0690;  // [deg]
    double height = 640;          // [m] above the ellipsoid
    std::uint64_t seed = 1;
    int satelliteCount = 31;         // constellation size, 24..31
    int maxSatellites = 12;          // per epoch, 1..22
    double elevationMask = 10;       // [deg]
    double pseudorangeNoise = 0.05;  // [m], one sigma
    Identification identification;
    // The RINEX library accepts block 12 only with the byte sum; the project conversion takes a
    // zero check word or the byte sum. Zero is what the receiver writes.
    log::CheckWord identificationCheck = log::CheckWord::Zero;
    // Recording type "raw data only": measurement and ephemeris blocks, no position blocks, and
    // content flags saying so.
    bool rawOnly = false;
    Scenario scenario;
    FaultOptions faults;
    SessionFaults sessionFaults;
};

// Throws std::invalid_argument naming the first option out of range.
void validate(const LogOptions& options);

struct SatelliteTruth {
    int prn = 0;
    int iode = 0;
    double elevation = 0;       // [rad]
    double azimuth = 0;         // [rad], from north through east
    double range = 0;           // geometric [m]
    double pseudorange = 0;     // as measured, with noise [m]
    double carrier = 0;         // [cycles], before wrapping into the 20-bit counter
    double satelliteClock = 0;  // L1 user's satellite clock offset [s]
    Vec3 satellitePosition;     // at transmit time, receive-time ECEF frame
};

struct EpochTruth {
    int week = 0;
    double timeOfWeek = 0;   // true GPS time [s]
    double receiveTime = 0;  // the time tag of block 23: timeOfWeek + receiver clock bias
    double clockBias = 0;    // [s]
    Vec3 position;           // true antenna position, ECEF [m]
    PositionFix fix;         // the receiver's own solution as logged in block 21
    std::vector<SatelliteTruth> satellites;
    std::optional<Dop> dop;  // of the logged satellites from the true geometry
};

struct EphemerisTruth {
    int prn = 0;
    int week = 0;              // full GPS week of toe (week10 is the week of transmission)
    nav::Ephemeris ephemeris;  // as broadcast (quantised)
};

struct CorruptedBlock {
    std::uint64_t offset = 0;  // of the block's sync byte in the file
    std::uint8_t id = 0;
};

struct FaultTruth {
    std::uint64_t noiseBytes = 0;
    std::uint64_t noiseRuns = 0;
    std::vector<CorruptedBlock> corrupted;
    std::uint64_t truncatedOffset = 0;  // of the cut block, when truncatedBytes > 0
    std::uint64_t truncatedBytes = 0;   // bytes left out
};

struct LogSummary {
    std::uint64_t epochs = 0;
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
    std::vector<EphemerisTruth> ephemerides;
    FaultTruth faults;
    // As they took effect: at the times of the epochs concerned, a gap from its first missing
    // epoch to the next logged one.
    SessionFaults sessionFaults;
};

// Receives the truth of each epoch as it is synthesized.
class EpochObserver {
  public:
    virtual ~EpochObserver() = default;
    virtual void epoch(const EpochTruth& truth) = 0;
};

// Writes the log to `out`. Throws std::invalid_argument for bad options and
// std::runtime_error when the stream fails.
LogSummary synthesizeLog(const LogOptions& options, std::ostream& out,
                         EpochObserver* observer = nullptr);

}  // namespace zev::sim

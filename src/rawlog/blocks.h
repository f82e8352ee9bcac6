// Decoding of the log blocks that carry time, measurements and orbits (layouts in
// format/log_format.h): position (21), measurements (23) and ephemeris (22).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/nav_words.h"
#include "rawlog/block_scanner.h"

namespace zev::rawlog {

inline constexpr int kMaxPrn = 32;

struct WeekTime {
    int week = 0;
    double timeOfWeek = 0.0;  // [s]
};

// Whether a time of week is usable for dating (finite and not absurdly far outside a week).
bool plausibleTimeOfWeek(double timeOfWeek);

// A position block's full week and time of week, when plausible and the block holds its
// coordinates.
std::optional<WeekTime> positionTime(Bytes block);

struct SatelliteMeasurement {
    int prn = 0;             // 1..32
    double pseudorange = 0;  // C1 [m]: the transit time implied by the code phase
    double rawCarrier = 0;   // [cycles], as the 20-bit counter holds it
};

struct Measurements {
    double receiveTime = 0;  // time of week by the receiver clock [s]
    std::vector<SatelliteMeasurement> satellites;
};

// A measurement block's epoch; none when its time is not plausible or the block is too short
// for its fixed part. Satellites beyond what the block holds are left out.
std::optional<Measurements> decodeMeasurements(Bytes block);

// Continuous carrier phase from the 20-bit counter: a jump of more than 500000 cycles between
// two readings of a satellite is a wrap of the counter.
class CarrierTracker {
  public:
    // The phase of `rawCarrier` [cycles] for `prn` (1..32), its wraps counted.
    double phase(int prn, double rawCarrier);

  private:
    struct State {
        double previousRaw = 0.0;  // [cycles], 0: none yet
        double offset = 0.0;       // [cycles], whole wraps of the counter
    };
    std::array<State, kMaxPrn + 1> m_states{};
};

struct EphemerisBlock {
    int prn = 0;
    nav::Ephemeris ephemeris;  // week10: the 10-bit week of transmission
};

// An ephemeris block's PRN and decoded subframes; none when it is too short for the 24 words.
std::optional<EphemerisBlock> decodeEphemeris(Bytes block);

}  // namespace zev::rawlog

// The decoding of every block kind of the log (layouts in format/log_format.h), each into a
// plain struct: identification (12), event (14), attribute (16), position (21), ephemeris (22),
// measurements (23) and channel status (33); and the converter's checks of the blocks it takes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/log_format.h"
#include "format/nav_words.h"
#include "rawlog/framer.h"

namespace zev::rawlog {

inline constexpr int kMaxPrn = 32;

// Block 12, the receiver identification. Text fields hold every byte of their width, as the
// receiver wrote them: each reader shows them by its own rule (shownText, or as they stand).
struct Identification {
    std::string receiverName;
    std::string serialNumber;
    std::string antennaType;
    std::string fileId;
    std::string project;
    std::string operatorName;
    std::uint8_t intervalSeconds = 0;
    std::uint16_t antennaHeightMm = 0;
    std::uint8_t contentFlags = 0;   // log::identification::kContentRaw, kContentPositions
    std::uint8_t recordingMode = 0;  // 1 continuous, 0 while collecting features
    bool dateInNames = false;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint16_t checkWord = 0;  // 0 or the byte sum, as receivers write it
};

// The identification held by the first 152 bytes of `block`; none when it is shorter.
std::optional<Identification> decodeIdentification(Bytes block);

// A text field up to its first NUL, blanks removed at both ends.
std::string shownText(std::string_view field);

// Block 14, a feature event. A short event (a closing code) holds no height and no name.
struct Event {
    std::uint8_t code = 0;  // log::event::Code
    std::uint16_t featureNumber = 0;
    std::optional<std::uint16_t> antennaHeightMm;  // none where the block has no room for it
    std::string name;                              // shown text; empty without room for it
};

// How an event block's size is told. The two agree on every block the receiver writes; they
// part on damaged ones, whose length byte contradicts their code.
enum class EventSizing {
    ByCode,    // the converter's and the summary's: the code's size, a shorter block is none
    ByLength,  // the RINEX export's: the block as long as it says, each field read where the
               // block has room for it, whatever the code
};

// The event of `block`: its code and feature number, the height where the block has room for it
// ahead of the check word, the name in a block of the long size; none when the block is shorter
// than a short event or, sized by its code, than that size.
std::optional<Event> decodeEvent(Bytes block, EventSizing sizing = EventSizing::ByCode);

// Block 16, a feature attribute.
struct Attribute {
    std::uint16_t code = 0;
    std::string name;   // shown text
    std::string value;  // shown text
};

// The attribute of `block`; none when it is shorter than 43 bytes.
std::optional<Attribute> decodeAttribute(Bytes block);

// Block 21, a position solution.
struct Position {
    int week = 0;                      // as stored: weeks since 1980-01-06, maybe rolled over
    double timeOfWeek = 0.0;           // [s]
    double x = 0.0, y = 0.0, z = 0.0;  // [m], WGS-84 ECEF
    float horizontalPrecision = 0.0F;  // [m]
    float verticalPrecision = 0.0F;    // [m]
    std::uint16_t horizontalPrecisionTenths = 0;
    std::uint16_t verticalPrecisionTenths = 0;
    std::uint8_t solutionMode = 0;  // bits 0..4
};

// The position of `block`, whatever its time; none when it is shorter than 85 bytes.
std::optional<Position> decodePosition(Bytes block);

// Solution modes of a valid fix, and those of them computed with corrections.
bool isValidFix(std::uint8_t solutionMode);
bool isDifferentialFix(std::uint8_t solutionMode);

// The kind of a fix, as the conversions and the export tell them apart.
enum class Solution {
    Autonomous,    // a fix from the receiver alone
    Differential,  // a fix computed with corrections
    NotValid,      // no usable fix (only in the track)
    Unknown,       // a project's position file does not say which fix
};

// The kind of a fix of a position block's solution mode.
Solution solutionOfMode(std::uint8_t solutionMode);

// "autonomous", "differential", "not valid", "unknown".
const char* solutionName(Solution solution);

// Block 33, the channel status: the satellites each channel tracks.
struct ChannelStatus {
    struct Channel {
        int prn = 0;
        bool used = false;  // in the solution
    };
    std::size_t count = 0;  // the count field, at most the 12 channels the block has room for
    std::array<Channel, log::channels::kMaxEntries> channels{};
};

// The channel status of `block`; none when it is shorter than 67 bytes.
std::optional<ChannelStatus> decodeChannelStatus(Bytes block);

struct WeekTime {
    int week = 0;
    double timeOfWeek = 0.0;  // [s]
};

// Whether a time of week is usable for dating (finite and not absurdly far outside a week).
bool plausibleTimeOfWeek(double timeOfWeek);

// What dates a log and places its station: a position block's time and coordinates, when the
// time is plausible and the block holds the coordinates, whatever comes behind them.
struct PositionFix {
    WeekTime time;                     // week as stored, maybe rolled over
    double x = 0.0, y = 0.0, z = 0.0;  // [m], WGS-84 ECEF
};

std::optional<PositionFix> positionFix(Bytes block);

// The time of positionFix.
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

// A measurement block's receive time, when plausible and the block holds it.
std::optional<double> measurementTime(Bytes block);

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

// The post-processing converter's checks of a block it takes: the id's size (an event's by its
// code), and a check word of 0 (events, attributes), the byte sum (positions, channel status,
// measurements) or either (identification, as receivers write both). Other ids fail.
bool passesConverterChecks(Bytes block);

// Whether the converter takes blocks of this id in every log (measurements it takes only from
// a log without positions).
bool convertedId(std::uint8_t id);

}  // namespace zev::rawlog

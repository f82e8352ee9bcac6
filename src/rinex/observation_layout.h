// What differs between the RINEX versions of the observation file: the epoch and event lines and
// the header layout. The observation writer keeps the epochs, events and header information of
// the run and hands them to the layout of the chosen version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gnss/geodesy.h"
#include "rinex/conversion.h"
#include "rinex/epoch_calendar.h"

namespace zev::rinex {

// One satellite's readings in an epoch. Doppler is not measured and is written as 0.
struct SatelliteObservation {
    int prn = 0;
    double carrierPhase = 0.0;  // L1 [cycles]
    double pseudorange = 0.0;   // C1 [m]
};

struct SatelliteCount {
    int prn = 0;
    std::uint32_t epochs = 0;  // epochs holding the satellite
};

// What the observation header says, gathered over the run.
struct ObservationHeader {
    const Options& options;
    const HeaderTexts& texts;  // as completed from the identification blocks
    double antennaHeightMm = 0.0;
    gnss::Vec3 position{};
    std::optional<EpochTime> firstEpoch;
    // The last epoch; without any epoch, midnight of the last known date (2000-01-01 without).
    EpochTime lastEpoch;
    std::optional<double> interval;        // [s], the shortest spacing of two epochs
    std::vector<SatelliteCount> observed;  // by ascending PRN
};

class ObservationLayout {
  public:
    virtual ~ObservationLayout() = default;

    // The epoch's line(s) and one observation line per satellite, in the given order.
    virtual void appendEpoch(std::string& body, const EpochTime& epoch,
                             std::span<const SatelliteObservation> satellites) const = 0;
    // The line that opens an event record: its epoch flag and the number of header records that
    // follow it.
    virtual void appendEventLine(std::string& body, int flag, int records) const = 0;
    // The header, "RINEX VERSION / TYPE" to "END OF HEADER".
    virtual std::string header(const ObservationHeader& info,
                               const LocalDateTime& conversionTime) const = 0;
};

const ObservationLayout& rinex2Layout();
const ObservationLayout& rinex3Layout();

// Header records written alike by both versions.
namespace header_records {
void appendPosition(std::string& line, const gnss::Vec3& position);
void appendReceiverAndAntenna(std::string& h, const HeaderTexts& texts);
void appendComment(std::string& line, std::string_view comment);
}  // namespace header_records

}  // namespace zev::rinex

// The RINEX 2.11 layout of the observation file: epoch lines listing their satellites (twelve a
// line), one line of L1, C1 and D1 per satellite, and the header with its wavelength lines.
#include <algorithm>
#include <vector>

#include "rinex/observation_layout.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

// An epoch with 25 satellites lists them on three lines: 12, 12 and 1.
constexpr std::size_t kSatellitesPerEpochLine = 12;
// Equals the 32 columns written before the first satellite: one blank, 14 columns of date and
// time, one blank, ten columns of seconds, three of flag and three of count. This lines
// continuation lists up under the first line's list.
constexpr std::size_t kEpochContinuationIndent = 32;
// The flag then lands in column 29, the same column as in the epoch line.
constexpr std::size_t kEventIndent = 28;
constexpr std::size_t kWavelengthSlotsPerLine = 7;

using text::appendA;
using text::appendBlanks;
using text::appendF;
using text::appendI;
using text::finishHeaderLine;
using text::kLineEnd;

// Zero and single-digit PRNs are padded with a blank, not a zero: PRN 5 gives "G 5".
void appendSatellite(std::string& line, int prn) {
    line.push_back('G');
    appendI(line, prn, 2);
}

// RINEX 2 writes the seconds as F12.6 and no time system, since the empty system makes
// appendTimeOfObs skip those columns.
void appendTimeOfObs(std::string& header, const EpochTime& epoch, std::string_view label) {
    text::appendTimeOfObs(header, epoch, 12, 6, "", label);
}

// "WAVELENGTH FACT L1/2": the observed satellites, seven a line, or none in a minimal header.
void appendWavelengthLines(std::string& h, const std::vector<SatelliteCount>& observed,
                           bool minimal) {
    // With a minimal header, or with no satellites to list, a single fixed line is written with no
    // satellite list.
    if (minimal || observed.empty()) {
        h.append("     1     0     0");
        finishHeaderLine(h, "WAVELENGTH FACT L1/2");
        return;
    }
    // Example: nine satellites give two lines, with first = 0 and onLine = 7, then first = 7 and
    // onLine = 2; each line carries its own count.
    for (std::size_t first = 0; first < observed.size(); first += kWavelengthSlotsPerLine) {
        // min keeps the last line from reading past the end of `observed`.
        const std::size_t onLine = std::min(kWavelengthSlotsPerLine, observed.size() - first);
        h.append("     1     0");
        appendI(h, static_cast<long long>(onLine), 6);
        for (std::size_t i = first; i < first + onLine; ++i) {
            // Three blanks and "G 5" make a six-column slot for each satellite.
            h.append("   ");
            appendSatellite(h, observed[i].prn);
        }
        finishHeaderLine(h, "WAVELENGTH FACT L1/2");
    }
}

// Has no state; rinex2Layout hands out a single shared instance.
class Rinex2Layout : public ObservationLayout {
  public:
    // Writes the epoch line with flag 0, the satellite count and the PRN list, then one
    // observation line per satellite in the same order as the list.
    void appendEpoch(std::string& body, const EpochTime& epoch,
                     std::span<const SatelliteObservation> satellites) const override {
        body.push_back(' ');
        text::appendRinex2DateTime(body, epoch);
        body.push_back(' ');
        appendF(body, epoch.seconds, 10, 7);
        body.append("  0");
        appendI(body, static_cast<long long>(satellites.size()), 3);
        for (std::size_t i = 0; i < satellites.size(); ++i) {
            // The i > 0 test keeps a line break from coming before the first satellite; breaks
            // fall before satellites 12, 24 and so on.
            if (i > 0 && i % kSatellitesPerEpochLine == 0) {
                body.append(kLineEnd);
                appendBlanks(body, kEpochContinuationIndent);
            }
            appendSatellite(body, satellites[i].prn);
        }
        body.append(kLineEnd);
        for (const SatelliteObservation& satellite : satellites) {
            // L1 is written as F14.3, followed by a loss-of-lock digit.
            appendF(body, satellite.carrierPhase, 14, 3);
            body.push_back('0');  // loss of lock indicator
            // F15.3 leaves a blank in L1's signal-strength column before the C1 value, provided
            // the pseudorange fits in 14 columns.
            appendF(body, satellite.pseudorange, 15, 3);
            // Two blank indicator columns for C1, then 0.000 as F14.3.
            body.append("           0.000");  // D1, not measured
            body.append(kLineEnd);
        }
    }

    // 28 blanks, the epoch flag, the number of records.
    void appendEventLine(std::string& body, int flag, int records) const override {
        appendBlanks(body, kEventIndent);
        appendI(body, flag, 1);
        appendI(body, records, 3);
        body.append(kLineEnd);
    }

    std::string header(const ObservationHeader& info, const LocalDateTime& now) const override {
        std::string h;
        // Only a capacity hint; a longer header still grows the string.
        h.reserve(4096);
        appendStationLines(h, info, now);
        appendWavelengthLines(h, info.observed, info.options.minimalHeader);
        h.append("     3    L1    C1    D1");
        finishHeaderLine(h, "# / TYPES OF OBSERV");
        // Without a first epoch, only a line end is written, which leaves an empty line where TIME
        // OF FIRST OBS would be.
        if (info.firstEpoch) {
            appendTimeOfObs(h, *info.firstEpoch, "TIME OF FIRST OBS");
        } else {
            h.append(kLineEnd);
        }
        appendTimeOfObs(h, info.lastEpoch, "TIME OF LAST OBS");
        appendSatelliteCounts(h, info.observed);
        finishHeaderLine(h, "END OF HEADER");
        return h;
    }

  private:
    // "RINEX VERSION / TYPE" to "ANTENNA: DELTA H/E/N".
    static void appendStationLines(std::string& h, const ObservationHeader& info,
                                   const LocalDateTime& now) {
        h.append("     2              OBSERVATION DATA    G (GPS)             ");
        finishHeaderLine(h, "RINEX VERSION / TYPE");

        // The date field has the form dd/mm/yyyy hh:mm:ss, built by rinex2Date.
        text::appendProgramLine(h, info.texts.program, info.texts.runBy, text::rinex2Date(now));

        // Marker name and number share the single MARKER NAME line, 20 columns each, cut or padded
        // by appendA.
        appendA(h, info.texts.markerName, 20);
        appendA(h, info.texts.markerNumber, 20);
        finishHeaderLine(h, "MARKER NAME");

        appendA(h, info.texts.observer, 20);
        appendA(h, info.texts.agency, 20);
        finishHeaderLine(h, "OBSERVER / AGENCY");

        header_records::appendReceiverAndAntenna(h, info.texts);
        header_records::appendPosition(h, info.position);

        // The height is given in millimetres and written in metres: 1500 becomes 1.5000.
        appendF(h, info.antennaHeightMm / 1000.0, 14, 4);
        appendF(h, info.options.antennaEast, 14, 4);
        appendF(h, info.options.antennaNorth, 14, 4);
        // Four F14.4 fields take 56 columns, so the label still starts at column 61.
        appendF(h, info.options.antennaFourth, 14, 4);
        finishHeaderLine(h, "ANTENNA: DELTA H/E/N");
    }

    // "# OF SATELLITES" and "PRN / # OF OBS".
    static void appendSatelliteCounts(std::string& h, const std::vector<SatelliteCount>& observed) {
        // The count is the number of entries in `observed`.
        appendI(h, static_cast<long long>(observed.size()), 6);
        finishHeaderLine(h, "# OF SATELLITES");
        for (const SatelliteCount& satellite : observed) {
            // The count of each observation type: L1, C1 and D1 are in every epoch.
            h.append("   ");
            appendSatellite(h, satellite.prn);
            // Three must match the count in the "# / TYPES OF OBSERV" line, and any change to the
            // type list has to change both.
            for (int type = 0; type < 3; ++type) {
                appendI(h, satellite.epochs, 6);
            }
            finishHeaderLine(h, "PRN / # OF OBS");
        }
    }
};

}  // namespace

// The function-local static is built on the first call and lives until the program exits, so the
// returned reference stays valid.
const ObservationLayout& rinex2Layout() {
    static const Rinex2Layout layout;
    return layout;
}

}  // namespace zev::rinex

// The RINEX 3.04 layout of the observation file, GPS only: epoch lines "> yyyy mm dd hh mm ss",
// one line per satellite ("G05") with C1C, L1C and D1C, and a header with "SYS / # / OBS TYPES"
// and "SYS / PHASE SHIFT". The GLONASS records are left out, as a file without GLONASS may.
#include <vector>

#include "rinex/observation_layout.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

constexpr std::size_t kEventEpochBlanks = 30;  // columns 2-31: an event's epoch left blank

using text::appendA;
using text::appendBlanks;
using text::appendF;
using text::appendI;
using text::appendZeroPadded;
using text::finishHeaderLine;
using text::kLineEnd;

// A1,I2.2: "G05".
void appendSatellite(std::string& line, int prn) {
    line.push_back('G');
    appendZeroPadded(line, prn, 2);
}

// 5I6,F13.7,5X,A3: the epoch in GPS time.
void appendTimeOfObs(std::string& header, const EpochTime& epoch, std::string_view label) {
    text::appendTimeOfObs(header, epoch, 13, 7, "GPS", label);
}

class Rinex3Layout : public ObservationLayout {
  public:
    // A1,1X,I4.4,4(1X,I2.2),F11.7,2X,I1,I3; then per satellite A1,I2.2 and F14.3,I1,I1 for C1C
    // (indicators blank), L1C (loss of lock 0) and D1C (not measured: 0).
    void appendEpoch(std::string& body, const EpochTime& epoch,
                     std::span<const SatelliteObservation> satellites) const override {
        body.append("> ");
        text::appendRinex3DateTime(body, epoch);
        appendF(body, epoch.seconds, 11, 7);
        body.append("  0");
        appendI(body, static_cast<long long>(satellites.size()), 3);
        body.append(kLineEnd);
        for (const SatelliteObservation& satellite : satellites) {
            appendSatellite(body, satellite.prn);
            appendF(body, satellite.pseudorange, 14, 3);
            body.append("  ");
            appendF(body, satellite.carrierPhase, 14, 3);
            body.append("0 ");
            appendF(body, 0.0, 14, 3);
            body.append(kLineEnd);
        }
    }

    // ">", the epoch fields blank, the epoch flag in column 32 and the number of records.
    void appendEventLine(std::string& body, int flag, int records) const override {
        body.push_back('>');
        appendBlanks(body, kEventEpochBlanks);
        appendI(body, flag, 1);
        appendI(body, records, 3);
        body.append(kLineEnd);
    }

    std::string header(const ObservationHeader& info, const LocalDateTime& now) const override {
        const HeaderTexts& texts = info.texts;
        std::string h;
        h.reserve(4096);
        h.append("     3.04           OBSERVATION DATA    G: GPS");
        finishHeaderLine(h, "RINEX VERSION / TYPE");
        text::appendProgramLine(h, texts.program, texts.runBy, text::rinex3Date(now));

        appendA(h, texts.markerName, text::kLabelColumn);
        finishHeaderLine(h, "MARKER NAME");
        if (texts.markerNumber.find_first_not_of(' ') != std::string::npos) {
            appendA(h, texts.markerNumber, 20);
            finishHeaderLine(h, "MARKER NUMBER");
        }
        appendA(h, texts.observer, 20);
        appendA(h, texts.agency, 40);
        finishHeaderLine(h, "OBSERVER / AGENCY");
        header_records::appendReceiverAndAntenna(h, texts);
        header_records::appendPosition(h, info.position);

        appendF(h, info.antennaHeightMm / 1000.0, 14, 4);
        appendF(h, info.options.antennaEast, 14, 4);
        appendF(h, info.options.antennaNorth, 14, 4);
        finishHeaderLine(h, "ANTENNA: DELTA H/E/N");

        h.append("G    3 C1C L1C D1C");
        finishHeaderLine(h, "SYS / # / OBS TYPES");
        if (info.interval) {
            appendF(h, *info.interval, 10, 3);
            finishHeaderLine(h, "INTERVAL");
        }
        appendTimeOfObs(h, info.firstEpoch.value_or(info.lastEpoch), "TIME OF FIRST OBS");
        appendTimeOfObs(h, info.lastEpoch, "TIME OF LAST OBS");
        // L1C is the reference signal of GPS L1: no shift is applied to it.
        h.append("G L1C  0.00000");
        finishHeaderLine(h, "SYS / PHASE SHIFT");

        appendI(h, static_cast<long long>(info.observed.size()), 6);
        finishHeaderLine(h, "# OF SATELLITES");
        for (const SatelliteCount& satellite : info.observed) {
            // 3X,A1,I2.2,9I6: C1C, L1C and D1C are in every epoch of the satellite.
            h.append("   ");
            appendSatellite(h, satellite.prn);
            for (int type = 0; type < 3; ++type) {
                appendI(h, satellite.epochs, 6);
            }
            finishHeaderLine(h, "PRN / # OF OBS");
        }
        finishHeaderLine(h, "END OF HEADER");
        return h;
    }
};

}  // namespace

const ObservationLayout& rinex3Layout() {
    static const Rinex3Layout layout;
    return layout;
}

}  // namespace zev::rinex

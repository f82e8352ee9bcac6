#include "rinex/observation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "format/gps.h"
#include "format/le.h"
#include "format/log_format.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

namespace ev = log::event;
namespace meas = log::measurements;

constexpr std::size_t kSatellitesPerEpochLine = 12;
constexpr std::size_t kEpochContinuationIndent = 32;
constexpr std::size_t kEventIndent = 28;
constexpr int kMaxRegisteredPoints = 9999;
constexpr std::size_t kWavelengthSlotsPerLine = 7;

constexpr std::string_view kStaticStart = "--> THIS IS THE START OF A STATIC SEGMENT <--";
constexpr std::string_view kStaticEnd = "--> THIS IS THE END OF A STATIC SEGMENT <--";

using text::appendA;
using text::appendBlanks;
using text::appendF;
using text::appendI;
using text::finishHeaderLine;
using text::kLineEnd;

bool isBlank(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

std::size_t payloadSize(Bytes block) {
    return block.size() - log::kFrameOverhead;
}

// A special-records line of an event: 28 blanks, the epoch flag, the number of records.
void appendEventLine(std::string& body, int flag, int records) {
    appendBlanks(body, kEventIndent);
    appendI(body, flag, 1);
    appendI(body, records, 3);
    body.append(kLineEnd);
}

void appendAntennaDelta(std::string& body, double heightMm) {
    appendF(body, heightMm / 1000.0, 14, 4);
    appendF(body, 0.0, 14, 4);
    appendF(body, 0.0, 14, 4);
    finishHeaderLine(body, "ANTENNA: DELTA H/E/N");
}

void appendPosition(std::string& line, const gnss::Vec3& p) {
    appendF(line, p[0], 14, 4);
    appendF(line, p[1], 14, 4);
    appendF(line, p[2], 14, 4);
    finishHeaderLine(line, "APPROX POSITION XYZ");
}

void appendComment(std::string& body, std::string_view comment) {
    appendA(body, comment, text::kLabelColumn);
    finishHeaderLine(body, "COMMENT");
}

void appendTimeOfObs(std::string& header, const EpochTime& epoch, std::string_view label) {
    appendI(header, epoch.date.year, 6);
    appendI(header, epoch.date.month, 6);
    appendI(header, epoch.date.day, 6);
    appendI(header, epoch.hour, 6);
    appendI(header, epoch.minute, 6);
    appendF(header, epoch.seconds, 12, 6);
    finishHeaderLine(header, label);
}

void appendSatellite(std::string& line, int prn) {
    line.push_back('G');
    appendI(line, prn, 2);
}

// "WAVELENGTH FACT L1/2": the observed satellites, seven a line, or none in a minimal header.
void appendWavelengthLines(std::string& h, const std::vector<int>& observed, bool minimal) {
    if (minimal || observed.empty()) {
        h.append("     1     0     0");
        finishHeaderLine(h, "WAVELENGTH FACT L1/2");
        return;
    }
    for (std::size_t first = 0; first < observed.size(); first += kWavelengthSlotsPerLine) {
        const std::size_t onLine = std::min(kWavelengthSlotsPerLine, observed.size() - first);
        h.append("     1     0");
        appendI(h, static_cast<long long>(onLine), 6);
        for (std::size_t i = first; i < first + onLine; ++i) {
            h.append("   ");
            appendSatellite(h, observed[i]);
        }
        finishHeaderLine(h, "WAVELENGTH FACT L1/2");
    }
}

}  // namespace

ObservationWriter::ObservationWriter(const Options& options, EpochCalendar& calendar, Bytes log)
    : m_options(options),
      m_calendar(calendar),
      m_log(log),
      m_texts(options.header),
      m_antennaHeightMm(options.antennaHeightMm) {
    if (options.baseStation) {
        m_position = gnss::ecefFromGeodetic(*options.baseStation, kReceiverEllipsoid);
    }
}

ObservationWriter::~ObservationWriter() = default;

int ObservationWriter::satellites() const {
    return static_cast<int>(std::count_if(m_epochsPerPrn.begin(), m_epochsPerPrn.end(),
                                          [](std::uint32_t count) { return count > 0; }));
}

void ObservationWriter::identification(Bytes block) {
    const std::optional<rawlog::Identification> fields = rawlog::decodeIdentification(block);
    if (!fields) {
        return;
    }
    m_texts.receiverNumber += fields->serialNumber;
    m_texts.antennaType += fields->antennaType;
    if (isBlank(m_texts.observer)) {
        m_texts.observer = fields->operatorName;
    }
    if (isBlank(m_texts.agency)) {
        m_texts.agency = fields->project;
    }
    if (isBlank(m_texts.receiverVersion)) {
        m_texts.receiverVersion = std::to_string(fields->versionMinor);
    }
    if (!m_antennaHeightMm) {
        m_antennaHeightMm = fields->antennaHeightMm;
    }
}

void ObservationWriter::position(Bytes block) {
    const auto time = rawlog::positionTime(block);
    if (!time) {
        return;
    }
    m_calendar.setPosition(*time);
    if (!m_options.baseStation) {
        m_position = {le::f64(block, log::position::kX), le::f64(block, log::position::kY),
                      le::f64(block, log::position::kZ)};
    }
}

bool ObservationWriter::validSiteStart(std::uint16_t featureNumber, std::size_t resumeOffset) {
    if (!m_headerIndex) {
        m_headerIndex = std::make_unique<HeaderIndex>(m_log);
    }
    // (a) the next measurement or event header; (b) from there on, the matching site end.
    const HeaderIndex::Header* next = m_headerIndex->firstFrom(resumeOffset);
    const bool measurementFollows =
        next != nullptr && next->id == log::idByte(log::BlockId::Measurements);
    const bool endFollows =
        next != nullptr && m_headerIndex->hasEventFrom(next->offset, ev::SiteEnd, featureNumber);
    if (measurementFollows && endFollows) {
        return true;
    }
    // The first site event of the log also opens a segment that runs to the end of the log.
    return m_siteEvents == 1 && !endFollows;
}

void ObservationWriter::event(Bytes block, std::size_t resumeOffset, std::string& body) {
    if (m_options.rawOnly || payloadSize(block) < ev::kShortPayloadSize) {
        return;
    }
    const std::uint8_t code = le::u8(block, ev::kCode);
    const std::uint16_t featureNumber = le::u16(block, ev::kFeatureNumber);
    // A short block carries no antenna height: its check word lies there.
    if (payloadSize(block) >= ev::kAntennaHeight + 2 - log::kOffsetPayload) {
        m_eventHeightMm = le::u16(block, ev::kAntennaHeight);
    }
    if (code == ev::SiteStart || code == ev::SiteEnd) {
        ++m_siteEvents;
    }

    if (code == ev::SiteStart) {
        const std::string name = payloadSize(block) >= ev::kLongPayloadSize
                                     ? le::text(block, ev::kName, ev::kNameWidth)
                                     : std::string();
        if (!validSiteStart(featureNumber, resumeOffset)) {
            return;
        }
        if (m_registeredPoints < kMaxRegisteredPoints) {
            m_points.emplace(std::pair{featureNumber, code}, name);
            ++m_registeredPoints;
        }
        if (!m_inSegment) {
            m_inSegment = true;
            m_epochsSincePointStart = 0;
            appendSiteStart(body, name);
        }
    } else if (code == ev::SiteEnd) {
        const bool registered =
            m_points.contains({featureNumber, static_cast<std::uint8_t>(code - 1)});
        if (registered && m_inSegment) {
            m_inSegment = false;
            appendSegmentEnd(body);
        }
    }
    // Other codes write nothing.
}

void ObservationWriter::appendSiteStart(std::string& body, std::string_view markerName) const {
    // The site start announces exactly the two records that follow it.
    appendEventLine(body, 3, 2);
    appendA(body, markerName, text::kLabelColumn);
    finishHeaderLine(body, "MARKER NAME");
    appendAntennaDelta(body, m_eventHeightMm);
}

void ObservationWriter::appendBaseStart(std::string& body) const {
    appendEventLine(body, 3, 4);
    appendA(body, m_options.header.markerName, text::kLabelColumn);
    finishHeaderLine(body, "MARKER NAME");
    appendAntennaDelta(body, m_eventHeightMm);
    appendPosition(body, m_position);
    appendComment(body, kStaticStart);
}

void ObservationWriter::appendSegmentEnd(std::string& body) {
    appendEventLine(body, 2, 0);
    appendEventLine(body, 4, 1);
    appendComment(body, kStaticEnd);
}

void ObservationWriter::measurements(Bytes block, std::string& body) {
    const auto decoded = rawlog::decodeMeasurements(block);
    if (!decoded) {
        return;
    }
    const double t = decoded->receiveTime;
    ++m_epochs;
    ++m_epochsSincePointStart;
    if (m_options.baseStation && m_epochsSincePointStart == 1) {
        m_inSegment = true;
        appendBaseStart(body);
    }
    const EpochTime epoch = m_calendar.epochAt(t);
    if (!m_firstEpoch) {
        m_firstEpoch = epoch;
    }
    m_lastEpoch = epoch;

    appendEpoch(decoded->satellites, epoch, body);
    for (const rawlog::SatelliteMeasurement& satellite : decoded->satellites) {
        ++m_epochsPerPrn[static_cast<std::size_t>(satellite.prn)];
        appendF(body, m_carrier.phase(satellite.prn, satellite.rawCarrier), 14, 3);
        body.push_back('0');  // loss of lock indicator
        appendF(body, satellite.pseudorange, 15, 3);
        body.append("           0.000");  // D1, not measured
        body.append(kLineEnd);
    }
}

void ObservationWriter::appendEpoch(std::span<const rawlog::SatelliteMeasurement> satellites,
                                    const EpochTime& epoch, std::string& body) {
    body.push_back(' ');
    text::appendTwoDigits(body, epoch.date.year);
    appendI(body, epoch.date.month, 3);
    appendI(body, epoch.date.day, 3);
    appendI(body, epoch.hour, 3);
    appendI(body, epoch.minute, 3);
    body.push_back(' ');
    appendF(body, epoch.seconds, 10, 7);
    body.append("  0");
    appendI(body, static_cast<long long>(satellites.size()), 3);
    for (std::size_t i = 0; i < satellites.size(); ++i) {
        if (i > 0 && i % kSatellitesPerEpochLine == 0) {
            body.append(kLineEnd);
            appendBlanks(body, kEpochContinuationIndent);
        }
        appendSatellite(body, satellites[i].prn);
    }
    body.append(kLineEnd);
}

void ObservationWriter::finishBody(std::string& body) {
    if (m_options.baseStation && m_inSegment) {
        m_inSegment = false;
        appendSegmentEnd(body);
    }
}

std::string ObservationWriter::header(const LocalDateTime& now) const {
    std::string h;
    h.reserve(4096);
    appendStationLines(h, now);
    const std::vector<int> observed = observedPrns();
    appendWavelengthLines(h, observed, m_options.minimalHeader);
    h.append("     3    L1    C1    D1");
    finishHeaderLine(h, "# / TYPES OF OBSERV");
    appendObservationTimes(h);
    appendSatelliteCounts(h, observed);
    finishHeaderLine(h, "END OF HEADER");
    return h;
}

void ObservationWriter::appendStationLines(std::string& h, const LocalDateTime& now) const {
    h.append("     2              OBSERVATION DATA    G (GPS)             ");
    finishHeaderLine(h, "RINEX VERSION / TYPE");

    text::appendProgramLine(h, m_texts.program, m_texts.runBy, now);

    appendA(h, m_texts.markerName, 20);
    appendA(h, m_texts.markerNumber, 20);
    finishHeaderLine(h, "MARKER NAME");

    appendA(h, m_texts.observer, 20);
    appendA(h, m_texts.agency, 20);
    finishHeaderLine(h, "OBSERVER / AGENCY");

    appendA(h, m_texts.receiverNumber, 20);
    appendA(h, "ZEV-1", 20);
    appendA(h, m_texts.receiverVersion, 20);
    finishHeaderLine(h, "REC # / TYPE / VERS");

    appendA(h, m_texts.antennaNumber, 20);
    appendA(h, m_texts.antennaType, 20);
    finishHeaderLine(h, "ANT # / TYPE");

    appendPosition(h, m_position);

    appendF(h, m_antennaHeightMm.value_or(0.0) / 1000.0, 14, 4);
    appendF(h, m_options.antennaEast, 14, 4);
    appendF(h, m_options.antennaNorth, 14, 4);
    appendF(h, m_options.antennaFourth, 14, 4);
    finishHeaderLine(h, "ANTENNA: DELTA H/E/N");
}

std::vector<int> ObservationWriter::observedPrns() const {
    std::vector<int> observed;
    for (int prn = 1; prn <= kMaxPrn; ++prn) {
        if (m_epochsPerPrn[static_cast<std::size_t>(prn)] > 0) {
            observed.push_back(prn);
        }
    }
    return observed;
}

void ObservationWriter::appendObservationTimes(std::string& h) const {
    if (m_firstEpoch) {
        appendTimeOfObs(h, *m_firstEpoch, "TIME OF FIRST OBS");
    } else {
        h.append(kLineEnd);
    }
    // Without any epoch: midnight of the last position's date (2000-01-01 without one).
    EpochTime last;
    if (m_lastEpoch) {
        last = *m_lastEpoch;
    } else if (const auto date = m_calendar.referenceDate()) {
        last.date = *date;
    }
    appendTimeOfObs(h, last, "TIME OF LAST OBS");
}

void ObservationWriter::appendSatelliteCounts(std::string& h,
                                              const std::vector<int>& observed) const {
    appendI(h, static_cast<long long>(observed.size()), 6);
    finishHeaderLine(h, "# OF SATELLITES");

    for (const int prn : observed) {
        // The count of each observation type: L1, C1 and D1 are in every epoch.
        h.append("   ");
        appendSatellite(h, prn);
        for (int type = 0; type < 3; ++type) {
            appendI(h, m_epochsPerPrn[static_cast<std::size_t>(prn)], 6);
        }
        finishHeaderLine(h, "PRN / # OF OBS");
    }
}

}  // namespace zev::rinex

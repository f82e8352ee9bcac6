/*
 * Writes the observation body as blocks arrive and gathers what the header needs. Measurement
 * blocks append epoch records through the layout of the chosen RINEX version and update the epoch
 * counts per PRN, the first and last epochs and the shortest spacing; event blocks append
 * static-segment records; identification and position blocks fill the header texts, the receiver
 * names and the position. header() reads only this gathered state, so it belongs after the whole
 * scan and after finishBody, which closes a base-station segment left open.
 */
#include "rinex/observation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "format/gps.h"
#include "format/log_format.h"
#include "rinex/rinex_text.h"

namespace zev::rinex {

namespace {

namespace ev = log::event;

// Site starts beyond this count still open a segment but are not registered, so their site end
// cannot close it.
constexpr int kMaxRegisteredPoints = 9999;

constexpr std::string_view kStaticStart = "--> THIS IS THE START OF A STATIC SEGMENT <--";
constexpr std::string_view kStaticEnd = "--> THIS IS THE END OF A STATIC SEGMENT <--";

using text::appendA;
using text::appendF;
using text::finishHeaderLine;

// True for an empty string or one of only blanks and tabs; such a text counts as unset.
bool isBlank(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

// The height in millimetres becomes metres in the first F14.4 field (1500 mm is 1.5000); east and
// north are always 0.
void appendAntennaDelta(std::string& body, double heightMm) {
    appendF(body, heightMm / 1000.0, 14, 4);
    appendF(body, 0.0, 14, 4);
    appendF(body, 0.0, 14, 4);
    finishHeaderLine(body, "ANTENNA: DELTA H/E/N");
}

// Any version other than V3 gets the RINEX 2 layout.
const ObservationLayout& layoutOf(RinexVersion version) {
    return version == RinexVersion::V3 ? rinex3Layout() : rinex2Layout();
}

}  // namespace

namespace header_records {

void appendPosition(std::string& line, const gnss::Vec3& p) {
    appendF(line, p[0], 14, 4);
    appendF(line, p[1], 14, 4);
    appendF(line, p[2], 14, 4);
    finishHeaderLine(line, "APPROX POSITION XYZ");
}

// Each text fills an A20 field; the receiver type is always "ZEV-1".
void appendReceiverAndAntenna(std::string& h, const HeaderTexts& texts) {
    appendA(h, texts.receiverNumber, 20);
    appendA(h, "ZEV-1", 20);
    appendA(h, texts.receiverVersion, 20);
    finishHeaderLine(h, "REC # / TYPE / VERS");

    appendA(h, texts.antennaNumber, 20);
    appendA(h, texts.antennaType, 20);
    finishHeaderLine(h, "ANT # / TYPE");
}

void appendComment(std::string& line, std::string_view comment) {
    appendA(line, comment, text::kLabelColumn);
    finishHeaderLine(line, "COMMENT");
}

}  // namespace header_records

using header_records::appendComment;
using header_records::appendPosition;

// The options and the calendar are held by reference and must outlive the writer. A base station's
// geodetic coordinates are turned into ECEF once here, and position blocks then leave them alone.
ObservationWriter::ObservationWriter(const Options& options, EpochCalendar& calendar, Bytes log)
    : m_options(options),
      m_layout(layoutOf(options.version)),
      m_calendar(calendar),
      m_log(log),
      m_texts(options.header),
      m_antennaHeightMm(options.antennaHeightMm) {
    if (options.baseStation) {
        m_position = gnss::ecefFromGeodetic(*options.baseStation, kReceiverEllipsoid);
    }
}

ObservationWriter::~ObservationWriter() = default;

// Counts the PRNs seen in at least one epoch.
int ObservationWriter::satellites() const {
    return static_cast<int>(std::count_if(m_epochsPerPrn.begin(), m_epochsPerPrn.end(),
                                          [](std::uint32_t count) { return count > 0; }));
}

void ObservationWriter::identification(Bytes block) {
    const std::optional<rawlog::Identification> fields = rawlog::decodeIdentification(block);
    if (!fields) {
        return;
    }
    // Serial number and antenna type are appended to what the options hold; observer, agency,
    // version and height come from a block only while still unset, so the first block with a value
    // fills them.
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
    rememberNames(*fields);
}

void ObservationWriter::identificationForNames(Bytes block) {
    if (const std::optional<rawlog::Identification> fields = rawlog::decodeIdentification(block)) {
        rememberNames(*fields);
    }
}

// Serial and file identification are set together, so the test on one keeps both from the first
// block.
void ObservationWriter::rememberNames(const rawlog::Identification& fields) {
    if (!m_fileIdentification) {
        m_serialNumber = fields.serialNumber;
        m_fileIdentification = fields.fileId;
    }
}

void ObservationWriter::position(Bytes block) {
    const auto fix = rawlog::positionFix(block);
    if (!fix) {
        return;
    }
    // The calendar takes every fix's time; without a base station each fix replaces the position,
    // so the last fix is written.
    m_calendar.setPosition(fix->time);
    if (!m_options.baseStation) {
        m_position = {fix->x, fix->y, fix->z};
    }
}

// Builds the header index at the first call. A site start is kept when a measurement block comes
// next and a site end of the same feature number follows it.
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
    // Raw-only output writes no event records and records no event heights.
    if (m_options.rawOnly) {
        return;
    }
    // By its length, as the export has always read a damaged log: a site start cut short still
    // opens its segment, and a height is taken from any block with room for one.
    const std::optional<rawlog::Event> decoded =
        rawlog::decodeEvent(block, rawlog::EventSizing::ByLength);
    if (!decoded) {
        return;
    }
    const std::uint8_t code = decoded->code;
    const std::uint16_t featureNumber = decoded->featureNumber;
    // Any event carrying a height sets it before the code is checked, so the height reaches the
    // next start record.
    if (decoded->antennaHeightMm) {
        m_eventHeightMm = *decoded->antennaHeightMm;
    }
    if (code == ev::SiteStart || code == ev::SiteEnd) {
        ++m_siteEvents;
    }

    if (code == ev::SiteStart) {
        if (!validSiteStart(featureNumber, resumeOffset)) {
            return;
        }
        if (m_registeredPoints < kMaxRegisteredPoints) {
            // emplace keeps the first name of a repeated key, though the count still grows.
            m_points.emplace(std::pair{featureNumber, code}, decoded->name);
            ++m_registeredPoints;
        }
        // A start inside an open segment is registered but writes no record.
        if (!m_inSegment) {
            m_inSegment = true;
            m_epochsSincePointStart = 0;
            appendSiteStart(body, decoded->name);
        }
    } else if (code == ev::SiteEnd) {
        // A site end matches the registered start of the same feature number whose code is one
        // below its own.
        const bool registered =
            m_points.contains({featureNumber, static_cast<std::uint8_t>(code - 1)});
        if (registered && m_inSegment) {
            m_inSegment = false;
            appendSegmentEnd(body);
        }
    }
    // Other codes write nothing.
}

// Flag 3 is a new site occupation.
void ObservationWriter::appendSiteStart(std::string& body, std::string_view markerName) const {
    // The site start announces exactly the two records that follow it.
    m_layout.appendEventLine(body, 3, 2);
    appendA(body, markerName, text::kLabelColumn);
    finishHeaderLine(body, "MARKER NAME");
    appendAntennaDelta(body, m_eventHeightMm);
}

void ObservationWriter::appendBaseStart(std::string& body) const {
    // Flag 3 with four records: marker name, antenna delta, position and the start comment.
    m_layout.appendEventLine(body, 3, 4);
    appendA(body, m_options.header.markerName, text::kLabelColumn);
    finishHeaderLine(body, "MARKER NAME");
    appendAntennaDelta(body, m_eventHeightMm);
    appendPosition(body, m_position);
    appendComment(body, kStaticStart);
}

void ObservationWriter::appendSegmentEnd(std::string& body) const {
    // Flag 2 (start of moving antenna) with no records, then flag 4 with the one end comment.
    m_layout.appendEventLine(body, 2, 0);
    m_layout.appendEventLine(body, 4, 1);
    appendComment(body, kStaticEnd);
}

void ObservationWriter::measurements(Bytes block, std::string& body) {
    const auto decoded = rawlog::decodeMeasurements(block);
    if (!decoded) {
        return;
    }
    const double t = decoded->receiveTime;
    // Counting happens before the base start test, so the base segment opens at the first decoded
    // epoch and its event record comes before that epoch's record.
    ++m_epochs;
    ++m_epochsSincePointStart;
    countSpacing(t);
    if (m_options.baseStation && m_epochsSincePointStart == 1) {
        m_inSegment = true;
        appendBaseStart(body);
    }
    const EpochTime epoch = m_calendar.epochAt(t);
    if (!m_firstEpoch) {
        m_firstEpoch = epoch;
    }
    m_lastEpoch = epoch;

    std::vector<SatelliteObservation> observations;
    observations.reserve(decoded->satellites.size());
    for (const rawlog::SatelliteMeasurement& satellite : decoded->satellites) {
        ++m_epochsPerPrn[static_cast<std::size_t>(satellite.prn)];
        observations.push_back(
            {.prn = satellite.prn,
             .carrierPhase = m_carrier.phase(satellite.prn, satellite.rawCarrier),
             .pseudorange = satellite.pseudorange});
    }
    m_layout.appendEpoch(body, epoch, observations);
}

// With times 100, 101 and 102.5 the spacings are 1 and 1.5, and the interval stays 1. From 604799
// to 0 no spacing is counted, but 0 becomes the previous time.
void ObservationWriter::countSpacing(double t) {
    // A time of week that goes back (the week's end, a reset) is no spacing.
    if (m_previousTime && t > *m_previousTime) {
        const double spacing = t - *m_previousTime;
        m_interval = m_interval ? std::min(*m_interval, spacing) : spacing;
    }
    m_previousTime = t;
}

void ObservationWriter::finishBody(std::string& body) {
    // Only base-station segments are closed here; a segment opened by a site event stays as it is.
    if (m_options.baseStation && m_inSegment) {
        m_inSegment = false;
        appendSegmentEnd(body);
    }
}

std::string ObservationWriter::header(const LocalDateTime& now) const {
    ObservationHeader info{.options = m_options,
                           .texts = m_texts,
                           .antennaHeightMm = m_antennaHeightMm.value_or(0.0),
                           .position = m_position,
                           .firstEpoch = m_firstEpoch,
                           .lastEpoch = {},
                           .interval = m_interval,
                           .observed = {}};
    // Without any epoch the last epoch keeps midnight of the calendar's reference date, or stays
    // default-built when there is none.
    if (m_lastEpoch) {
        info.lastEpoch = *m_lastEpoch;
    } else if (const auto date = m_calendar.referenceDate()) {
        info.lastEpoch.date = *date;
    }
    // Walks PRN 1 to kMaxPrn, so the list is in ascending order and index 0 is never written.
    for (int prn = 1; prn <= kMaxPrn; ++prn) {
        if (const std::uint32_t count = m_epochsPerPrn[static_cast<std::size_t>(prn)]; count > 0) {
            info.observed.push_back({prn, count});
        }
    }
    return m_layout.header(info, now);
}

}  // namespace zev::rinex

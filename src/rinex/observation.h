// The observation file: epochs of L1 carrier phase, C1 pseudorange and D1 Doppler from the
// measurement blocks, static-segment event records from the event blocks, and the header, which
// needs the whole run's statistics and is composed after the scan. The lines are laid out in
// RINEX 2.11 or 3.04 (observation_layout.h) as the options choose.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rawlog/blocks.h"
#include "rinex/conversion.h"
#include "rinex/epoch_calendar.h"
#include "rinex/log_scanner.h"
#include "rinex/observation_layout.h"

namespace zev::rinex {

using rawlog::kMaxPrn;

// The receiver's reference ellipsoid, for the base station's coordinates.
inline constexpr gnss::Ellipsoid kReceiverEllipsoid{6378137.0, 0.00669438131684};

class ObservationWriter {
  public:
    // `log` is the whole log, for the event look-ahead.
    ObservationWriter(const Options& options, EpochCalendar& calendar, Bytes log);
    ~ObservationWriter();

    // Block handlers; each appends the body text it produces to `body`.
    void identification(Bytes block);
    // An identification block the header takes nothing from (its check word is zero, as
    // receivers write it): the long names still take the receiver's serial number from it.
    void identificationForNames(Bytes block);
    // `resumeOffset`: the log offset just behind the event block.
    void event(Bytes block, std::size_t resumeOffset, std::string& body);
    void position(Bytes block);
    void measurements(Bytes block, std::string& body);
    // Closes a base-station segment left open.
    void finishBody(std::string& body);

    // The header, rows "RINEX VERSION / TYPE" to "END OF HEADER".
    std::string header(const LocalDateTime& conversionTime) const;
    // The shortest spacing of two successive epochs [s]; none with fewer than two.
    const std::optional<double>& interval() const { return m_interval; }

    std::uint32_t epochsSincePointStart() const { return m_epochsSincePointStart; }
    std::uint64_t epochs() const { return m_epochs; }
    int satellites() const;
    const std::optional<EpochTime>& firstEpoch() const { return m_firstEpoch; }
    const std::optional<EpochTime>& lastEpoch() const { return m_lastEpoch; }
    // The serial number and file identification of the first identification block read, whatever
    // its check word; blank before one.
    std::string serialNumber() const { return m_serialNumber.value_or(""); }
    std::string fileIdentification() const { return m_fileIdentification.value_or(""); }

  private:
    // The serial number and file identification of the first identification block.
    void rememberNames(const rawlog::Identification& fields);
    bool validSiteStart(std::uint16_t featureNumber, std::size_t resumeOffset);
    void appendSiteStart(std::string& body, std::string_view markerName) const;
    void appendBaseStart(std::string& body) const;
    void appendSegmentEnd(std::string& body) const;
    void countSpacing(double t);

    const Options& m_options;
    const ObservationLayout& m_layout;
    EpochCalendar& m_calendar;
    Bytes m_log;
    std::unique_ptr<HeaderIndex> m_headerIndex;  // built at the first event that needs it

    HeaderTexts m_texts;
    std::optional<double> m_antennaHeightMm;
    std::optional<std::string> m_serialNumber;        // of the first identification block
    std::optional<std::string> m_fileIdentification;  // of the first identification block
    gnss::Vec3 m_position{};

    rawlog::CarrierTracker m_carrier;
    std::array<std::uint32_t, kMaxPrn + 1> m_epochsPerPrn{};
    std::uint64_t m_epochs = 0;
    std::uint32_t m_epochsSincePointStart = 0;
    std::optional<EpochTime> m_firstEpoch;
    std::optional<EpochTime> m_lastEpoch;
    std::optional<double> m_previousTime;  // [s], of the previous epoch
    std::optional<double> m_interval;      // [s], the shortest spacing of two epochs so far

    bool m_inSegment = false;
    double m_eventHeightMm = 0.0;
    int m_siteEvents = 0;  // events of code 129 or 130 seen so far
    // Registered site starts: (feature number, code) to point name, at most 9999.
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::string> m_points;
    int m_registeredPoints = 0;
};

}  // namespace zev::rinex

/*
 * Turns position records and satellite records into position file points and tag points.
 * TakePosition first flushes the point left pending by the previous epoch. It then fills m_current
 * with the geodetic position, time, precisions and fix flags, and for a valid fix copies these
 * into m_tagPoint. A later epoch marks m_current pending. TakeSatellites adds used satellites only
 * while a point is pending, so the satellites record after a position completes it before the next
 * position or Close writes it. Pending points go to the sink when there is one, else to the file,
 * else nowhere.
 */
#include "zevconv/postag/position_writer.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <utility>

#include "gnss/week.h"
#include "rawlog/blocks.h"
#include "zevconv/errors/errors.h"
#include "zevconv/postag/ecef_geodetic.h"

namespace zev::conv {

namespace {

// A precision given for two axes together, shared out to each: sqrt(value^2 / 2).
float perAxis(double value) {
    // For example, 2.0 gives sqrt(2.0 * 2.0 * 0.5) ≈ 1.414 per axis, computed in double and
    // narrowed to float once.
    return static_cast<float>(std::sqrt(value * value * 0.5));
}

}  // namespace

PositionWriter::PositionWriter(const std::optional<std::filesystem::path>& positionFile) {
    if (positionFile) {
        m_file = std::make_unique<suite::TGerantFichierOut>(
            *positionFile, suite::kPositionsFileType, std::ios::out | std::ios::binary);
        // The stream is tested right after opening, so a file that cannot be created fails
        // construction rather than the first append.
        if (!*m_file) {
            RaiseResult(kStgEWriteFault);
        }
    }
}

PositionWriter::PositionWriter(PointSink sink) : m_sink(std::move(sink)) {}

PositionWriter::~PositionWriter() {
    // Close can raise, and an exception leaving a destructor (implicitly noexcept) would terminate
    // the program.
    try {
        Close();
    } catch (...) {
        // The pass that ends here reports its own result; the file keeps what was written.
    }
}

bool PositionWriter::writePending() {
    // Nothing pending, or a writer with neither file nor sink, counts as a successful write.
    if (!m_pending || (!m_file && !m_sink)) {
        return true;
    }
    // Cleared before writing, so a failed append is not tried again by a later flush.
    m_pending = false;
    if (m_sink) {
        m_sink(m_current, m_tagPoint);
        return true;
    }
    return m_file->AppendPoint(m_current);
}

void PositionWriter::Close() {
    // A sink writer flushes and then drops its sink, so later calls find neither sink nor file and
    // return at once.
    if (m_sink) {
        writePending();
        m_sink = nullptr;
        return;
    }
    if (!m_file) {
        return;
    }
    // The file is closed and released even after a failed flush, so a second Close does nothing;
    // the failure is raised only afterwards.
    const bool written = writePending();
    m_file->close();
    const bool closed = !m_file->fail();
    m_file.reset();
    if (!written || !closed) {
        RaiseResult(kStgEWriteFault);
    }
}

std::uint16_t ProjectWeek(std::uint16_t storedWeek) {
    return gnss::StoredWeekFrom(gnss::MinimumWeek(), storedWeek);
}

bool PositionWriter::TakePosition(const rawlog::Position& record) {
    // The point pending from the previous epoch must leave before m_current is overwritten.
    if (!writePending()) {
        RaiseResult(kStgEWriteFault);
    }
    // Both are reset first, so an implausible record or a record that is not a valid fix leaves an
    // empty tag point.
    m_tagPoint = suite::TagPoint{};
    m_current = suite::GpsPoint{};
    const double timeOfWeek = record.timeOfWeek;
    if (!rawlog::plausibleTimeOfWeek(timeOfWeek)) {
        m_pending = false;  // the satellites that follow have no point to complete
        return false;
    }

    try {
        gnss::Geodetic geodetic;
        EcefToGeodetic(record.x, record.y, record.z, kReceiverSemiMajorAxis, kReceiverSemiMinorAxis,
                       &geodetic);
        m_current.latitude = geodetic.latitude;
        m_current.longitude = geodetic.longitude;
        m_current.height = geodetic.height;
    } catch (...) {
        // A failed conversion may leave floating-point flags raised; they are cleared, and the
        // point is kept but flagged as not a valid fix.
        std::feclearexcept(FE_ALL_EXCEPT);
        m_current.flags |= suite::GpsPoint::kNotValidFix;
    }

    const float precision1 = perAxis(record.horizontalPrecision);
    m_current.precision1 = {precision1, precision1, record.verticalPrecision};

    const std::uint16_t week = ProjectWeek(static_cast<std::uint16_t>(record.week));
    // The receiver's seconds are a binary double a hair below many decimal times (12.34 s is
    // 12.3399...); the thousandth of a centisecond keeps those on their centisecond.
    const auto centiseconds = static_cast<std::int64_t>(std::floor(100.0 * timeOfWeek + 0.001));
    m_current.time = suite::GpsTime::normalised(week, centiseconds);

    const std::uint8_t mode = record.solutionMode;
    if (!rawlog::isValidFix(mode)) {
        m_current.flags |= suite::GpsPoint::kNotValidFix;
    }

    // Tenths are scaled first: 25 tenths is 2.5, or about 1.768 per axis.
    const float precision2 = perAxis(record.horizontalPrecisionTenths * 0.1);
    m_current.precision2 = {precision2, precision2,
                            static_cast<float>(record.verticalPrecisionTenths * 0.1)};
    m_current.reserved = 0;

    // The rounded centiseconds in seconds again (1234 becomes 12.34), so the epoch test works on
    // the rounded time.
    const double recordTime = m_current.time.timeOfWeek / 100.0;
    if ((m_current.flags & suite::GpsPoint::kNotValidFix) == 0) {
        // Milliseconds straight from the centiseconds: the same as the seconds times 1000, without
        // the chance of a product a hair below a whole millisecond.
        m_tagPoint.setAllStamps(suite::GpsTimeMs::normalised(
            m_current.time.week, std::int64_t{m_current.time.timeOfWeek} * 10));
        m_tagPoint.latitude = m_current.latitude;
        m_tagPoint.longitude = m_current.longitude;
        m_tagPoint.height = m_current.height;
        m_tagPoint.precision1 = m_current.precision1;
        m_tagPoint.precision2 = m_current.precision2;
        m_tagPoint.solutionKind = rawlog::isDifferentialFix(mode)
                                      ? suite::TagPoint::kSolutionFixDifferential
                                      : suite::TagPoint::kSolutionFix;
    }

    const std::uint16_t recordWeek = m_current.time.week;
    // With the last time at 12.34 s, 12.34 s again differs by 0 and is not pending, while 13.34 s
    // is. An earlier week never is, and the first record (last week 0) is whenever its week is
    // above 0.
    if (recordWeek > m_lastWeek ||
        (recordWeek == m_lastWeek && recordTime - m_lastTimeOfWeek > kSameEpochWindow)) {
        m_pending = true;
    }
    // Updated even when not pending, so each record of a run is compared with the one just before
    // it.
    m_lastWeek = recordWeek;
    m_lastTimeOfWeek = recordTime;
    return true;
}

void PositionWriter::TakeSatellites(const rawlog::ChannelStatus& record) {
    // Satellites after a repeated epoch or an implausible time have no point to complete and are
    // ignored.
    if (!m_pending) {
        return;
    }
    m_current.clearSatellites();
    m_tagPoint.satellites = 0;
    for (std::size_t k = 0; k < record.count; ++k) {
        const rawlog::ChannelStatus::Channel& channel = record.channels[k];
        if (channel.used) {
            m_current.setSatellite(channel.prn);
            // PRN 1 sets bit 0; PRN 5 sets bit 4 (value 16).
            m_tagPoint.satellites |= std::uint64_t{1} << (channel.prn - 1);
        }
    }
}

}  // namespace zev::conv

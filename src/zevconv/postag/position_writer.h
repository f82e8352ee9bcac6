// PositionWriter: turns the log's position solutions (block 21) and satellites-used records
// (block 33) into the position file's GpsPoint records and into the TagPoint that the tag
// collector takes as a vertex.
//
// A point is written only once a position with a later time follows it (more than 0.0005 s
// later in the same week, or a later week), or when the writer closes: a repeated epoch never
// adds a record, and the satellites of the record that follows a position complete it first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "rawlog/blocks.h"
#include "suite/files/data_file.h"
#include "suite/files/gps_point.h"
#include "suite/files/tag_point.h"

namespace zev::conv {

// Times of week this close to the last position's are the same epoch [s].
inline constexpr double kSameEpochWindow = 0.0005;

// The full week of a position block's stored week, by the week rule every file of a project
// shares (gnss::StoredWeekFrom with the process's minimum week).
std::uint16_t ProjectWeek(std::uint16_t storedWeek);

class PositionWriter {
  public:
    // With a path: creates the position file anew (type 10, an older one replaced); raises a
    // VXCOMError with STG_E_WRITEFAULT when it cannot. Without: only builds tag points.
    explicit PositionWriter(const std::optional<std::filesystem::path>& positionFile);
    // Each point that the file would get goes to `sink` instead, with the tag point of its epoch
    // (empty when it is no valid fix).
    using PointSink = std::function<void(const suite::GpsPoint&, const suite::TagPoint&)>;
    explicit PositionWriter(PointSink sink);
    PositionWriter(const PositionWriter&) = delete;
    PositionWriter& operator=(const PositionWriter&) = delete;
    // Closes, writing the pending point; a failure here is not reported (call Close for that).
    ~PositionWriter();

    // False, and no point, for a record whose time of week is not plausible (rawlog/blocks.h):
    // the receiver's figures are then nothing to date a position by.
    bool TakePosition(const rawlog::Position& record);
    // Only while a point is pending: its satellites become those marked used in `record`.
    void TakeSatellites(const rawlog::ChannelStatus& record);

    // The latest valid position as a vertex; empty after a position that is not a valid fix.
    const suite::TagPoint& tagPoint() const { return m_tagPoint; }

    // Writes the pending point and closes the file; raises a VXCOMError with STG_E_WRITEFAULT
    // when the file cannot be written. Later calls do nothing.
    void Close();

  private:
    // Appends the pending point, when there is one and a file; false when the write fails.
    bool writePending();

    std::unique_ptr<suite::TGerantFichierOut> m_file;
    PointSink m_sink;
    suite::GpsPoint m_current;
    bool m_pending = false;
    std::uint16_t m_lastWeek = 0;
    double m_lastTimeOfWeek = 0;  // [s]
    suite::TagPoint m_tagPoint;
};

}  // namespace zev::conv

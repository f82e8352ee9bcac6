// The suite's raw log reader as this system builds it. It reads the receiver log itself with the
// shared block scanner and decoders: measurement blocks become epochs in time order, with C1 and
// the carrier phase (its counter's wraps counted) of each satellite; ephemeris blocks become
// ephemeris records with the full week of their toe. Dates follow the week rules of the RINEX
// export (rawlog/log_clock.h) with the converter's week resolution: a position block's week is
// resolved against the minimum week as the position file's is, so every file of a project
// carries the same full weeks. A log with neither position nor ephemeris blocks gives week 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "suite/components/components.h"

namespace zev::suite {

// The log's bytes when its caller holds them in memory; they stay the caller's and must outlive
// the reader.
using HeldLog = std::span<const std::uint8_t>;

// `minimumWeek` (gnss/week.h) resolves the weeks of position blocks and, in a log without them,
// the 10-bit week of the first ephemeris. With `heldLog` the reader reads those bytes whatever
// path it is given, and never the disk.
std::unique_ptr<RawLogReader> CreateRawLogReader(std::uint16_t minimumWeek,
                                                 std::optional<HeldLog> heldLog = std::nullopt);

}  // namespace zev::suite

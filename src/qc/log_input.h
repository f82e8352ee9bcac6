// The session a receiver log holds, decoded block by block by the shared decoders
// (rawlog/blocks.h) and dated by the log's week rules (rawlog/log_clock.h), its carrier counter
// wraps undone as the RINEX export undoes them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qc/observations.h"

namespace zev::qc {

// `log`: the whole log in memory; any bytes at all, damaged blocks are passed over.
// `currentGpsWeek` dates a log without position blocks (the minimum week of gnss/week.h).
// None when no identification, measurement, position or ephemeris block is found: not a log.
std::optional<Observations> readLog(std::span<const std::uint8_t> log, int currentGpsWeek);

}  // namespace zev::qc

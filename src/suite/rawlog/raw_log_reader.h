// The suite's raw log reader as this system builds it. It reads the receiver log itself with the
// shared block scanner and decoders: measurement blocks become epochs in time order, with C1 and
// the carrier phase (its counter's wraps counted) of each satellite; ephemeris blocks become
// ephemeris records with the full week of their toe. Dates follow the week rules of the RINEX
// export (rawlog/log_clock.h); a log with neither position nor ephemeris blocks gives week 0.
#pragma once

#include <memory>

#include "suite/components/components.h"

namespace zev::suite {

// `currentGpsWeek` bounds the resolution of the 10-bit week of a log without position blocks.
std::unique_ptr<RawLogReader> CreateRawLogReader(int currentGpsWeek);

}  // namespace zev::suite

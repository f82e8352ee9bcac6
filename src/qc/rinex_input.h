// The session a RINEX 2.11 observation file and its navigation file hold, for files converted
// earlier or by other programs: GPS satellites, C1 and L1 (the other types are passed over),
// the "# / TYPES OF OBSERV" of the header saying where each lies.
#pragma once

#include <stdexcept>
#include <string_view>

#include "qc/observations.h"

namespace zev::qc {

struct RinexError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether `text` starts as a RINEX file does ("RINEX VERSION / TYPE" in its first line).
bool isRinex(std::string_view text);

// `navigation` may be empty (no ephemerides). Throws RinexError on a header without C1 and L1 or
// an observation file that is not RINEX 2; damaged records are passed over.
Observations readRinex(std::string_view observation, std::string_view navigation);

}  // namespace zev::qc

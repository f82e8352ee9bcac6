// This system's stand-ins for the suite's components, the ones the driver hands the
// observation pass.
#pragma once

#include <memory>
#include <optional>

#include "suite/rawlog/raw_log_reader.h"

#include "zevconv/obsorb/observation_pass.h"

namespace zev::conv {

// With `heldLog` the raw log reader reads those bytes instead of the log's file.
std::unique_ptr<SuiteComponents> StandInComponents(
    std::optional<suite::HeldLog> heldLog = std::nullopt);

}  // namespace zev::conv

// This system's stand-ins for the suite's components, the ones the driver hands the
// observation pass.
#pragma once

#include <memory>

#include "zevconv/obsorb/observation_pass.h"

namespace zev::conv {

std::unique_ptr<SuiteComponents> StandInComponents();

}  // namespace zev::conv

// Every figure of the report for programs. Times are GPS seconds since 1980-01-06 beside their
// text, angles degrees, lengths metres; series per epoch are columns (one array per quantity).
#pragma once

#include <nlohmann/json.hpp>

#include "qc/report.h"

namespace zev::qc {

nlohmann::json jsonReport(const Report& report);

}  // namespace zev::qc

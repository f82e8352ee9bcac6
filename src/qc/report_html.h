// The report as one self-contained HTML page: the summary and five inline SVG plots (skyplot,
// visibility timeline with gaps, slips and clock jumps, satellites and PDOP per epoch, code minus
// carrier per satellite, horizontal scatter of the receiver's fixes). No scripts, no styles or
// fonts from elsewhere: the page opens offline.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "qc/report.h"

namespace zev::qc {

// `title`: what the page is about, usually the file's name.
std::string htmlReport(const Report& report, std::string_view title);

}  // namespace zev::qc
